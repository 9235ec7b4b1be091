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
class KIVDUXBSPRefCounted {
public:
  void AddRef() const noexcept { m_Count.fetch_add(1); }
  void Release() const noexcept {
    assert(m_Count.load() >= 0);
    if (m_Count.fetch_sub(1) == 0) delete this;
  }
  int GetRefCount() const noexcept { return m_Count.load(); }

  template <class T> static void ReleaseObject(T* p) noexcept {
    if (p) p->Release();
  }
  template <class T> static void Replace(T*& ref, T* p) noexcept;

  // Counted objects are created by the million: one scalable allocator for all of
  // them, declared here so that allocation and the virtual deleting destructor
  // always pair the same functions.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

protected:
  KIVDUXBSPRefCounted() = default;
  KIVDUXBSPRefCounted(const KIVDUXBSPRefCounted&) noexcept {}
  KIVDUXBSPRefCounted& operator=(const KIVDUXBSPRefCounted&) noexcept { return *this; }
  virtual ~KIVDUXBSPRefCounted() = default;

private:
  mutable std::atomic<int32_t> m_Count{0};
};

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
