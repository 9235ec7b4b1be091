#include "KIVDUXBSPObjectFactory.h"

#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrace.h"
#include "KIVDUXAllocator.h"
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

namespace {

// The sharing table: 64 shards, each an insert-only chained hash table. A look-up that
// finds an equal plane of the same orientation reads without a lock (the common case,
// so threads asking for shared planes do not bounce a lock between cores); everything
// else (a miss, a flip) re-scans and inserts under the shard's mutex, so equal
// equations get one object whatever the schedule. The exact coincidence test, never the
// hash, decides equality. Every entry is a strong reference held by the table.
class KIVDUXBSPShardedObjectFactory final : public KIVDUXBSPObjectFactory {
public:
  explicit KIVDUXBSPShardedObjectFactory(bool withDiagnostics) : m_WithDiagnostics(withDiagnostics) {
    for (Shard& shard : m_Shards) shard.buckets.store(NewBuckets(kInitialBuckets), std::memory_order_relaxed);
  }

  ~KIVDUXBSPShardedObjectFactory() override {
    // Sums that threads still hold for these planes are written while the marks stand: a
    // sum written after an unmarked plane's end would land in freed memory. When some
    // could not be written (an end inside a parallel task), the planes stay marked and
    // are never freed.
    const bool written = KIVDUXWriteDeferredCounts();
    for (Shard& shard : m_Shards) {
      Buckets* buckets = shard.buckets.load(std::memory_order_acquire);
      for (size_t b = 0; b <= buckets->mask; ++b)
        for (Node* n = buckets->heads[b].load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire))
        {
          // Planes held elsewhere stay valid, as ordinary counted objects.
          if (written) {
            n->plane->UnmarkHeldByTable();
            n->plane->Release();
          }
        }
      FreeBuckets(buckets);
      FreeRetired(shard);
    }
  }

  void SetGlobalOBB(const KIVMathOBB& box, double tolerance) override {
    m_GlobalOBB = box;
    m_Tolerance = tolerance;
  }

  KIVDUXBSPPlane* CreatePlane(double a, double b, double c, double d, bool& flipped, int mode) override {
    flipped = false;
    const double e[4] = {a, b, c, d};
    if (!KIVDUXBSPPlane::IsValidEquation(e)) {
      // Not shared: an invalid plane makes every predicate answer 2, which its users can see.
      KIVDUXLogError(KIVDUXFailure, "Invalid plane equation", "KIVDUXBSPObjectFactory::CreatePlane", KIVDUX_SOURCE, 46);
      return new KIVDUXBSPPlane(a, b, c, d);
    }
    const uint64_t hash = KIVDUXBSPPlane::ComputeSharingHash(e);
    Shard& shard = m_Shards[hash >> 58];  // the top 6 bits: the buckets use the low ones
    KIVDUXBSPPlane* opposite = nullptr;
    // The table only grows between compactions, so a plane found here stays held by it.
    if (KIVDUXBSPPlane* same = Find(shard.buckets.load(std::memory_order_acquire), hash, e, opposite)) {
      same->AddRef();
      Count(m_Shared);
      return same;
    }
    std::lock_guard<std::mutex> lock(shard.mutex);
    opposite = nullptr;
    KIVDUXBSPPlane* result = Find(shard.buckets.load(std::memory_order_relaxed), hash, e, opposite);
    if (!result && mode == ModeAllowFlip && opposite) {
      result = opposite;
      flipped = true;
    }
    if (result) {
      result->AddRef();
      Count(m_Shared);
      return result;
    }
    result = new KIVDUXBSPPlane(a, b, c, d);  // count 0: the table's hold
    result->MarkHeldByTable();
    Insert(shard, hash, result);
    result->AddRef();  // the caller's
    Count(m_Created);
    return result;
  }

  KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok) override {
    return KIVDUXBSPCreatePointObject(p1, p2, p3, ok);
  }

  // Never concurrent with other users of the factory: chains are rebuilt in place.
  void Compact() override {
    // The counts read below are exact once the threads' sums are written; from inside a
    // parallel task they may not be, and nothing is let go.
    if (!KIVDUXWriteDeferredCounts()) return;
    for (Shard& shard : m_Shards) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      FreeRetired(shard);
      Buckets* buckets = shard.buckets.load(std::memory_order_relaxed);
      for (size_t b = 0; b <= buckets->mask; ++b) {
        Node* kept = nullptr;
        for (Node* n = buckets->heads[b].load(std::memory_order_relaxed); n;) {
          Node* next = n->next.load(std::memory_order_relaxed);
          if (n->plane->GetRefCount() == 0) {
            n->plane->UnmarkHeldByTable();
            n->plane->Release();
            delete n;
            --shard.count;
          } else {
            n->next.store(kept, std::memory_order_relaxed);
            kept = n;
          }
          n = next;
        }
        buckets->heads[b].store(kept, std::memory_order_release);
      }
    }
  }

  bool NormalizeVector(KIVMathVector& v, bool snapSmall) override {
    if (snapSmall)
      for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) < 1e-12) v[i] = 0.0;
    return v.Normalize();
  }

  size_t GetNbSharedPlanes() const override {
    size_t n = 0;
    for (const Shard& shard : m_Shards) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      n += shard.count;
    }
    return n;
  }

  const KIVMathOBB& GetGlobalOBB() const override { return m_GlobalOBB; }

private:
  static constexpr size_t kNbShards = 64;  // 2^6, indexed by the top 6 bits of the hash
  static constexpr size_t kInitialBuckets = 16;

  // Immutable once published, except by compaction.
  struct Node {
    uint64_t hash;
    KIVDUXBSPPlane* plane;
    std::atomic<Node*> next;
    static void* operator new(size_t size) { return KIVDUXAllocate(size); }
    static void operator delete(void* p, size_t size) { KIVDUXDeallocate(p, size); }
  };
  struct Buckets {
    size_t mask;
    Buckets* retiredNext;  // the arrays replaced by growth, kept for readers still on them
    std::atomic<Node*> heads[1];
  };
  struct alignas(64) Shard {
    mutable std::mutex mutex;  // writers only
    std::atomic<Buckets*> buckets{nullptr};
    size_t count = 0;              // under the mutex
    Buckets* retired = nullptr;    // under the mutex
  };

  static size_t BucketsSize(size_t n) { return sizeof(Buckets) + (n - 1) * sizeof(std::atomic<Node*>); }
  static Buckets* NewBuckets(size_t n) {
    void* memory = KIVDUXAllocate(BucketsSize(n));
    if (!memory) throw std::bad_alloc();
    auto* b = static_cast<Buckets*>(memory);
    b->mask = n - 1;
    b->retiredNext = nullptr;
    for (size_t i = 0; i < n; ++i) new (&b->heads[i]) std::atomic<Node*>(nullptr);
    return b;
  }
  static void FreeBuckets(Buckets* b) {
    for (size_t i = 0; i <= b->mask; ++i)
      for (Node* n = b->heads[i].load(std::memory_order_relaxed); n;) {
        Node* next = n->next.load(std::memory_order_relaxed);
        delete n;
        n = next;
      }
    KIVDUXDeallocate(b, BucketsSize(b->mask + 1));
  }
  // Retired arrays hold copies of nodes whose planes the live array references: the
  // copies go, the planes stay.
  static void FreeRetired(Shard& shard) {
    while (Buckets* b = shard.retired) {
      shard.retired = b->retiredNext;
      FreeBuckets(b);
    }
  }

  // The entry of the same orientation, if any; opposite receives an entry of the other one.
  static KIVDUXBSPPlane* Find(const Buckets* buckets, uint64_t hash, const double* e, KIVDUXBSPPlane*& opposite) {
    const int pivot = KIVDUXBSPExactKernel::PivotOf(e);
    for (Node* n = buckets->heads[(hash ^ (hash >> 29)) & buckets->mask].load(std::memory_order_acquire); n;
         n = n->next.load(std::memory_order_acquire)) {
      if (n->hash != hash || !KIVDUXBSPExactKernel::AreEquationsProportional(e, n->plane->GetEquation())) continue;
      if ((e[pivot] > 0) == ((*n->plane)[pivot] > 0)) return n->plane;
      if (!opposite) opposite = n->plane;
    }
    return nullptr;
  }

  // Under the shard's mutex. Growth publishes a new array of copied chains; readers still
  // on the old one see every entry made before it (a later one sends them to the lock).
  static void Insert(Shard& shard, uint64_t hash, KIVDUXBSPPlane* plane) {
    Buckets* buckets = shard.buckets.load(std::memory_order_relaxed);
    if (shard.count + 1 > buckets->mask + 1) {  // load factor at most 1: every link is a cache miss
      Buckets* grown = NewBuckets(2 * (buckets->mask + 1));
      for (size_t b = 0; b <= buckets->mask; ++b)
        for (Node* n = buckets->heads[b].load(std::memory_order_relaxed); n; n = n->next.load(std::memory_order_relaxed)) {
          Node* copy = new Node{n->hash, n->plane, {nullptr}};
          std::atomic<Node*>& head = grown->heads[(n->hash ^ (n->hash >> 29)) & grown->mask];
          copy->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
          head.store(copy, std::memory_order_relaxed);
        }
      buckets->retiredNext = shard.retired;
      shard.retired = buckets;
      shard.buckets.store(grown, std::memory_order_release);
      buckets = grown;
    }
    Node* node = new Node{hash, plane, {nullptr}};
    std::atomic<Node*>& head = buckets->heads[(hash ^ (hash >> 29)) & buckets->mask];
    node->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
    head.store(node, std::memory_order_release);
    ++shard.count;
  }

  void Count(std::atomic<unsigned long long>& counter) {
    if (m_WithDiagnostics) counter.fetch_add(1, std::memory_order_relaxed);
  }

  Shard m_Shards[kNbShards];
  KIVMathOBB m_GlobalOBB;
  double m_Tolerance = 1e-6;
  bool m_WithDiagnostics;
  std::atomic<unsigned long long> m_Created{0}, m_Shared{0};
};

}  // namespace

KIVDUXBSPObjectFactory* KIVDUXCreateObjectFactory(bool withDiagnostics) {
  return new KIVDUXBSPShardedObjectFactory(withDiagnostics);
}
