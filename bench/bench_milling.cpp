// Iterated milling as users run it: a 100 x 100 x 30 box stock built as the stock builds it
// (a box tree around the global box, the box cell pre-partitioned, the box united in), then
// one difference per move of a flat end mill of radius 5 along a zig-zag of 8 mm moves with
// a 4 mm step-over at depth 5. The zig-zag covers its floor in 230 moves and then goes back
// over it, so that from then on every boolean changes nothing.
//
// Each move is swept and subtracted as the stock's main loop does it; only the booleans are
// timed. The booleans that change the tree and those that change nothing are counted apart,
// per bucket of 100 moves, with the tree's size and the process's resident memory.
//
// The default run plays 1,000 moves; `--milling_long` adds the 10,000-move cases and
// `--milling_moves=N` a case of N moves (one thread, display upkeep on), for memory curves.
// `--milling_buckets` prints every bucket.
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPPlaneSelectorForRemoval.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVPYXOutput.h"
#include "KIVVORNBSPNTrajSweeper.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct NullSink : KIVPYXSink {
  void WriteLine(const KIVPYXLine&) override {}
};

bool s_PrintBuckets = false;

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The first cell of the box tree that holds matter: the box's cell.
KIVDUXBSPTreeNode* BoxCell(KIVDUXBSPTree& tree) {
  KIVDUXBSPTreeNode* node = tree.GetRootNode();
  for (uint32_t step = 0; node && step <= tree.GetDepth() + 1; ++step) {
    node->SetSpatialPartionFlag(true);
    if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) return node;
    KIVDUXBSPTreeNode* left = node->GetLeftChild();
    KIVDUXBSPTreeNode* right = node->GetRightChild();
    if (left && left->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      node = right;
    else if (right && right->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      node = left;
    else
      return nullptr;
  }
  return nullptr;
}

// The zig-zag over [10,90]^2 at z = 25, there and back: 460 moves.
KIVDUXTrajectory3X* ZigZagThereAndBack() {
  std::vector<KIVMathPoint> points;
  for (int row = 0; row <= 20; ++row) {
    const double y = 10 + 4 * row;
    for (int k = 0; k <= 10; ++k) points.emplace_back(row % 2 == 0 ? 10 + 8 * k : 90 - 8 * k, y, 25);
  }
  for (size_t k = points.size() - 1; k-- > 0;) points.push_back(points[k]);
  return new KIVDUXTrajectory3X(points, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
}

struct Bucket {
  double cutSeconds = 0, idleSeconds = 0;
  int cuts = 0, idles = 0;
  uint32_t nodes = 0;
  double residentMB = 0;
};

struct MillingResult {
  std::vector<Bucket> buckets;
  int failures = 0;
  int visuMismatches = 0;
  double volume = 0, visuArea = 0, visuVolume = 0;
  double seconds = 0;
};

// The volume the display polygons enclose, from their approximated vertices: equal to the
// tree's when the display is closed and matches the tree.
double DisplayVolume(const KIVDUXBSPTree& tree) {
  double volume = 0;
  tree.IterateOverNodeAndCallFunction([&volume](KIVDUXBSPTreeNode* node, bool&) {
    const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
    if (!display) return;
    for (int k = 0; k < display->GetNbPolygons(); ++k) {
      const std::vector<KIVDUXBSPPoint*> points = display->GetPolygon(k)->GetPoints();
      if (points.size() < 3) continue;
      const KIVMathPoint a = points[0]->GetApproximatedPoint();
      double sum = 0;
      for (size_t i = 1; i + 1 < points.size(); ++i) {
        const KIVMathPoint b = points[i]->GetApproximatedPoint(), c = points[i + 1]->GetApproximatedPoint();
        sum += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
      }
      volume += (display->GetPolygonOrientation(k) < 0 ? -sum : sum) / 6.0;
    }
  });
  return volume;
}

MillingResult Mill(int moves, bool upkeep) {
  MillingResult out;
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVMathBox globalBox(-10, -10, -10, 110, 110, 40);
  globalBox.Inflate(0.01);
  const KIVMathOBB globalOBB(globalBox);
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  manager.SetGlobalOBB(globalOBB);

  KIVDUXScopedRef<KIVDUXBSPTree> stock =
      KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(globalOBB, factory.get(), KIVDUXBSPTreeNode::InSide));
  if (KIVDUXBSPTreeNode* cell = BoxCell(*stock))
    KIVHULMDEDBSPSpatialPartition(cell, factory.get(), globalBox).Subdivide(0.1);
  stock->SetTreeContainSpatialNodes(true);
  {
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 100, 100, 30)), factory.get()));
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(factory.get());
    boolean.SetUpdateVisu(true);
    boolean.DisableOBBInclusionTest();
    boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
    if (boolean.SetSecondOperand(box.Get(), nullptr, true, nullptr) != KIVDUXNoError ||
        boolean.RunUnion(true, nullptr) != KIVDUXNoError)
      ++out.failures;
  }

  KIVDUXAnalyticalTool* profile = KIVCreateDUXAnalyticalTool({0, 0});
  profile->AppendProfilePoint({5, 0}, true, 0);
  profile->AppendProfilePoint({5, 40}, true, 0);
  profile->AppendProfilePoint({0, 40}, true, 0);
  KIVDUXTestHostTool* tool = new KIVDUXTestHostTool(profile);
  profile->Release();
  KIVDUXTrajectory3X* path = ZigZagThereAndBack();
  const int lap = path->GetNbIntervals();
  KIVVORNBSPNTrajSweeper sweeper;
  sweeper.SetGeneratorManager(&manager);
  sweeper.SetFixedDiscretizationParameters(16, 20);
  sweeper.SetTrajectory(path);
  if (sweeper.SetTool(tool) != KIVDUXNoError) ++out.failures;

  const std::vector<KIVDUXBSPPlane*> noPriorityPlanes;
  out.buckets.resize(static_cast<size_t>((moves + 99) / 100));
  const auto whole = std::chrono::steady_clock::now();
  for (int move = 0; move < moves; ++move) {
    const int k = move % lap;
    if (sweeper.Run(k, k + 1) != KIVDUXNoError) ++out.failures;
    Bucket& bucket = out.buckets[static_cast<size_t>(move / 100)];
    for (const KIVDUXSweepElementaryStructure& sweep : sweeper.GetOutput()) {
      KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
      element.m_Pieces.push_back(KIVDUXBSPPieceOfOperand(sweep.GetPolyhedron(),
                                                         KIVDUXBSPConvexityFromFlag(sweep.IsSweepConvex()),
                                                         sweep.GetSweepOBB(), sweep.GetBSPTree()));
      element.m_Node = stock->GetRootNode();
      oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements;
      elements.push_back(std::move(element));
      const auto start = std::chrono::steady_clock::now();
      bool changed = false;
      {
        KIVDUXBSPBooleanOperator boolean;
        boolean.SetObjectFactory(factory.get());
        if (!upkeep) boolean.SetDisableUpdateVisu();
        boolean.DisableOBBInclusionTest();
        boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
        KIVDUXErrorTypes err = boolean.SetSecondOperand(std::move(elements), false);
        KIVDUXBSPPlaneSelectorForRemoval selector(&noPriorityPlanes);
        if (err == KIVDUXNoError) err = boolean.RunSubstract(true, &selector);
        if (err != KIVDUXNoError) ++out.failures;
        changed = boolean.IsTreeModified();
        if (upkeep && boolean.IsTreeModified() != boolean.IsVisuModified()) ++out.visuMismatches;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (changed ? bucket.cutSeconds : bucket.idleSeconds) += seconds;
      ++(changed ? bucket.cuts : bucket.idles);
    }
    // The stock compacts its factory every 1000 batches.
    if ((move + 1) % 1000 == 0) factory->Compact();
    if ((move + 1) % 100 == 0 || move + 1 == moves) {
      bucket.nodes = stock->GetNbNodes();
      bucket.residentMB = ResidentMegabytes();
    }
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - whole).count();
  sweeper.GetOutput().clear();
  if (stock->ComputeAllRegionOfTree() != KIVDUXNoError ||
      KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(*stock, out.volume) != KIVDUXNoError)
    ++out.failures;
  if (upkeep) {
    KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(*stock, out.visuArea);
    out.visuVolume = DisplayVolume(*stock);
  }
  path->Release();
  tool->Release();
  return out;
}

void Milling(benchmark::State& state) {
  const int moves = static_cast<int>(state.range(0));
  const bool oneThread = state.range(1) != 0;
  const bool upkeep = state.range(2) != 0;
  std::unique_ptr<oneapi::tbb::global_control> threads;
  if (oneThread)
    threads = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  MillingResult result;
  for (auto _ : state) result = Mill(moves, upkeep);
  KIVPYXOutput::GetOut().SetSink(nullptr);

  double cutSeconds = 0, idleSeconds = 0;
  int cuts = 0, idles = 0;
  for (const Bucket& bucket : result.buckets) {
    cutSeconds += bucket.cutSeconds;
    idleSeconds += bucket.idleSeconds;
    cuts += bucket.cuts;
    idles += bucket.idles;
  }
  const Bucket& first = result.buckets.front();
  const Bucket& last = result.buckets.back();
  const auto perBoolean = [](const Bucket& b) {
    return (b.cutSeconds + b.idleSeconds) / std::max(1, b.cuts + b.idles);
  };
  state.counters["us_all"] = 1e6 * (cutSeconds + idleSeconds) / std::max(1, cuts + idles);
  state.counters["us_cut"] = cuts ? 1e6 * cutSeconds / cuts : 0;
  state.counters["us_idle"] = idles ? 1e6 * idleSeconds / idles : 0;
  state.counters["cuts"] = cuts;
  state.counters["idles"] = idles;
  // The last bucket against the second: both past the first cuts only when the run is long.
  state.counters["last_over_2nd"] =
      result.buckets.size() > 1 ? perBoolean(last) / perBoolean(result.buckets[1]) : 1.0;
  state.counters["nodes"] = last.nodes;
  state.counters["rss_MB"] = last.residentMB;
  state.counters["rss_KB_per_move"] =
      result.buckets.size() > 2 ? 1024.0 * (last.residentMB - result.buckets[2].residentMB) /
                                      (100.0 * static_cast<double>(result.buckets.size() - 3) + 1e-9)
                                : 0.0;
  state.counters["volume"] = result.volume;
  state.counters["visu_area"] = result.visuArea;
  state.counters["visu_volume"] = result.visuVolume;
  state.counters["failures"] = result.failures;
  state.counters["visu_mismatch"] = result.visuMismatches;
  (void)first;
  std::printf("moves %d one_thread %d upkeep %d: volume %.15g display volume %.15g\n", moves, oneThread ? 1 : 0,
              upkeep ? 1 : 0, result.volume, result.visuVolume);
  if (s_PrintBuckets) {
    std::printf("moves %d one_thread %d upkeep %d\n  bucket  cuts  us_cut  idles us_idle   nodes  rss_MB\n", moves,
                oneThread ? 1 : 0, upkeep ? 1 : 0);
    for (size_t b = 0; b < result.buckets.size(); ++b) {
      const Bucket& bucket = result.buckets[b];
      std::printf("  %6zu %5d %7.1f %5d %7.1f %7u %7.1f\n", b, bucket.cuts,
                  bucket.cuts ? 1e6 * bucket.cutSeconds / bucket.cuts : 0.0, bucket.idles,
                  bucket.idles ? 1e6 * bucket.idleSeconds / bucket.idles : 0.0, bucket.nodes, bucket.residentMB);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool longRuns = false;
  long extraMoves = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--milling_long") == 0)
      longRuns = true;
    else if (std::strncmp(argv[i], "--milling_moves=", 16) == 0)
      extraMoves = std::atol(argv[i] + 16);
    else if (std::strcmp(argv[i], "--milling_buckets") == 0)
      s_PrintBuckets = true;
    else
      rest.push_back(argv[i]);
  }
  std::vector<std::vector<int64_t>> moves{{1000}};
  if (longRuns) moves[0].push_back(10000);
  benchmark::RegisterBenchmark("Milling", Milling)
      ->ArgsProduct({moves[0], {1, 0}, {1, 0}})
      ->ArgNames({"moves", "one_thread", "upkeep"})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  if (extraMoves > 0)
    benchmark::RegisterBenchmark("Milling", Milling)
        ->Args({extraMoves, 1, 1})
        ->ArgNames({"moves", "one_thread", "upkeep"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
