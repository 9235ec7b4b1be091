// Closure of the display polygons of a terrain: a height field of unit columns converted
// into a tree, whose display polygons the display operator then computes node by node.
// The closure with one worker is the baseline of the closure with all of them, in the
// same run; every iteration starts again from the display operator's polygons.
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeVisuClosureOperator.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXPerfo.h"
#include "KIVPYXOutput.h"
#include "../tests/support/KIVDUXTestConvSolids.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
struct NullSink : KIVPYXSink {
  void WriteLine(const KIVPYXLine&) override {}
};

// Columns of heights 1 to 6 on a side x side grid, from a fixed seed.
std::vector<KIVDUXTestConvCell> Terrain(int side) {
  std::mt19937 random(110);
  std::vector<KIVDUXTestConvCell> cells;
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y) {
      const int height = 1 + static_cast<int>(random() % 6);
      for (int z = 0; z < height; ++z) cells.push_back({x, y, z});
    }
  return cells;
}

size_t CountDisplayPolygons(const KIVDUXBSPTree& tree) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  size_t count = 0;
  for (const KIVDUXBSPPolyhedron* display : displays) count += static_cast<size_t>(display->GetNbPolygons());
  return count;
}

void RecomputeDisplay(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory) {
  KIVDUXBSPVisuOperator visu(tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  visu.Run();
}

void Close(benchmark::State& state, int workers) {
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> solid = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      KIVDUXTestConvCellsPolyhedron(Terrain(static_cast<int>(state.range(0))), factory.get(), false));
  KIVDUXBSPConvertPolyhedronToTreeOperator convert(*solid, nullptr);
  convert.m_ObjectFactory = factory.get();
  if (convert.Run() != KIVDUXNoError) state.SkipWithError("conversion failed");
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(convert.GetTree());
  oneapi::tbb::task_arena arena(workers > 0 ? workers : oneapi::tbb::info::default_concurrency());
  KIVDUXPerfo spy;
  for (auto _ : state) {
    state.PauseTiming();
    RecomputeDisplay(*tree, factory.get());
    state.ResumeTiming();
    arena.execute([&tree, &spy] {
      KIVDUXBSPTreeVisuClosureOperator closure(tree.Get());
      closure.SetSpy(&spy);
      closure.Run();
    });
  }
  // Milliseconds per run of each stage.
  for (const char* step : {"InitByCollect", "PointsSignature", "MergeDupPoint", "TJunctions", "InsertTJunctions"}) {
    KIVDUXPerfo::Timer timer;
    if (spy.GetTimer("ClosureOpe", step, timer) && timer.calls)
      state.counters[std::string(step) + "_ms"] = 1e3 * timer.seconds / static_cast<double>(timer.calls);
  }
  state.counters["faces"] = solid->GetNbPolygons();
  state.counters["nodes"] = tree->GetNbNodes();
  state.counters["displayPolygons"] = static_cast<double>(CountDisplayPolygons(*tree));
  state.counters["workers"] = arena.max_concurrency();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}

void BM_ClosureOneWorker(benchmark::State& state) { Close(state, 1); }
void BM_ClosureAllWorkers(benchmark::State& state) { Close(state, 0); }
}  // namespace

BENCHMARK(BM_ClosureOneWorker)->Arg(8)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClosureAllWorkers)->Arg(8)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
