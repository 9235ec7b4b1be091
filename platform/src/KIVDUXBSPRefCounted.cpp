#include "KIVDUXBSPRefCounted.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include "KIVDUXAllocator.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

void* KIVDUXBSPRefCounted::operator new(size_t size) {
  void* p = KIVDUXAllocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPRefCounted::operator delete(void* p, size_t size) noexcept { KIVDUXDeallocate(p, size); }

namespace {
// Tables that hold sums not yet written: a count read outside tasks writes them first
// only when there are any.
std::atomic<size_t> g_TablesWithSums{0};
}  // namespace

constinit thread_local KIVDUXDeferredCounts* t_KIVDUXDeferredCounts = nullptr;

// A table per thread, four ways to a set of one cache line. Sums stay in it from task to
// task: a task's end writes nothing, a sum pushed out of its set is written then, and
// KIVDUXWriteDeferredCounts writes them all. The owner holds the table's lock while it
// sums (from its outermost scope's start to its end), so another thread writes the table
// only between two of its tasks.
class KIVDUXDeferredCounts {
public:
  static constexpr size_t kWays = 4;
  static constexpr size_t kSets = 2048;

  void Record(const KIVDUXBSPRefCounted* object, int32_t delta) noexcept {
    const size_t set = (reinterpret_cast<uintptr_t>(object) >> 6) & (kSets - 1);
    Slot* ways = &m_Slots[set * kWays];
    Slot* empty = nullptr;
    Slot* balanced = nullptr;  // a sum of 0 goes without a write
    for (size_t w = 0; w < kWays; ++w) {
      Slot& slot = ways[w];
      if (slot.object == object) {
        slot.delta += delta;
        return;
      }
      if (!slot.object) {
        if (!empty) empty = &slot;
      } else if (slot.delta == 0 && !balanced) {
        balanced = &slot;
      }
    }
    Slot* slot = empty ? empty : balanced ? balanced : &ways[m_Victim++ % kWays];
    if (slot->object) {
      Write(*slot);
    } else {
      if (m_NbUsed++ == 0) g_TablesWithSums.fetch_add(1);
    }
    slot->object = object;
    slot->delta = delta;
  }

  // Summing pays only where other threads may write the same counts: on one thread the
  // table would only add its own cache misses.
  void Open() noexcept {
    if (m_Depth++ == 0 && oneapi::tbb::this_task_arena::max_concurrency() > 1 &&
        oneapi::tbb::global_control::active_value(oneapi::tbb::global_control::max_allowed_parallelism) > 1) {
      Lock();
      m_Summing = true;
      t_KIVDUXDeferredCounts = this;
    }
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
    if (--m_Depth == 0 && m_Summing) {
      m_Summing = false;
      t_KIVDUXDeferredCounts = nullptr;
      Unlock();
    }
  }

  // Whether the calling thread, the owner, is summing (and holds the lock).
  bool IsSumming() const noexcept { return m_Summing; }

  void Lock() noexcept {
    while (m_Locked.exchange(true, std::memory_order_acquire))
      while (m_Locked.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void Unlock() noexcept { m_Locked.store(false, std::memory_order_release); }

  // Under the lock, or by the owner while it sums. Rare: the whole table is read.
  void WriteAll() noexcept {
    if (m_NbUsed == 0) return;
    for (Slot& slot : m_Slots) {
      if (!slot.object) continue;
      Write(slot);
      slot = Slot{};
    }
    m_NbUsed = 0;
    g_TablesWithSums.fetch_sub(1);
  }

private:
  struct Slot {
    const KIVDUXBSPRefCounted* object = nullptr;
    int32_t delta = 0;
  };
  // The object is marked, so no sum can bring its count to 0: nothing to destroy here.
  static void Write(const Slot& slot) noexcept {
    if (slot.delta != 0) slot.object->m_Count.fetch_add(slot.delta);
  }

  struct CounterSlot {
    std::atomic<uint32_t>* counter = nullptr;
    uint32_t pending = 0;
  };
  CounterSlot m_Counters[4];
  alignas(64) Slot m_Slots[kSets * kWays] = {};
  size_t m_Victim = 0;
  size_t m_NbUsed = 0;  // slots holding an object
  int m_Depth = 0;
  bool m_Summing = false;
  std::atomic<bool> m_Locked{false};
};

namespace {
// Every table ever made, in a list that only grows, so that a writer walks it without a
// lock that a thread starting its first task would wait for. A thread's table goes back
// to the free list when the thread ends, sums written; tables are never freed.
constexpr size_t kMaxTables = 1024;
std::atomic<KIVDUXDeferredCounts*> g_Tables[kMaxTables];
std::atomic<size_t> g_NbTables{0};
std::mutex& FreeTablesMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::vector<KIVDUXDeferredCounts*>& FreeTables() {
  static auto* tables = new std::vector<KIVDUXDeferredCounts*>;
  return *tables;
}

// The thread's table once found: scopes open at every task, and the holder below is
// reached through the slower general thread-data path.
constinit __attribute__((tls_model("initial-exec"))) thread_local KIVDUXDeferredCounts* t_Table = nullptr;
constinit __attribute__((tls_model("initial-exec"))) thread_local bool t_TableGone = false;

struct TableHolder {
  KIVDUXDeferredCounts* table = nullptr;
  ~TableHolder() {
    if (!table) return;
    table->Lock();
    table->WriteAll();
    table->Unlock();
    t_Table = nullptr;
    t_TableGone = true;
    std::lock_guard<std::mutex> lock(FreeTablesMutex());
    FreeTables().push_back(table);
  }
};
thread_local TableHolder t_Holder;

// Null once the thread's end has given its table back, or when no table can be had: the
// thread then counts as always.
KIVDUXDeferredCounts* Table() noexcept {
  if (KIVDUXDeferredCounts* table = t_Table) return table;
  if (t_TableGone) return nullptr;
  KIVDUXDeferredCounts* table = nullptr;
  {
    std::lock_guard<std::mutex> lock(FreeTablesMutex());
    if (!FreeTables().empty()) {
      table = FreeTables().back();
      FreeTables().pop_back();
    }
  }
  if (!table) {
    const size_t index = g_NbTables.load();
    if (index >= kMaxTables) return nullptr;
    table = new (std::nothrow) KIVDUXDeferredCounts;
    if (!table) return nullptr;
    const size_t slot = g_NbTables.fetch_add(1);
    if (slot >= kMaxTables) {
      delete table;
      return nullptr;
    }
    g_Tables[slot].store(table, std::memory_order_release);
  }
  t_Holder.table = table;
  t_Table = table;
  return table;
}
}  // namespace

bool KIVDUXWriteDeferredCounts() noexcept {
  KIVDUXDeferredCounts* own = t_Table;
  const bool inTask = own && own->IsSumming();
  bool all = true;
  const size_t count = std::min(g_NbTables.load(), kMaxTables);
  for (size_t i = 0; i < count; ++i) {
    KIVDUXDeferredCounts* table = g_Tables[i].load(std::memory_order_acquire);
    if (!table) continue;  // being added: empty
    if (table == own && inTask) {
      table->WriteAll();
      continue;
    }
    if (inTask) {
      all = false;
      continue;
    }
    table->Lock();
    table->WriteAll();
    table->Unlock();
  }
  return all;
}

int KIVDUXBSPRefCounted::ReadHeldCount() const noexcept {
  if (g_TablesWithSums.load() > 0) KIVDUXWriteDeferredCounts();
  const int32_t c = m_Count.load();
  return c >= kHeldThreshold ? c - kHeldMark : c;
}

void KIVDUXBSPRefCounted::Defer(KIVDUXDeferredCounts* counts, int32_t delta) const noexcept { counts->Record(this, delta); }

void KIVDUXDeferCreation(KIVDUXDeferredCounts* counts, std::atomic<uint32_t>& counter) noexcept {
  counts->AddToCounter(&counter);
}

KIVDUXDeferredCountScope::KIVDUXDeferredCountScope() noexcept : m_Table(Table()) {
  if (m_Table) m_Table->Open();
}
KIVDUXDeferredCountScope::~KIVDUXDeferredCountScope() {
  if (m_Table) m_Table->Close();
}
