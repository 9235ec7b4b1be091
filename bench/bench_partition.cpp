// Spatial pre-partition of a stock box: cost per cell, with fresh planes and with the
// factory already holding every cut plane (the stock's second initialisation), and the
// counted-planes road that slices first.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVHULMDEDBSPCustomSpatialPartition.h"
#include "KIVHULMDEDBSPSpatialPartition.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The inner scope destroys the partition while the root it was given is still alive; only then is
// the tree released.
void PartitionOnce(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box, double ratio) {
  KIVDUXBSPTreeNode* root = new KIVDUXBSPTreeNode();
  {
    KIVHULMDEDBSPSpatialPartition partition(root, factory, box);
    benchmark::DoNotOptimize(partition.Subdivide(ratio));
  }
  KIVDUXBSPTreeNode::FastKillSubTree(root);
}

void BM_LongestSides(benchmark::State& state) {
  const double ratio = 1.0 / static_cast<double>(state.range(0));
  const KIVMathBox box(0, 0, 0, 100, 60, 20);
  KIVDUXBSPObjectFactory* factory = KIVDUXCreateObjectFactory(false);
  const bool reuse = state.range(1) != 0;
  // An untimed run with the same box and ratio makes the same cuts, so the timed runs find their
  // planes in the factory.
  if (reuse) PartitionOnce(factory, box, ratio);
  for (auto _ : state) {
    if (!reuse) {
      state.PauseTiming();
      // Fresh runs swap the factory outside the clock. No tree is alive here, since PartitionOnce
      // releases its own before returning.
      delete factory;
      factory = KIVDUXCreateObjectFactory(false);
      state.ResumeTiming();
    }
    PartitionOnce(factory, box, ratio);
  }
  const uint32_t before = KIVDUXBSPTreeNode::m_GID.load();
  PartitionOnce(factory, box, ratio);
  // A binary tree with L leaves has 2L - 1 nodes, so 199 new ids give (199 + 1) / 2 = 100 cells.
  state.counters["cells"] = static_cast<double>((KIVDUXBSPTreeNode::m_GID.load() - before + 1) / 2);
  delete factory;
}
BENCHMARK(BM_LongestSides)->ArgsProduct({{10, 20}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CountedPlanes(benchmark::State& state) {
  const KIVMathBox box(0, 0, 0, 100, 60, 20);
  KIVDUXBSPObjectFactory* factory = KIVDUXCreateObjectFactory(false);
  std::vector<KIVDUXBSPPlane*> planes;
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes counted;
  // Plane k is z = 0.5 * k with count 100 - k: from z = 0, count 100, to z = 19.5, count 61,
  // within the box's height of 20.
  for (int k = 0; k < 40; ++k) {
    planes.push_back(new KIVDUXBSPPlane(0, 0, 1, -0.5 * k));
    counted.push_back({planes.back(), 100 - k});
  }
  for (auto _ : state) {
    KIVDUXBSPTreeNode* root = new KIVDUXBSPTreeNode();
    {
      KIVHULMDEDBSPCustomSpatialPartition partition(root, factory, counted, box);
      benchmark::DoNotOptimize(partition.Subdivide(0.1));
    }
    KIVDUXBSPTreeNode::FastKillSubTree(root);
  }
  // Dropped only after the loop, because counted hands the same planes to every iteration.
  for (KIVDUXBSPPlane* plane : planes) plane->Release();
  delete factory;
}
BENCHMARK(BM_CountedPlanes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
