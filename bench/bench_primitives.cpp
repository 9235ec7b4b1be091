// Cost of the exact primitives: point-against-plane on random and on exactly
// degenerate input, the filter's fall-through rate, the exact stage alone, and plane
// get-or-create on one and eight threads. The unfiltered floating evaluation of the
// same cached cofactors is the baseline of the filtered predicate.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPredicates.h"

#include <benchmark/benchmark.h>
#include <array>
#include <random>
#include <vector>

namespace {

constexpr size_t kCount = 4096;  // a power of two: indices wrap with a mask
constexpr size_t kBatch = 256;

struct Workload {
  std::vector<KIVDUXBSPPlane*> planes;  // owned: released never (the process ends)
  std::vector<KIVDUXBSPPoint*> points;
  std::vector<KIVDUXBSPPlane*> queries;
};

KIVDUXBSPPlane* NewPlane(double a, double b, double c, double d) { return new KIVDUXBSPPlane(a, b, c, d); }

// Random planes and points in general position.
const Workload& RandomWorkload() {
  static const Workload w = [] {
    Workload r;
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> u(-1, 1);
    while (r.points.size() < kCount) {
      KIVDUXBSPPlane* p[3];
      for (auto& q : p) q = NewPlane(u(random), u(random), u(random), u(random));
      bool ok = false;
      KIVDUXBSPPoint* point = KIVDUXBSPPointNS::CreatePoint(p[0], p[1], p[2], ok);
      for (auto* q : p) q->Release();  // the point holds them
      if (ok) r.points.push_back(point); else point->Release();
    }
    for (size_t i = 0; i < kCount; ++i) r.queries.push_back(NewPlane(u(random), u(random), u(random), u(random)));
    return r;
  }();
  return w;
}

// Points of integer planes through lattice points, each queried with another plane
// through the same lattice point: every answer is an exact 0 that the filter cannot give.
const Workload& DegenerateWorkload() {
  static const Workload w = [] {
    Workload r;
    std::mt19937_64 random(2);
    std::uniform_int_distribution<int> coordinate(-1000, 1000), normal(-50, 50);
    while (r.points.size() < kCount) {
      const double x[3] = {double(coordinate(random)), double(coordinate(random)), double(coordinate(random))};
      KIVDUXBSPPlane* p[4];
      for (auto& q : p) {
        const double n[3] = {double(normal(random)), double(normal(random)), double(normal(random))};
        q = NewPlane(n[0], n[1], n[2], -(n[0] * x[0] + n[1] * x[1] + n[2] * x[2]));
      }
      bool ok = false;
      KIVDUXBSPPoint* point = KIVDUXBSPPointNS::CreatePoint(p[0], p[1], p[2], ok);
      for (int i = 0; i < 3; ++i) p[i]->Release();
      if (ok && p[3]->IsValid() &&
          KIVDUXBSPPredicates::ArePlanesCoincident(p[3], point->GetPlane(0)) == KIVDUXFalse &&
          KIVDUXBSPPredicates::ArePlanesCoincident(p[3], point->GetPlane(1)) == KIVDUXFalse &&
          KIVDUXBSPPredicates::ArePlanesCoincident(p[3], point->GetPlane(2)) == KIVDUXFalse) {
        r.points.push_back(point);
        r.queries.push_back(p[3]);
      } else {
        point->Release();
        p[3]->Release();
      }
    }
    return r;
  }();
  return w;
}

template <class Predicate>
void RunQueries(benchmark::State& state, const Workload& w, Predicate predicate) {
  size_t i = 0;
  const KIVDUXBSPPredicates::Statistics before = KIVDUXBSPPredicates::GetStatistics();
  for (auto _ : state) {
    unsigned sum = 0;
    for (size_t k = 0; k < kBatch; ++k, ++i)
      sum += predicate(w.queries[i & (kCount - 1)], w.points[i & (kCount - 1)]);  // pairs as built
    benchmark::DoNotOptimize(sum);
  }
  const KIVDUXBSPPredicates::Statistics after = KIVDUXBSPPredicates::GetStatistics();
  const double queries = double(after.queries - before.queries);
  state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
  state.counters["ns_per_query"] =
      benchmark::Counter(double(state.iterations() * kBatch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (queries > 0) state.counters["fall_through"] = double(after.exactEvaluations - before.exactEvaluations) / queries;
}

// The floating sign of q . C with the cached cofactors, without any certification.
unsigned UnfilteredSign(const KIVDUXBSPPlane* q, const KIVDUXBSPPoint* p) {
  const double* c = p->GetCofactors();
  const double s = q->GetCoefficient(0) * c[0] + q->GetCoefficient(1) * c[1] + q->GetCoefficient(2) * c[2] +
                   q->GetCoefficient(3) * c[3];
  return static_cast<unsigned>(((s > 0) - (s < 0)) * p->GetSignOfDeterminant() + 1);
}

void BM_UnfilteredDoubleBaseline(benchmark::State& state) { RunQueries(state, RandomWorkload(), UnfilteredSign); }
void BM_PointAgainstPlaneRandom(benchmark::State& state) {
  RunQueries(state, RandomWorkload(), [](const KIVDUXBSPPlane* q, const KIVDUXBSPPoint* p) {
    return KIVDUXBSPPredicates::IsPointInFrontOfPlane(q, p);
  });
}
void BM_PointAgainstPlaneFastRandom(benchmark::State& state) {
  RunQueries(state, RandomWorkload(), [](const KIVDUXBSPPlane* q, const KIVDUXBSPPoint* p) {
    return KIVDUXBSPPredicates::IsPointInFrontOfPlaneFast(q, p);
  });
}
void BM_PointAgainstPlaneDegenerate(benchmark::State& state) {
  RunQueries(state, DegenerateWorkload(), [](const KIVDUXBSPPlane* q, const KIVDUXBSPPoint* p) {
    return KIVDUXBSPPredicates::IsPointInFrontOfPlane(q, p);
  });
}
void BM_ExactStageRandom(benchmark::State& state) {
  RunQueries(state, RandomWorkload(), KIVDUXBSPPredicates::IsPointInFrontOfPlaneExactStage);
}
void BM_ExactStageDegenerate(benchmark::State& state) {
  RunQueries(state, DegenerateWorkload(), KIVDUXBSPPredicates::IsPointInFrontOfPlaneExactStage);
}
void BM_CreatePointRandom(benchmark::State& state) {
  const Workload& w = RandomWorkload();
  size_t i = 0;
  for (auto _ : state) {
    const KIVDUXBSPPoint* p = w.points[i++ & (kCount - 1)];
    bool ok = false;
    KIVDUXBSPPoint* q = KIVDUXBSPPointNS::CreatePoint(p->GetPlane(0), p->GetPlane(1), p->GetPlane(2), ok);
    benchmark::DoNotOptimize(q);
    q->Release();
  }
}

// Get-or-create from a shared factory: every thread asks for planes of one pool of
// equations (scaled copies of planes already in the table), from its own offset.
constexpr size_t kPool = 1 << 14;
KIVDUXBSPObjectFactory* g_Factory = nullptr;
std::vector<std::array<double, 4>> g_Pool;

void SetUpFactory(const benchmark::State&) {
  g_Factory = KIVDUXCreateObjectFactory(false);
  std::mt19937_64 random(3);
  std::uniform_int_distribution<int> n(-1000, 1000);
  g_Pool.clear();
  for (size_t i = 0; i < kPool; ++i) {
    g_Pool.push_back({double(n(random)), double(n(random)), double(n(random)) + 0.5, double(n(random))});
    bool flipped = false;
    const auto& e = g_Pool.back();
    g_Factory->CreatePlane(e[0], e[1], e[2], e[3], flipped, 0)->Release();  // the table keeps it
  }
}
void TearDownFactory(const benchmark::State&) {
  delete g_Factory;
  g_Factory = nullptr;
}

void BM_PlaneGetOrCreate(benchmark::State& state) {
  size_t i = size_t(state.thread_index()) * (kPool / 8);
  for (auto _ : state) {
    const auto& e = g_Pool[i++ & (kPool - 1)];
    bool flipped = false;
    KIVDUXBSPPlane* p = g_Factory->CreatePlane(2 * e[0], 2 * e[1], 2 * e[2], 2 * e[3], flipped, 3);
    benchmark::DoNotOptimize(p);
    p->Release();
  }
  state.SetItemsProcessed(state.iterations());
}

// New planes only: each thread makes equations nobody made before.
void BM_PlaneCreateNew(benchmark::State& state) {
  double k = 1.0 + state.thread_index();
  for (auto _ : state) {
    bool flipped = false;
    KIVDUXBSPPlane* p = g_Factory->CreatePlane(1.0, k, 0.25, -k, flipped, 0);
    k += 8.0;
    benchmark::DoNotOptimize(p);
    p->Release();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_UnfilteredDoubleBaseline);
BENCHMARK(BM_PointAgainstPlaneRandom);
BENCHMARK(BM_PointAgainstPlaneFastRandom);
BENCHMARK(BM_PointAgainstPlaneDegenerate);
BENCHMARK(BM_ExactStageRandom);
BENCHMARK(BM_ExactStageDegenerate);
BENCHMARK(BM_CreatePointRandom);
BENCHMARK(BM_PlaneGetOrCreate)->Setup(SetUpFactory)->Teardown(TearDownFactory)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlaneCreateNew)->Setup(SetUpFactory)->Teardown(TearDownFactory)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
