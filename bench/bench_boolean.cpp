// Successive differences of small convex prisms (16 to 64 sides, as tool sweeps are) from
// a pre-partitioned box stock. Each boolean is local, so its time must not grow with the
// stock: the benchmark reports the mean time per boolean over each tenth of the run,
// against the boolean's index, on one thread and on all cores.
#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVDUXBenchPrism.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The box [0,100] x [0,100] x [0,20] cut into spatial cells, every cell matter.
KIVDUXScopedRef<KIVDUXBSPTree> PartitionedStock(KIVDUXBSPObjectFactory* factory) {
  const KIVMathBox box(0, 0, 0, 100, 100, 20);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory));
  tree->BuildRootNode();
  tree->SetOBB(KIVMathOBB(box));
  {
    KIVHULMDEDBSPSpatialPartition partition(tree->GetRootNode(), factory, box);
    partition.Subdivide(0.05);
  }
  tree->IterateOverNodeAndCallFunction([](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf()) node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  });
  tree->SetTreeContainSpatialNodes(true);
  return tree;
}

void SuccessiveDifferences(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool oneThread = state.range(1) != 0;
  std::unique_ptr<oneapi::tbb::global_control> threads;
  if (oneThread)
    threads = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  std::vector<double> bucketSeconds(10, 0.0);
  uint32_t nodes = 0;
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KIVDUXScopedRef<KIVDUXBSPTree> stock = PartitionedStock(factory.get());
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> sides(16, 64);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    state.ResumeTiming();
    // A raster path over the top of the stock, each step a short plunge.
    for (int k = 0; k < count; ++k) {
      state.PauseTiming();
      const int row = (k / 120) % 95, column = k % 120;
      const double x = 2.5 + 0.8 * column + jitter(random);
      const double y = 2.5 + row + jitter(random);
      const double depth = 17.0 - 2.0 * ((k / (120 * 95)) % 4);
      KIVDUXScopedRef<KIVDUXBSPPolyhedron> prism = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
          KIVDUXBenchPrism(factory.get(), sides(random), x, y, 0.6, depth, 22.0, 0.1 * k));
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      KIVDUXBSPBooleanOperator boolean;
      boolean.SetObjectFactory(factory.get());
      boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
      boolean.SetSecondOperand(prism.Get(), nullptr, true, nullptr);
      if (boolean.RunSubstract(1, nullptr) != KIVDUXNoError) ++failures;
      bucketSeconds[static_cast<size_t>(10 * k / count)] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.PauseTiming();
    nodes = stock->GetNbNodes();
    stock.Reset();
    state.ResumeTiming();
  }
  const double perBucket = static_cast<double>(count) / 10.0 * static_cast<double>(state.iterations());
  for (size_t b = 0; b < bucketSeconds.size(); ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "us_%02zu", b);
    state.counters[name] = 1e6 * bucketSeconds[b] / perBucket;
  }
  state.counters["last_over_first"] = bucketSeconds.back() / bucketSeconds.front();
  state.counters["final_nodes"] = static_cast<double>(nodes);
  state.counters["failures"] = failures;
}
BENCHMARK(SuccessiveDifferences)
    ->ArgsProduct({{1000, 10000}, {1, 0}})
    ->ArgNames({"booleans", "one_thread"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
