// Spatial filtering of small nozzle boxes over a pre-partitioned stock of 16384 cells,
// against the scan of every cell's region box that it replaces. Both read the same
// stored regions (computed once before timing); the figure that matters is the ratio
// scan_over_filtering, on one thread and on all cores.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVVORBSPSweepSpatialDispatcher.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* factory) const { delete factory; }
};

// The box serves both as the piece's convex polyhedron and as its bounding box, so here the
// bounding box is exact.
KIVDUXBSPPieceOfOperand BoxPiece(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory));
  return KIVDUXBSPPieceOfOperand(polyhedron.Get(), KIVDUXBSPConvex, KIVMathOBB(box), nullptr);
}

void FilteringAgainstScan(benchmark::State& state) {
  // The limit of one thread holds as long as this object lives, so it is declared at function
  // level to cover the warm-up and the whole loop. Left null, it limits nothing.
  std::unique_ptr<oneapi::tbb::global_control> oneThread;
  if (state.range(0) != 0)
    oneThread = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
  // Declared before the stock so that it is destroyed after it.
  std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> factory(KIVDUXCreateObjectFactory(false));
  const KIVMathBox stockBox(0, 0, 0, 64, 64, 64);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory.get()));
  stock->BuildRootNode();
  stock->SetOBB(KIVMathOBB(stockBox));
  KIVHULMDEDBSPSpatialPartition(stock->GetRootNode(), factory.get(), stockBox).Subdivide(0.05);
  stock->SetTreeContainSpatialNodes(true);
  const std::vector<KIVDUXBSPTreeNode*>& cells = stock->GetSpatialPartitionLeaves();
  {
    // Every region of the partition, once.
    KIVVORBSPSweepSpatialDispatcher warmUp(stock.Get());
    KIVVORBSPSweepSpatialDispatcher::PieceList whole;
    // One piece as large as the stock reaches the whole partition. Without this pass the first
    // timed requests would also pay for computing regions.
    whole.push_back(BoxPiece(factory.get(), stockBox));
    warmUp.DispatchOBB(whole, KIVDUXBSPSpatialFiltering, 0.0);
  }
  std::mt19937 random(7);
  // The nozzle is 3 wide and the stock 64, so corners below 61 keep it inside the stock on every
  // axis.
  std::uniform_real_distribution<double> corner(0.0, 61.0);
  double filteringSeconds = 0.0, scanSeconds = 0.0;
  size_t found = 0, scanned = 0;
  for (auto _ : state) {
    const double x = corner(random), y = corner(random), z = corner(random);
    const KIVMathBox nozzle(x, y, z, x + 3, y + 3, z + 3);
    KIVVORBSPSweepSpatialDispatcher::PieceList pieces;
    pieces.push_back(BoxPiece(factory.get(), nozzle));
    // The piece is built before the clock starts, but the dispatcher's construction is counted, as
    // each request needs a new one.
    auto start = std::chrono::steady_clock::now();
    KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Get());
    dispatcher.DispatchOBB(pieces, KIVDUXBSPSpatialFiltering, 0.0);
    found += dispatcher.GetImpactedSpatialLeaves().size();
    filteringSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    const KIVMathOBB box(nozzle);
    // A cell without a boundary polyhedron is passed over.
    for (const KIVDUXBSPTreeNode* cell : cells)
      if (cell->GetBoundaryPolyhedron() && cell->GetBoundaryPolyhedron()->GetOBB().IsIntersecting(box) == 1) ++scanned;
    scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The loop runs both methods in each iteration, so the benchmark's own time is their sum; the
  // separate figures are these counters, as means per nozzle.
  const double n = static_cast<double>(state.iterations());
  state.counters["cells"] = static_cast<double>(cells.size());
  state.counters["us_filtering"] = 1e6 * filteringSeconds / n;
  state.counters["us_scan"] = 1e6 * scanSeconds / n;
  state.counters["scan_over_filtering"] = scanSeconds / filteringSeconds;
  // Compares the totals over all nozzles, so it is 1 when both methods counted as many cells in
  // the whole run.
  state.counters["same_cells"] = found == scanned ? 1 : 0;
}
// With the iteration count and the seed both fixed, the two modes go through the same 200 nozzles.
BENCHMARK(FilteringAgainstScan)->Arg(1)->Arg(0)->ArgName("one_thread")->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
