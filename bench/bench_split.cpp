// Polyhedron-by-plane splits of convex cells, one core: the pace of every boolean and
// sweep. Each cell is cut by planes through its interior, in turn; the general pass
// (the cell not declared convex) is the baseline of the convex road in the same run.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "../tests/support/KIVDUXTestPolytope.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Cell {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory{KIVDUXCreateObjectFactory(false)};
  KIVDUXTestPolytope polytope;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> cuts;
};

// A random convex cell of about `faces` faces, and 64 planes through the cube's middle.
std::unique_ptr<Cell> MakeCell(int faces, unsigned seed) {
  auto cell = std::make_unique<Cell>();
  std::mt19937 rng(seed);
  // Planes near the sphere of radius 0.9 all carry a face, and few of the cube's are left.
  for (int extra = faces - 6; extra < 2 * faces + 8; ++extra) {
    if (!KIVDUXTestPolytopeBuildRandom(cell->polytope, rng, extra, 1 << 10, cell->factory.get(), 0.85, 0.95)) continue;
    if (cell->polytope.GetPolyhedron()->GetNbPolygons() >= faces) break;
  }
  std::uniform_int_distribution<int> coefficient(-9, 9), offset(-100, 100);
  while (cell->cuts.size() < 64) {
    const double e[4] = {double(coefficient(rng)), double(coefficient(rng)), double(coefficient(rng)),
                         double(offset(rng))};
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) continue;
    cell->cuts.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e)));
  }
  return cell;
}

void Run(benchmark::State& state, bool convex, bool capped) {
  const std::unique_ptr<Cell> cell = MakeCell(static_cast<int>(state.range(0)), 12345u + unsigned(state.range(0)));
  KIVDUXBSPPolyhedron* input = cell->polytope.GetPolyhedron();
  size_t next = 0;
  for (auto _ : state) {
    KIVDUXBSPSplitPolyhedronByPlaneOpe ope(cell->cuts[next].Get(), input);
    next = (next + 1) % cell->cuts.size();
    ope.SetObjectFactory(cell->factory.get());
    ope.SetInputConvexity(convex);
    ope.SetClosure(true);
    ope.SetComputeSplittingPolygons(capped);
    benchmark::DoNotOptimize(ope.Run());
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    benchmark::DoNotOptimize(ope.GetResult(negative, positive));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["faces"] = input->GetNbPolygons();
}

// The convex road with its capping face, as node regions use it.
void BM_SplitConvexCell(benchmark::State& state) { Run(state, true, true); }
void BM_SplitConvexCellWithoutCap(benchmark::State& state) { Run(state, true, false); }
// Every polygon split, no cap: the baseline.
void BM_SplitCellGeneralPass(benchmark::State& state) { Run(state, false, false); }

}  // namespace

BENCHMARK(BM_SplitConvexCell)->Arg(6)->Arg(12)->Arg(24)->Arg(40)->Arg(60);
BENCHMARK(BM_SplitConvexCellWithoutCap)->Arg(6)->Arg(12)->Arg(24)->Arg(40)->Arg(60);
BENCHMARK(BM_SplitCellGeneralPass)->Arg(6)->Arg(12)->Arg(24)->Arg(40)->Arg(60);
BENCHMARK_MAIN();
