// Sweeps of a flat end mill along a 2.5-axis pocket lap: the cylinder generator against the
// general profile generator on the same segments, and the trajectory sweeper's whole road.
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"
#include "KIVDUXBSPSweepGeneratorFromProfile.h"
#include "KIVDUXTrajectory3X.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {
KIVDUXAnalyticalTool* FlatTool() {
  KIVDUXAnalyticalTool* tool = KIVCreateDUXAnalyticalTool({0, 0});
  tool->AppendProfilePoint({5, 0}, true, 0);
  tool->AppendProfilePoint({5, 30}, true, 0);
  tool->AppendProfilePoint({0, 30}, true, 0);
  return tool;
}

// A closed lap of n segments on a circle of radius 40, at one depth.
KIVDUXTrajectory3X* Lap(int n) {
  std::vector<KIVMathPoint> points;
  for (int k = 0; k <= n; ++k) {
    const double a = 2 * 3.141592653589793 * k / n;
    points.emplace_back(40 * std::cos(a), 40 * std::sin(a), -5);
  }
  return new KIVDUXTrajectory3X(points, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
}

template <class Generator> void SweepLap(benchmark::State& state) {
  const int meridians = static_cast<int>(state.range(0));
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXAnalyticalTool* tool = FlatTool();
  KIVDUXTrajectory3X* lap = Lap(64);
  for (auto _ : state) {
    Generator generator(tool, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, nullptr);
    generator.SetObjectFactory(factory.get());
    generator.SetFixedDiscretizationMode(meridians);
    generator.SetTrajectory(lap);
    KIVDUXBSPSweepGenerator::SweepResult_t result;
    for (int i = 0; i < 64; ++i) generator.Run(i, i + 1, result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.m_Pieces.data());
    for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
  }
  state.SetItemsProcessed(state.iterations() * 64);
  lap->Release();
  tool->Release();
}
}  // namespace

BENCHMARK_TEMPLATE(SweepLap, KIVDUXBSPSweepGeneratorCylinder25X)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SweepLap, KIVDUXBSPSweepGeneratorFromProfile)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
