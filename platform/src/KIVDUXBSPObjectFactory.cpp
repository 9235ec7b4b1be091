#include "KIVDUXBSPObjectFactory.h"

#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXTrace.h"
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

// The sharing table: 64 shards, each a mutex and a multimap from the sharing hash to the
// planes of that hash. Look-up and insertion happen under one shard lock, so equal
// equations get one object whatever the schedule; the exact coincidence test, never the
// hash, decides equality. Every entry is a strong reference held by the table.
class KIVDUXBSPShardedObjectFactory final : public KIVDUXBSPObjectFactory {
public:
  explicit KIVDUXBSPShardedObjectFactory(bool withDiagnostics) : m_WithDiagnostics(withDiagnostics) {}

  ~KIVDUXBSPShardedObjectFactory() override {
    for (Shard& shard : m_Shards) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      for (auto& entry : shard.planes) entry.second->Release();
      shard.planes.clear();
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
      KIVDUXLogError(KIVDUXFailure, "Invalid plane equation", "KIVDUXBSPObjectFactory::CreatePlane", KIVDUX_SOURCE, 38);
      return new KIVDUXBSPPlane(a, b, c, d);
    }
    const uint64_t hash = KIVDUXBSPPlane::ComputeSharingHash(e);
    const bool allowFlip = mode == ModeAllowFlip;
    const int pivot = KIVDUXBSPExactKernel::PivotOf(e);
    Shard& shard = m_Shards[hash % kNbShards];
    KIVDUXBSPPlane* result = nullptr;
    bool created = false;
    {
      std::lock_guard<std::mutex> lock(shard.mutex);
      KIVDUXBSPPlane* opposite = nullptr;
      auto range = shard.planes.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        KIVDUXBSPPlane* entry = it->second;
        if (!KIVDUXBSPExactKernel::AreEquationsProportional(e, entry->GetEquation())) continue;
        if ((e[pivot] > 0) == ((*entry)[pivot] > 0)) {
          result = entry;
          break;
        }
        if (!opposite) opposite = entry;
      }
      if (!result && allowFlip && opposite) {
        result = opposite;
        flipped = true;
      }
      if (result) {
        result->AddRef();
      } else {
        result = new KIVDUXBSPPlane(a, b, c, d);  // count 0: the table's hold
        shard.planes.emplace(hash, result);
        result->AddRef();                         // the caller's
        created = true;
      }
    }
    if (m_WithDiagnostics) (created ? m_Created : m_Shared).fetch_add(1, std::memory_order_relaxed);
    return result;
  }

  KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok) override {
    return KIVDUXBSPCreatePointObject(p1, p2, p3, ok);
  }

  void Compact() override {
    for (Shard& shard : m_Shards) shard.mutex.lock();
    for (Shard& shard : m_Shards) {
      for (auto it = shard.planes.begin(); it != shard.planes.end();) {
        if (it->second->GetRefCount() == 0) {
          it->second->Release();
          it = shard.planes.erase(it);
        } else {
          ++it;
        }
      }
      shard.planes.rehash(0);
    }
    for (Shard& shard : m_Shards) shard.mutex.unlock();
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
      n += shard.planes.size();
    }
    return n;
  }

  const KIVMathOBB& GetGlobalOBB() const override { return m_GlobalOBB; }

private:
  static constexpr size_t kNbShards = 64;
  struct alignas(64) Shard {
    mutable std::mutex mutex;
    std::unordered_multimap<uint64_t, KIVDUXBSPPlane*> planes;
  };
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
