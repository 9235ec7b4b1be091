// The display operator on a tree of 16383 nodes: the box [0,64]^3 cut at mid-planes on 13
// levels (axes in turn), its 8192 cells IN inside a ball and OUT outside, so that the
// surface is a staircase ball. Serial (DUX_DISABLE_PPL) against tasks, same run, from a
// tree without regions and from one whose regions are known.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXParallel.h"
#include "KIVGetEnv.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
// The box a leaf covers while the tree is being built. The node pointer is borrowed: the loop
// gives back its own reference once the parent has the child.
struct Cell {
  KIVDUXBSPTreeNode* node;
  double low[3], high[3];
};

struct NullSink : KIVPYXSink {
  void WriteLine(const KIVPYXLine&) override {}
};

class StaircaseBall {
public:
  // Cutting x, y and z in turn over 13 levels halves x five times and y and z four times, so the
  // leaves measure 2 x 4 x 4. That makes 2^13 = 8192 leaves and 8191 inner nodes.
  explicit StaircaseBall(int levels) : m_Factory(KIVDUXCreateObjectFactory(false)) {
    const KIVMathBox box(0, 0, 0, 64, 64, 64);
    m_Tree = new KIVDUXBSPTree(m_Factory.get());
    std::vector<Cell> level{{m_Tree->BuildRootNode(), {0, 0, 0}, {64, 64, 64}}};
    m_Tree->SetOBB(KIVMathOBB(box));
    for (int depth = 0; depth < levels; ++depth) {
      std::vector<Cell> next;
      const int axis = depth % 3;
      for (const Cell& cell : level) {
        const double middle = (cell.low[axis] + cell.high[axis]) / 2;
        double normal[3] = {0, 0, 0};
        normal[axis] = 1;
        bool flipped = false;
        // The plane passes through the middle of the cell with its normal along the axis: the
        // first cut is x - 32 = 0. The left child takes the low half, the right child the high
        // half.
        KIVDUXBSPPlane* plane = m_Factory->CreatePlane(normal[0], normal[1], normal[2], -middle, flipped, 0);
        cell.node->SetPlane(plane);
        plane->Release();
        cell.node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
        for (int side = 0; side < 2; ++side) {
          // The open state is temporary: the next level turns the node into an inner node, or the
          // last loop marks it in or out.
          KIVDUXBSPTreeNode* child = new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::OpenSide);
          if (side == 0)
            cell.node->SetLeftChild(child);
          else
            cell.node->SetRightChild(child);
          child->Release();
          Cell half = {child, {cell.low[0], cell.low[1], cell.low[2]}, {cell.high[0], cell.high[1], cell.high[2]}};
          (side == 0 ? half.high : half.low)[axis] = middle;
          next.push_back(half);
        }
      }
      level.swap(next);
    }
    // A leaf is judged by its centre alone, against a ball of radius 24 around (32, 32, 32). The
    // corner leaf centred at (1, 2, 2) has a squared distance of 961 + 900 + 900 = 2761, above
    // 576, so it is out.
    for (const Cell& cell : level) {
      double distance = 0;
      for (int i = 0; i < 3; ++i) {
        const double c = (cell.low[i] + cell.high[i]) / 2 - 32;
        distance += c * c;
      }
      cell.node->SetMatterSide(distance < 24.0 * 24.0 ? KIVDUXBSPTreeNode::InSide : KIVDUXBSPTreeNode::OutSide);
    }
  }
  // The tree was built on the factory's pointer, so it is released here, before the members and
  // with them the factory are destroyed.
  ~StaircaseBall() { m_Tree->Release(); }
  KIVDUXBSPTree& Tree() { return *m_Tree; }
  KIVDUXBSPObjectFactory* Factory() { return m_Factory.get(); }

private:
  std::unique_ptr<KIVDUXBSPObjectFactory> m_Factory;
  KIVDUXBSPTree* m_Tree = nullptr;
};

void RunDisplayOperator(benchmark::State& state, bool serial, bool freshRegions) {
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  // The variable is set before the switch is reset, and removed before the second reset at the
  // end, so that one benchmark's setting does not carry over to the next.
  if (serial) KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
  KIVDUXResetParallelismSwitch();
  StaircaseBall ball(13);
  double area = 0;
  for (auto _ : state) {
    // Either every run starts from a tree without regions, as after a whole-tree change,
    // or the regions and sub-hyperplanes of the previous run are still known.
    if (freshRegions) {
      state.PauseTiming();
      // Setting the same box again is what drops the regions; the timer is paused so that this is
      // not measured.
      ball.Tree().SetOBB(KIVMathOBB(KIVMathBox(0, 0, 0, 64, 64, 64)));
      state.ResumeTiming();
    }
    KIVDUXBSPVisuOperator visu(ball.Tree(), nullptr);
    visu.m_ObjectFactory = ball.Factory();
    visu.SetRemoveExistingVisu();
    visu.Run();
  }
  KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(ball.Tree(), area);
  state.counters["nodes"] = ball.Tree().GetNbNodes();
  state.counters["area"] = area;
  KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
  KIVDUXResetParallelismSwitch();
  // The sink lives on this function's stack, so it must be unset before returning.
  KIVPYXOutput::GetOut().SetSink(nullptr);
}

void BM_VisuSerial(benchmark::State& state) { RunDisplayOperator(state, true, true); }
void BM_VisuTasks(benchmark::State& state) { RunDisplayOperator(state, false, true); }
void BM_VisuKnownRegionsSerial(benchmark::State& state) { RunDisplayOperator(state, true, false); }
void BM_VisuKnownRegionsTasks(benchmark::State& state) { RunDisplayOperator(state, false, false); }
}  // namespace

// Real time is reported because work done on other threads does not show in the main thread's CPU
// time.
BENCHMARK(BM_VisuSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisuTasks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisuKnownRegionsSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisuKnownRegionsTasks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
