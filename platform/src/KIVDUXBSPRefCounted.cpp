#include "KIVDUXBSPRefCounted.h"

#include <cstdint>
#include <new>
#include "KIVDUXAllocator.h"

#include <oneapi/tbb/task_arena.h>

void* KIVDUXBSPRefCounted::operator new(size_t size) {
  void* p = KIVDUXAllocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPRefCounted::operator delete(void* p, size_t size) noexcept { KIVDUXDeallocate(p, size); }

// A small direct-mapped table per thread: a task touches few distinct held objects
// (the planes of the faces it cuts), and a collision only writes the evicted sum early.
class KIVDUXDeferredCounts {
public:
  static constexpr size_t kSlots = 256;

  void Record(const KIVDUXBSPRefCounted* object, int32_t delta) noexcept {
    const size_t slot = (reinterpret_cast<uintptr_t>(object) >> 6) & (kSlots - 1);
    if (m_Objects[slot] == object) {
      m_Deltas[slot] += delta;
      return;
    }
    if (m_Objects[slot]) Write(slot);
    else m_Used[m_NbUsed++] = static_cast<uint16_t>(slot);
    m_Objects[slot] = object;
    m_Deltas[slot] = delta;
  }

  // Summing pays only where other threads may write the same counts.
  void Open() noexcept {
    if (m_Depth++ == 0 && oneapi::tbb::this_task_arena::max_concurrency() > 1) t_KIVDUXDeferredCounts = this;
  }
  void AddToCounter(std::atomic<uint32_t>* counter) noexcept {
    for (CounterSlot& slot : m_Counters) {
      if (slot.counter == counter) {
        ++slot.pending;
        return;
      }
      if (!slot.counter) {
        slot.counter = counter;
        slot.pending = 1;
        return;
      }
    }
    counter->fetch_add(1, std::memory_order_relaxed);
  }

  void Close() noexcept {
    for (CounterSlot& slot : m_Counters) {
      if (!slot.counter) break;
      slot.counter->fetch_add(slot.pending, std::memory_order_relaxed);
      slot = CounterSlot{};
    }
    for (size_t k = 0; k < m_NbUsed; ++k) {
      const size_t slot = m_Used[k];
      Write(slot);
      m_Objects[slot] = nullptr;
    }
    m_NbUsed = 0;
    if (--m_Depth == 0) t_KIVDUXDeferredCounts = nullptr;
  }

private:
  // The object is marked, so no sum can bring its count to 0: nothing to destroy here.
  void Write(size_t slot) noexcept {
    if (m_Deltas[slot] != 0) m_Objects[slot]->m_Count.fetch_add(m_Deltas[slot]);
  }

  struct CounterSlot {
    std::atomic<uint32_t>* counter = nullptr;
    uint32_t pending = 0;
  };
  CounterSlot m_Counters[4];
  const KIVDUXBSPRefCounted* m_Objects[kSlots] = {};
  int32_t m_Deltas[kSlots] = {};
  uint16_t m_Used[kSlots] = {};
  size_t m_NbUsed = 0;
  int m_Depth = 0;
};

namespace {
thread_local KIVDUXDeferredCounts t_DeferredCounts;
// The thread's table once found: scopes open at every task, and the table itself is
// reached through the slower general thread-data path.
constinit __attribute__((tls_model("initial-exec"))) thread_local KIVDUXDeferredCounts* t_Table = nullptr;

KIVDUXDeferredCounts& Table() noexcept {
  KIVDUXDeferredCounts* table = t_Table;
  if (!table) table = t_Table = &t_DeferredCounts;
  return *table;
}
}  // namespace

constinit thread_local KIVDUXDeferredCounts* t_KIVDUXDeferredCounts = nullptr;

void KIVDUXBSPRefCounted::Defer(KIVDUXDeferredCounts* counts, int32_t delta) const noexcept { counts->Record(this, delta); }

void KIVDUXDeferCreation(KIVDUXDeferredCounts* counts, std::atomic<uint32_t>& counter) noexcept {
  counts->AddToCounter(&counter);
}

KIVDUXDeferredCountScope::KIVDUXDeferredCountScope() noexcept { Table().Open(); }
KIVDUXDeferredCountScope::~KIVDUXDeferredCountScope() { Table().Close(); }
