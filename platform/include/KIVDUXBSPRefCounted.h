#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

// Counting rule shared by primitives, nodes and trees: a new object has count 0,
// which means one holder; Release destroys the object when the count it finds is 0.
//
// An object that a table holds for as long as it is marked (the object factory's shared
// planes) cannot die while marked, whatever its other holders do. For a class whose
// AddRef and Release take the deferrable road (the plane), inside a parallel task the
// changes to a marked object's count are summed in the task's thread, and written when
// a sum is pushed out of the thread's table, when a count is read, or before the table
// unmarks anything (KIVDUXWriteDeferredCounts): the planes that thousands of polygons and
// points lean on would otherwise have their count, and the coefficients on its cache
// line, written by every task that touched them, so that every other core misses them
// at its next read. Other classes count as always, and a marked plane counted through
// the base class is counted as always too.
class KIVDUXDeferredCounts;
// The calling thread's summing table while a scope of it is open in a loop that runs on
// several threads, else null. Reached directly: the library is linked, and its few bytes
// of thread data fit where late-opened libraries' go too.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local KIVDUXDeferredCounts* t_KIVDUXDeferredCounts;

class KIVDUXBSPRefCounted {
public:
  void AddRef() const noexcept { m_Count.fetch_add(1); }
  void Release() const noexcept {
    assert(m_Count.load() >= 0);
    // A marked object's count never reads 0 here: the mark is part of it.
    if (m_Count.fetch_sub(1) == 0) delete this;
  }
  // The holders other than the marking table, the table's hold counting as one: 0 means
  // that only the table holds the object. Exact outside parallel tasks: a marked
  // object's sums still held by threads are written first.
  int GetRefCount() const noexcept {
    const int32_t c = m_Count.load();
    if (c < kHeldThreshold) return c;
    return ReadHeldCount();
  }

  // The table's hold: while marked the object is never destroyed, and counts may be
  // deferred. The table unmarks only when no task of any user of the object runs.
  void MarkHeldByTable() const noexcept { m_Count.fetch_add(kHeldMark); }
  void UnmarkHeldByTable() const noexcept { m_Count.fetch_sub(kHeldMark); }

  template <class T> static void ReleaseObject(T* p) noexcept {
    if (p) p->Release();
  }
  template <class T> static void Replace(T*& ref, T* p) noexcept;

  // Counted objects are created by the million: one scalable allocator for all of
  // them, declared here so that allocation and the virtual deleting destructor
  // always pair the same functions.
  static void* operator new(size_t size);
  // Sized: the virtual destructor passes the size of the object's own class.
  static void operator delete(void* p, size_t size) noexcept;

protected:
  KIVDUXBSPRefCounted() = default;
  KIVDUXBSPRefCounted(const KIVDUXBSPRefCounted&) noexcept {}
  KIVDUXBSPRefCounted& operator=(const KIVDUXBSPRefCounted&) noexcept { return *this; }
  virtual ~KIVDUXBSPRefCounted() = default;

  // AddRef and Release for a class whose objects may be marked: a marked object's change
  // goes to the thread's summing table when one is open.
  void AddRefDeferrable() const noexcept {
    if (m_Count.load(std::memory_order_relaxed) >= kHeldThreshold) [[unlikely]] {
      if (KIVDUXDeferredCounts* counts = t_KIVDUXDeferredCounts) {
        Defer(counts, 1);
        return;
      }
    }
    m_Count.fetch_add(1);
  }
  void ReleaseDeferrable() const noexcept {
    if (m_Count.load(std::memory_order_relaxed) >= kHeldThreshold) [[unlikely]] {
      if (KIVDUXDeferredCounts* counts = t_KIVDUXDeferredCounts) {
        Defer(counts, -1);
        return;
      }
    }
    Release();
  }

private:
  friend class KIVDUXDeferredCounts;
  // The mark is far above any real count, and a marked count stays above the threshold
  // even when changes summed in other threads are not yet written (a sum is bounded by
  // the references one thread took or gave back since its table was last written).
  static constexpr int32_t kHeldMark = int32_t{1} << 29;
  static constexpr int32_t kHeldThreshold = int32_t{1} << 28;
  // Records the change in the calling thread's table.
  void Defer(KIVDUXDeferredCounts* counts, int32_t delta) const noexcept;
  // A marked object's count once the threads' sums are written.
  int ReadHeldCount() const noexcept;

  mutable std::atomic<int32_t> m_Count{0};
};

// Adds one to a process-wide creation counter. Inside a parallel task the additions are
// summed in the task's thread and written when the task ends, like the held objects'
// counts: every thread creating nodes at once would otherwise queue on the counter's line.
void KIVDUXDeferCreation(KIVDUXDeferredCounts* counts, std::atomic<uint32_t>& counter) noexcept;
inline void KIVDUXCountCreation(std::atomic<uint32_t>& counter) noexcept {
  if (KIVDUXDeferredCounts* counts = t_KIVDUXDeferredCounts)
    KIVDUXDeferCreation(counts, counter);
  else
    counter.fetch_add(1, std::memory_order_relaxed);
}

// While one lives in a thread, count changes of held objects made in that thread are
// summed in the thread's table, which keeps them past the scope's end. Every task of the
// parallel layer opens one. Scopes nest. Creation counters are written at each end.
class KIVDUXDeferredCountScope {
public:
  KIVDUXDeferredCountScope() noexcept;
  ~KIVDUXDeferredCountScope();
  KIVDUXDeferredCountScope(const KIVDUXDeferredCountScope&) = delete;
  KIVDUXDeferredCountScope& operator=(const KIVDUXDeferredCountScope&) = delete;

private:
  KIVDUXDeferredCounts* m_Table;
};

// Writes the sums that every thread's table holds, waiting for a thread inside a task to
// end it; true when every table was written. From inside a task only the caller's own
// table is written (the others' tasks may wait for it), and the answer is false. Called
// before a marking table unmarks anything, and by GetRefCount; never concurrent with
// other users of the objects to be unmarked.
bool KIVDUXWriteDeferredCounts() noexcept;

// Counted replacement: the new object is referenced before the old one is released,
// and the slot already holds the new pointer when the old object's destructor runs.
template <class T> inline void KIVDUXReplaceReference(T*& ref, T* p) noexcept {
  if (ref == p) return;
  if (p) p->AddRef();
  T* old = ref;
  ref = p;
  if (old) old->Release();
}

template <class T> inline void KIVDUXBSPRefCounted::Replace(T*& ref, T* p) noexcept {
  KIVDUXReplaceReference(ref, p);
}

// Scoped holder of one counted reference, so that every early return releases what it took.
template <class T> class KIVDUXScopedRef {
public:
  KIVDUXScopedRef() noexcept = default;
  // Takes over a reference the caller already owns (a new object, a factory result).
  static KIVDUXScopedRef Adopt(T* p) noexcept { KIVDUXScopedRef r; r.m_Ptr = p; return r; }
  // Adds a reference of its own.
  static KIVDUXScopedRef Share(T* p) noexcept { if (p) p->AddRef(); return Adopt(p); }

  KIVDUXScopedRef(const KIVDUXScopedRef&) = delete;
  KIVDUXScopedRef& operator=(const KIVDUXScopedRef&) = delete;
  KIVDUXScopedRef(KIVDUXScopedRef&& o) noexcept : m_Ptr(o.m_Ptr) { o.m_Ptr = nullptr; }
  KIVDUXScopedRef& operator=(KIVDUXScopedRef&& o) noexcept {
    if (this != &o) { Reset(); m_Ptr = o.m_Ptr; o.m_Ptr = nullptr; }
    return *this;
  }
  ~KIVDUXScopedRef() { Reset(); }

  void Reset() noexcept { T* p = m_Ptr; m_Ptr = nullptr; if (p) p->Release(); }
  void ResetAdopt(T* p) noexcept { T* old = m_Ptr; m_Ptr = p; if (old) old->Release(); }
  // Gives the reference back to the caller, who now owns it.
  T* Detach() noexcept { T* p = m_Ptr; m_Ptr = nullptr; return p; }

  T* Get() const noexcept { return m_Ptr; }
  T* operator->() const noexcept { return m_Ptr; }
  T& operator*() const noexcept { return *m_Ptr; }
  explicit operator bool() const noexcept { return m_Ptr != nullptr; }

private:
  T* m_Ptr = nullptr;
};
KIVDUX_EXPORTED_END
