// Polyhedron-by-plane splits of convex cells, one core: the pace of every boolean and
// sweep. Each cell is cut by planes through its interior, in turn; the general pass
// (the cell not declared convex) is the baseline of the convex road in the same run.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "../tests/support/KIVDUXTestPolytope.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Cell {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory{KIVDUXCreateObjectFactory(false)};
  KIVDUXTestPolytope polytope;
  // Cells too large for the random polytope are cut out of the cube by the split itself.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> carved;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> cuts;
  KIVDUXBSPPolyhedron* GetPolyhedron() const { return carved ? carved.Get() : polytope.GetPolyhedron(); }
};

// The cube [-1,1]^3 cut by planes tangent to the sphere of radius 0.9 in directions spread
// by the golden angle, until the cell has `faces` faces: each plane cuts a cap off and
// adds one face, as a finely discretised tool has.
KIVDUXScopedRef<KIVDUXBSPPolyhedron> CarveCell(int faces, KIVDUXBSPObjectFactory* factory) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> cell = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, -1, -1, 1, 1, 1)), factory));
  const int directions = faces - 6 + faces / 8;
  for (int k = 0; k < directions && cell->GetNbPolygons() < faces; ++k) {
    const double z = 1 - (2.0 * k + 1) / directions, r = std::sqrt(1 - z * z), angle = 2.399963229728653 * k;
    const double e[4] = {r * std::cos(angle), r * std::sin(angle), z, -0.9};
    KIVDUXScopedRef<KIVDUXBSPPlane> plane =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
    KIVDUXBSPSplitPolyhedronByPlaneOpe split(plane.Get(), cell.Get());
    split.SetObjectFactory(factory);
    split.SetInputConvexity(true);
    split.SetClosure(true);
    split.SetComputeSplittingPolygons(true);
    if (split.Run() != KIVDUXNoError) continue;
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    split.GetResult(negative, positive);
    if (negative) cell = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(negative);
  }
  return cell;
}

// A prism of `faces` - 2 sides around the z axis, cut across by 64 planes near z = 0:
// every cut crosses every side, so that the ring of cut faces is as long as the cell has
// faces, the walk's worst case.
std::unique_ptr<Cell> MakePrism(int faces) {
  auto cell = std::make_unique<Cell>();
  cell->carved = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, -1, -1, 1, 1, 1)), cell->factory.get()));
  const int sides = std::max(faces - 2, 4);
  for (int k = 0; k < sides; ++k) {
    const double angle = 6.283185307179586 * (k + 0.5) / sides;
    const double e[4] = {std::cos(angle), std::sin(angle), 0, -0.9};
    KIVDUXScopedRef<KIVDUXBSPPlane> plane =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
    KIVDUXBSPSplitPolyhedronByPlaneOpe split(plane.Get(), cell->carved.Get());
    split.SetObjectFactory(cell->factory.get());
    split.SetInputConvexity(true);
    split.SetClosure(true);
    split.SetComputeSplittingPolygons(true);
    if (split.Run() != KIVDUXNoError) continue;
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    split.GetResult(negative, positive);
    if (negative) cell->carved = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(negative);
  }
  std::mt19937 rng(777u + unsigned(faces));
  std::uniform_int_distribution<int> tilt(-9, 9), offset(-100, 100);
  while (cell->cuts.size() < 64) {
    const double e[4] = {tilt(rng) / 64.0, tilt(rng) / 64.0, 1, offset(rng) / 1024.0};
    cell->cuts.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e)));
  }
  return cell;
}

// A convex cell of about `faces` faces, and 64 planes through the cube's middle.
std::unique_ptr<Cell> MakeCell(int faces, unsigned seed) {
  auto cell = std::make_unique<Cell>();
  std::mt19937 rng(seed);
  if (faces <= 60) {
    // Planes near the sphere of radius 0.9 all carry a face, and few of the cube's are left.
    for (int extra = faces - 6; extra < 2 * faces + 8; ++extra) {
      if (!KIVDUXTestPolytopeBuildRandom(cell->polytope, rng, extra, 1 << 10, cell->factory.get(), 0.85, 0.95))
        continue;
      if (cell->polytope.GetPolyhedron()->GetNbPolygons() >= faces) break;
    }
  } else {
    cell->carved = CarveCell(faces, cell->factory.get());
  }
  std::uniform_int_distribution<int> coefficient(-9, 9), offset(-100, 100);
  while (cell->cuts.size() < 64) {
    double e[4] = {double(coefficient(rng)), double(coefficient(rng)), double(coefficient(rng)),
                   double(offset(rng))};
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) continue;
    // The polytope spans the lattice radius; the carved cell spans [-1,1].
    if (cell->carved) e[3] /= 1024;
    cell->cuts.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e)));
  }
  return cell;
}

void Run(benchmark::State& state, bool convex, bool capped, bool prism = false) {
  const int faces = static_cast<int>(state.range(0));
  const std::unique_ptr<Cell> cell = prism ? MakePrism(faces) : MakeCell(faces, 12345u + unsigned(faces));
  KIVDUXBSPPolyhedron* input = cell->GetPolyhedron();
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
  // Seconds per face and split: flat when a split costs in proportion to its faces.
  state.counters["per_face"] = benchmark::Counter(double(state.iterations()) * input->GetNbPolygons(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The convex road with its capping face, as node regions use it.
void BM_SplitConvexCell(benchmark::State& state) { Run(state, true, true); }
void BM_SplitConvexCellWithoutCap(benchmark::State& state) { Run(state, true, false); }
// Every polygon split, no cap: the baseline.
void BM_SplitCellGeneralPass(benchmark::State& state) { Run(state, false, false); }
// Cuts across a prism, where every face is cut: the longest walk, on both roads.
void BM_SplitPrismConvex(benchmark::State& state) { Run(state, true, true, true); }
void BM_SplitPrismGeneralPass(benchmark::State& state) { Run(state, false, false, true); }

}  // namespace

// From the 6 faces of a box to the 4096 of a finely discretised tool.
BENCHMARK(BM_SplitConvexCell)->Arg(6)->Arg(12)->Arg(24)->Arg(60)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_SplitConvexCellWithoutCap)->Arg(6)->Arg(12)->Arg(24)->Arg(60)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_SplitCellGeneralPass)->Arg(6)->Arg(12)->Arg(24)->Arg(60)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_SplitPrismConvex)->Arg(6)->Arg(12)->Arg(24)->Arg(60)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_SplitPrismGeneralPass)->Arg(6)->Arg(12)->Arg(24)->Arg(60)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK_MAIN();
