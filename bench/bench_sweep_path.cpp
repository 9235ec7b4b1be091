// A long job: a 20,000-segment path swept segment by segment through the generator
// manager, as the stock asks for it. The time per segment of the first and the last
// thousand segments, and the memory the process gains between them, must not grow with
// the path: the sweep memory and the vertex caches are bounded and looked up in constant
// time.
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXTrajectory3X.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {
constexpr int kSegments = 20000;
constexpr int kBlock = 1000;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

KIVDUXAnalyticalTool* Tool(bool ball) {
  KIVDUXAnalyticalTool* tool = KIVCreateDUXAnalyticalTool({0, 0});
  if (ball) {
    for (int k = 1; k <= 6; ++k) {
      const double a = -M_PI / 2 + M_PI / 2 * k / 6;
      tool->AppendProfilePoint({3 * std::cos(a), 3 + 3 * std::sin(a)}, true, 0);
    }
  } else {
    tool->AppendProfilePoint({3, 0}, true, 0);
  }
  tool->AppendProfilePoint({3, 20}, true, 0);
  tool->AppendProfilePoint({0, 20}, true, 0);
  return tool;
}

// Raster passes of 1 mm steps over a 100 mm wide field. The 3-axis path follows a wavy
// surface; the 2.5-axis one steps down 0.1 mm after every pass.
KIVDUXTrajectory3X* Path(KIVVORNTrajectory::MoveType kind) {
  std::vector<KIVMathPoint> points;
  for (int k = 0; k <= kSegments; ++k) {
    const int pass = k / 100;
    const double along = (pass % 2 == 0 ? k % 100 : 100 - k % 100) * 1.0;
    const double z = kind == KIVVORNTrajectory::Move3Axes ? 2 * std::sin(along / 7.0) * std::cos(pass / 5.0)
                                                          : -0.1 * pass;
    points.emplace_back(along, 0.5 * pass, z);
  }
  return new KIVDUXTrajectory3X(points, {0, 0, 1}, kind);
}

void SweepLongPath(benchmark::State& state, KIVVORNTrajectory::MoveType kind, bool ball) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXAnalyticalTool* tool = Tool(ball);
  KIVDUXTrajectory3X* path = Path(kind);
  double first = 0, last = 0, grown = 0;
  for (auto _ : state) {
    KIVDUXBSPSweepGeneratorManager manager(factory.get());
    KIVDUXBSPSweepGenerator* generator = manager.CreateInstanceOfSweeper(tool, path);
    double afterFirst = 0;
    for (int block = 0; block < kSegments / kBlock; ++block) {
      const auto began = std::chrono::steady_clock::now();
      for (int i = block * kBlock; i < (block + 1) * kBlock; ++i) {
        KIVDUXBSPSweepGenerator::SweepResult_t result;
        if (generator->Run(i, i + 1, result, nullptr, nullptr) != KIVDUXNoError) state.SkipWithError("sweep failed");
        for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
      }
      // The stock lets its factory drop the planes nobody holds any more.
      factory->Compact();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      if (block == 0) {
        first = seconds;
        afterFirst = ResidentMegabytes();
      }
      last = seconds;
    }
    grown = ResidentMegabytes() - afterFirst;
  }
  state.counters["us_per_segment_first_1000"] = first / kBlock * 1e6;
  state.counters["us_per_segment_last_1000"] = last / kBlock * 1e6;
  state.counters["last_over_first"] = last / first;
  state.counters["MB_grown_after_first_1000"] = grown;
  path->Release();
  tool->Release();
}
}  // namespace

BENCHMARK_CAPTURE(SweepLongPath, three_axis_ball, KIVVORNTrajectory::Move3Axes, true)
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(SweepLongPath, three_axis_flat, KIVVORNTrajectory::Move3Axes, false)
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(SweepLongPath, two_and_a_half_axis_flat, KIVVORNTrajectory::Move25Axes, false)
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
