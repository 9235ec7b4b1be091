// Polyhedron to tree conversion on the general road: a scattered block of unit cells
// (many faces on few planes, wide levels). The serial switch set is the baseline of the
// parallel levels in the same run; the chain road of a box is the cheap reference.
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXParallel.h"
#include "KIVGetEnv.h"
#include "../tests/support/KIVDUXTestConvSolids.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace {

// Keeps about half of the side^3 cells, by the low bit of each draw. The generator's sequence is
// fixed by the C++ standard, so a given side and seed give the same cells in the serial and the
// parallel run.
std::vector<KIVDUXTestConvCell> ScatteredBlock(int side, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<KIVDUXTestConvCell> cells;
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y)
      for (int z = 0; z < side; ++z)
        if (random() % 2) cells.push_back({x, y, z});
  return cells;
}

void Convert(benchmark::State& state, bool serial) {
  // The variable must be changed before the switch is reset, or the switch could settle again on
  // the old value.
  if (serial)
    KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
  else
    KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
  KIVDUXResetParallelismSwitch();
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  const std::vector<KIVDUXTestConvCell> cells = ScatteredBlock(static_cast<int>(state.range(0)), 2026);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> solid =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestConvCellsPolyhedron(cells, factory.get(), false));
  // Kept outside the loop because each tree is released at the end of its iteration. That release
  // is inside the timed part, for both modes alike.
  size_t nodes = 0;
  for (auto _ : state) {
    KIVDUXBSPConvertPolyhedronToTreeOperator op(*solid, nullptr);
    op.m_ObjectFactory = factory.get();
    if (op.Run() != KIVDUXNoError) state.SkipWithError("conversion failed");
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(op.GetTree());
    nodes = tree->GetNbNodes();
  }
  state.counters["faces"] = solid->GetNbPolygons();
  state.counters["nodes"] = static_cast<double>(nodes);
  // Undone in the same order, variable then switch, so that the next benchmark in this process
  // does not inherit the mode.
  KIVDUXTestEnvironment::Clear();
  KIVDUXResetParallelismSwitch();
}

void BM_ConvertScatteredCellsParallel(benchmark::State& state) { Convert(state, false); }
void BM_ConvertScatteredCellsSerial(benchmark::State& state) { Convert(state, true); }

// Builds the tree straight from the box, with no polyhedron and no conversion operator; only the
// factory and the box are prepared outside the timing.
void BM_BoxTree(benchmark::State& state) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  const KIVMathOBB box(KIVMathBox(0, 0, 0, 1, 2, 3));
  for (auto _ : state) {
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
        new KIVDUXBSPTree(box, factory.get(), KIVDUXBSPTreeNode::InSide));
    benchmark::DoNotOptimize(tree.Get());
  }
}

}  // namespace

// The sides 4, 6 and 8 give grids of 64, 216 and 512 places, about half of them filled. Both modes
// need the same list of sides to be compared.
BENCHMARK(BM_ConvertScatteredCellsSerial)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertScatteredCellsParallel)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxTree)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
