// Cost of the polyhedron checks and of the exact volume on closed polyhedra of growing size:
// the surface of the unit cube tiled by k x k squares on each face (6 k^2 faces sharing their
// vertices). The closure check should grow about linearly with the number of faces.
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPolyhedronChecker.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVPYXOutput.h"
#include <benchmark/benchmark.h>
#include <map>
#include <tuple>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// Builds the unit cube's surface from three families of k + 1 parallel planes. Corners and edges
// refer to these same plane objects, so neighbouring squares meet on identical planes and points
// rather than on nearly equal ones.
PolyhedronRef TiledCube(int k) {
  // planes[axis][i]: x_axis = i / k, normal +axis.
  std::vector<std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>>> planes(3);
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i <= k; ++i) {
      // The plane equation is x_axis + d = 0 with d = -i / k: for k = 4 and i = 3, d is -0.75 and
      // the plane lies at 0.75.
      double e[4] = {0, 0, 0, -static_cast<double>(i) / k};
      e[axis] = 1;
      planes[axis].push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e)));
    }
  std::map<std::tuple<int, int, int>, KIVDUXScopedRef<KIVDUXBSPPoint>> points;
  auto point = [&](int i, int j, int l) {
    // Looking up a new index triple inserts an empty reference, which is filled once; later
    // squares get the same point object. Only surface points are asked for, 6 k^2 + 2 of them, so
    // 26 for k = 2.
    auto& slot = points[{i, j, l}];
    if (!slot) {
      bool ok = false;
      slot = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(KIVDUXBSPPointNS::CreatePoint(
          planes[0][static_cast<size_t>(i)].Get(), planes[1][static_cast<size_t>(j)].Get(),
          planes[2][static_cast<size_t>(l)].Get(), ok));
    }
    return slot.Get();
  };
  PolyhedronRef cube = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  for (int a = 0; a < 3; ++a) {
    // Taking u and v in cyclic order after a keeps (u, v, a) right-handed, which the corner order
    // below relies on. For a = 1, u is 2 and v is 0.
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    for (int side : {0, k}) {
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          // Counter-clockwise about +a (e_u x e_v = e_a); the low side faces -a, so orientation -1.
          const int us[4] = {i, i + 1, i + 1, i}, vs[4] = {j, j, j + 1, j + 1};
          std::vector<KIVDUXBSPPoint*> corners;
          for (int c = 0; c < 4; ++c) {
            int idx[3];
            idx[a] = side;
            idx[u] = us[c];
            idx[v] = vs[c];
            corners.push_back(point(idx[0], idx[1], idx[2]));
          }
          // Same turn as the corners: corner c lies on edges c and c + 1, modulo 4. Corner 0 at
          // (i, j) is where the planes u = i and v = j meet, and corner 3 at (i, j + 1) is on the
          // last edge and the first. Changing one order means changing the other.
          std::vector<KIVDUXBSPPlane*> edges = {
              planes[static_cast<size_t>(u)][static_cast<size_t>(i)].Get(),
              planes[static_cast<size_t>(v)][static_cast<size_t>(j)].Get(),
              planes[static_cast<size_t>(u)][static_cast<size_t>(i + 1)].Get(),
              planes[static_cast<size_t>(v)][static_cast<size_t>(j + 1)].Get()};
          KIVDUXScopedRef<KIVDUXBSPPolygon> square = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
              new KIVDUXBSPPolygon(planes[static_cast<size_t>(a)][static_cast<size_t>(side)].Get(), edges, corners));
          cube->AddAPolygon(square.Get(), side == k ? 1 : -1);
        }
    }
  }
  return cube;
}

void BM_CheckClosure(benchmark::State& state) {
  PolyhedronRef cube = TiledCube(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KIVDUXBSPPolyhedronChecker checker(*cube);
    if (checker.CheckClosure() != KIVDUXNoError) state.SkipWithError("the tiled cube is not closed");
  }
  // The fit is made against the number of faces, not k, since k = 32 gives 6144 faces against 24
  // for k = 2.
  state.SetComplexityN(cube->GetNbPolygons());
  state.counters["faces"] = cube->GetNbPolygons();
}
BENCHMARK(BM_CheckClosure)->RangeMultiplier(2)->Range(2, 32)->Complexity();

void BM_CheckManifoldness(benchmark::State& state) {
  PolyhedronRef cube = TiledCube(static_cast<int>(state.range(0)));
  // A new checker for every iteration, so none starts with results held by the previous one.
  for (auto _ : state) benchmark::DoNotOptimize(KIVDUXBSPPolyhedronChecker(*cube).CheckManifoldness());
  state.SetComplexityN(cube->GetNbPolygons());
}
BENCHMARK(BM_CheckManifoldness)->RangeMultiplier(2)->Range(2, 32)->Complexity();

void BM_Volume(benchmark::State& state) {
  PolyhedronRef cube = TiledCube(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KIVDUXBSPPolyhedronVolumeOpe ope(*cube);
    // Keeps the compiler from dropping a computation whose result is not used.
    benchmark::DoNotOptimize(ope.ComputeGeometricProperties());
  }
  state.SetComplexityN(cube->GetNbPolygons());
}
BENCHMARK(BM_Volume)->RangeMultiplier(2)->Range(2, 32)->Complexity();
}  // namespace

BENCHMARK_MAIN();
