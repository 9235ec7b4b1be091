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
// `--milling_buckets` prints every bucket and the boolean's phase timers. `LargeOperand` times one large prism subtracted
// from or added to the carved stock on 1 to all threads. `StockMemory` plays the zig-zag
// through the stock itself (2,000 moves; 10,000 with `--milling_long`, N with
// `--milling_moves=N`) and prints the resident memory after every thousand moves.
// `BallAndVBit` plays a ramped 3-axis zig-zag through the stock with a ball-end mill and a
// V-bit (40 moves; 460 with `--milling_long`).
#include "KIVDUXBenchPrism.h"
#include "KIVDUXBenchStock.h"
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
#include "KIVDUXPerfo.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVPYXOutput.h"
#include "KIVVORNBSPNTrajSweeper.h"
#include "KIVVORNStock.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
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

// The stock, its tool and its path, and the moves played so far.
class MillingStock {
public:
  MillingStock() : m_Factory(KIVDUXCreateObjectFactory(false)), m_Manager(m_Factory.get()) {
    KIVMathBox globalBox(-10, -10, -10, 110, 110, 40);
    globalBox.Inflate(0.01);
    const KIVMathOBB globalOBB(globalBox);
    m_Manager.SetGlobalOBB(globalOBB);
    m_Stock = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
        new KIVDUXBSPTree(globalOBB, m_Factory.get(), KIVDUXBSPTreeNode::InSide));
    if (KIVDUXBSPTreeNode* cell = m_Stock->FindBoxCell(true))
      KIVHULMDEDBSPSpatialPartition(cell, m_Factory.get(), globalBox).Subdivide(0.1);
    m_Stock->SetTreeContainSpatialNodes(true);
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 100, 100, 30)), m_Factory.get()));
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(m_Factory.get());
    boolean.SetUpdateVisu(true);
    boolean.DisableOBBInclusionTest();
    boolean.SetFirstOperand(m_Stock.Get(), nullptr, nullptr);
    if (boolean.SetSecondOperand(box.Get(), nullptr, true, nullptr) != KIVDUXNoError ||
        boolean.RunUnion(true, nullptr) != KIVDUXNoError)
      ++m_Failures;

    KIVDUXAnalyticalTool* profile = KIVCreateDUXAnalyticalTool({0, 0});
    profile->AppendProfilePoint({5, 0}, true, 0);
    profile->AppendProfilePoint({5, 40}, true, 0);
    profile->AppendProfilePoint({0, 40}, true, 0);
    m_Tool = new KIVDUXTestHostTool(profile);
    profile->Release();
    m_Path = ZigZagThereAndBack();
    m_Sweeper.SetGeneratorManager(&m_Manager);
    m_Sweeper.SetFixedDiscretizationParameters(16, 20);
    m_Sweeper.SetTrajectory(m_Path);
    if (m_Sweeper.SetTool(m_Tool) != KIVDUXNoError) ++m_Failures;
  }
  ~MillingStock() {
    m_Sweeper.GetOutput().clear();
    m_Stock.Reset();
    m_Path->Release();
    m_Tool->Release();
  }
  MillingStock(const MillingStock&) = delete;
  MillingStock& operator=(const MillingStock&) = delete;

  KIVDUXBSPObjectFactory* Factory() const { return m_Factory.get(); }
  KIVDUXBSPTree& Tree() const { return *m_Stock; }
  int Failures() const { return m_Failures; }

  // Sweeps the next move and subtracts it as the stock's loop does, timing the booleans.
  void PlayMove(bool upkeep, Bucket& bucket, int& visuMismatches, KIVDUXPerfo* spy = nullptr) {
    const int k = m_Moves++ % m_Path->GetNbIntervals();
    if (m_Sweeper.Run(k, k + 1) != KIVDUXNoError) ++m_Failures;
    for (const KIVDUXSweepElementaryStructure& sweep : m_Sweeper.GetOutput()) {
      KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
      element.m_Pieces.push_back(KIVDUXBSPPieceOfOperand(sweep.GetPolyhedron(),
                                                         KIVDUXBSPConvexityFromFlag(sweep.IsSweepConvex()),
                                                         sweep.GetSweepOBB(), sweep.GetBSPTree()));
      element.m_Node = m_Stock->GetRootNode();
      oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements;
      elements.push_back(std::move(element));
      const auto start = std::chrono::steady_clock::now();
      bool changed = false;
      {
        KIVDUXBSPBooleanOperator boolean;
        boolean.SetObjectFactory(m_Factory.get());
        boolean.SetPerfoSpy(spy);
        if (!upkeep) boolean.SetDisableUpdateVisu();
        boolean.DisableOBBInclusionTest();
        boolean.SetFirstOperand(m_Stock.Get(), nullptr, nullptr);
        KIVDUXErrorTypes err = boolean.SetSecondOperand(std::move(elements), false);
        KIVDUXBSPPlaneSelectorForRemoval selector(&m_NoPriorityPlanes);
        if (err == KIVDUXNoError) err = boolean.RunSubstract(true, &selector);
        if (err != KIVDUXNoError) ++m_Failures;
        changed = boolean.IsTreeModified();
        if (upkeep && boolean.IsTreeModified() != boolean.IsVisuModified()) ++visuMismatches;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (changed ? bucket.cutSeconds : bucket.idleSeconds) += seconds;
      ++(changed ? bucket.cuts : bucket.idles);
    }
    // The stock compacts its factory every 1000 batches.
    if (m_Moves % 1000 == 0) m_Factory->Compact();
  }

private:
  std::unique_ptr<KIVDUXBSPObjectFactory> m_Factory;
  KIVDUXBSPSweepGeneratorManager m_Manager;
  KIVDUXScopedRef<KIVDUXBSPTree> m_Stock;
  KIVDUXTestHostTool* m_Tool = nullptr;
  KIVDUXTrajectory3X* m_Path = nullptr;
  KIVVORNBSPNTrajSweeper m_Sweeper;
  const std::vector<KIVDUXBSPPlane*> m_NoPriorityPlanes;
  int m_Moves = 0;
  int m_Failures = 0;
};

MillingResult Mill(int moves, bool upkeep) {
  MillingResult out;
  MillingStock stock;
  KIVDUXPerfo spy;
  out.buckets.resize(static_cast<size_t>((moves + 99) / 100));
  const auto whole = std::chrono::steady_clock::now();
  for (int move = 0; move < moves; ++move) {
    Bucket& bucket = out.buckets[static_cast<size_t>(move / 100)];
    stock.PlayMove(upkeep, bucket, out.visuMismatches, s_PrintBuckets ? &spy : nullptr);
    if ((move + 1) % 100 == 0 || move + 1 == moves) {
      bucket.nodes = stock.Tree().GetNbNodes();
      bucket.residentMB = ResidentMegabytes();
    }
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - whole).count();
  out.failures = stock.Failures();
  if (s_PrintBuckets) std::printf("%s\n", spy.Dump().c_str());
  if (stock.Tree().ComputeAllRegionOfTree() != KIVDUXNoError ||
      KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(stock.Tree(), out.volume) != KIVDUXNoError)
    ++out.failures;
  if (upkeep) {
    KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(stock.Tree(), out.visuArea);
    out.visuVolume = DisplayVolume(stock.Tree());
  }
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

// One large convex operand (a prism of 4,096 or 16,384 faces) subtracted from or added to
// the stock carved by the first 230 moves, display upkeep on, on 1 to all threads (0).
void LargeOperand(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const bool unite = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  std::unique_ptr<oneapi::tbb::global_control> limit;
  if (threads > 0)
    limit = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, threads);
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  double volume = 0;
  int failures = 0;
  KIVDUXPerfo spy;
  for (auto _ : state) {
    MillingStock stock;
    Bucket bucket;
    int mismatches = 0;
    for (int move = 0; move < 230; ++move) stock.PlayMove(true, bucket, mismatches);
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> prism = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        KIVDUXBenchPrism(stock.Factory(), faces - 2, 50, 50, 30, unite ? 22.0 : 20.0, unite ? 38.0 : 35.0, 0.1));
    const auto start = std::chrono::steady_clock::now();
    {
      KIVDUXBSPBooleanOperator boolean;
      boolean.SetObjectFactory(stock.Factory());
      if (s_PrintBuckets) boolean.SetPerfoSpy(&spy);
      boolean.DisableOBBInclusionTest();
      boolean.SetFirstOperand(&stock.Tree(), nullptr, nullptr);
      KIVDUXErrorTypes err = boolean.SetSecondOperand(prism.Get(), nullptr, true, nullptr);
      if (err == KIVDUXNoError) err = unite ? boolean.RunUnion(true, nullptr) : boolean.RunSubstract(true, nullptr);
      if (err != KIVDUXNoError) ++failures;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    failures += stock.Failures();
    if (stock.Tree().ComputeAllRegionOfTree() != KIVDUXNoError ||
        KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(stock.Tree(), volume) != KIVDUXNoError)
      ++failures;
  }
  KIVPYXOutput::GetOut().SetSink(nullptr);
  state.counters["volume"] = volume;
  state.counters["failures"] = failures;
  std::printf("faces %d %s threads %d: volume %.15g\n", faces, unite ? "union" : "difference", threads, volume);
  if (s_PrintBuckets) std::printf("%s\n", spy.Dump().c_str());
}

// The stock the users' box gives: 100 x 100 x 30 of matter on the scenario.
std::unique_ptr<KIVVORNStock> BoxStock(KIVDUXTestHostScenario* scenario, int& failures) {
  return KIVDUXBenchBoxStock(scenario, KIVMathBox(0, 0, 0, 100, 100, 30), &failures);
}

// The same zig-zag played through the stock itself (scenario, sweeper, factory compaction
// and all), 1,000 moves per request: the resident memory after each thousand moves, which
// must stay flat once the stock's shape has stopped changing.
void StockMemory(benchmark::State& state) {
  const int moves = static_cast<int>(state.range(0));
  std::ostringstream text;
  text << "box -10 -10 -10 110 110 40\ntool flat 5 40\ntrajectory 1 type 2.5axes axis 0 0 1\n";
  std::vector<KIVMathPoint> lap;
  {
    KIVDUXTrajectory3X* path = ZigZagThereAndBack();
    for (int k = 0; k <= path->GetNbIntervals(); ++k) {
      KIVMathPoint p;
      path->GetPoint(k, p, nullptr);
      lap.push_back(p);
    }
    path->Release();
  }
  const int lapMoves = static_cast<int>(lap.size()) - 1;
  for (int k = 0; k <= moves; ++k) {
    // The lap ends where it starts.
    const KIVMathPoint& p = lap[static_cast<size_t>(k % lapMoves)];
    text << "point " << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  text << "end\n";
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "milling", ".", scenario, message);
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  std::vector<double> resident;
  int failures = scenario ? 0 : 1;
  for (auto _ : state) {
    if (!scenario) break;
    resident.clear();
    std::unique_ptr<KIVVORNStock> stock = BoxStock(scenario, failures);
    for (int done = 0; done < moves;) {
      done = std::min(moves, done + 1000);
      KIVDUXTestHostMoveToolSettings request(done);
      if (stock->MoveTool(&request) != KIVDUXNoError) ++failures;
      resident.push_back(ResidentMegabytes());
    }
  }
  KIVPYXOutput::GetOut().SetSink(nullptr);
  if (scenario) scenario->Release();
  state.counters["failures"] = failures;
  if (resident.size() >= 2) {
    state.counters["rss_MB"] = resident.back();
    state.counters["rss_KB_per_move"] =
        1024.0 * (resident.back() - resident.front()) / (1000.0 * static_cast<double>(resident.size() - 1));
  }
  std::printf("stock, %d moves: resident MB per 1000 moves:", moves);
  for (double mb : resident) std::printf(" %.1f", mb);
  std::printf("\n");
}

// A 3-axis zig-zag with ramps through the stock itself, with a ball-end mill (radius 3) or
// a V-bit (a 90-degree cone to radius 4, then a shank): rows of 8 mm moves 4 mm apart,
// each row ramping between z = 27 and z = 23 and the next one back; from point 231 on the
// path goes over itself again, where every boolean changes nothing. Each move sweeps many
// more faces than a flat end mill's, so the boolean on them is what costs. The whole path
// is one request; ms per move, the final volume and the failed steps are reported.
// `--milling_export=PREFIX` writes the stock, closed, to PREFIX_<tool>.obj for comparing runs.
std::string s_ExportPrefix;

std::string RampedZigZagText(const char* tool, int moves) {
  std::ostringstream text;
  text.precision(17);
  text << "box -10 -10 -10 110 110 40\n" << tool << "\ntrajectory 1\n";
  for (int k = 0; k <= moves; ++k) {
    const int row = (k / 11) % 21, column = k % 11;
    const double x = row % 2 == 0 ? 10 + 8 * column : 90 - 8 * column;
    const double y = 10 + 4 * row;
    const double ramp = column / 10.0;
    const double z = row % 2 == 0 ? 27 - 4 * ramp : 23 + 4 * ramp;
    text << "point " << x << ' ' << y << ' ' << z << '\n';
  }
  text << "end\n";
  return text.str();
}

void BallAndVBit(benchmark::State& state) {
  const bool vbit = state.range(0) != 0;
  const int moves = static_cast<int>(state.range(1));
  const bool oneThread = state.range(2) != 0;
  std::unique_ptr<oneapi::tbb::global_control> threads;
  if (oneThread)
    threads = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
  const char* name = vbit ? "vbit" : "ball";
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  const char* tool = vbit ? "tool profile 0 0 line 4 4 line 4 40 line 0 40" : "tool ball 3 40";
  KIVDUXTestHostScenarioReader::ReadText(RampedZigZagText(tool, moves), name, ".", scenario, message);
  NullSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  int failures = scenario ? 0 : 1;
  double seconds = 0, volume = 0;
  for (auto _ : state) {
    if (!scenario) break;
    std::unique_ptr<KIVVORNStock> stock = BoxStock(scenario, failures);
    KIVDUXTestHostMoveToolSettings request(moves);
    const auto start = std::chrono::steady_clock::now();
    if (stock->MoveTool(&request) != KIVDUXNoError) ++failures;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KIVVORNMassProperties properties;
    if (stock->ComputeMassProperties(properties) != KIVDUXNoError) ++failures;
    volume = properties.m_Volume;
    if (!s_ExportPrefix.empty()) {
      KIVPolyMeshImpl* mesh = KIVPolyMeshImpl::New(1, 0, 0);
      KIVVORNExportAsMeshRequest exportRequest;
      exportRequest.Mesh = mesh;
      exportRequest.CloseVisu = true;
      const std::string path = s_ExportPrefix + "_" + name + ".obj";
      if (stock->ExportAsMesh(exportRequest) != KIVDUXNoError ||
          KIVPolyMeshFile::Write(path, mesh, KIVPolyMeshFile::Unknown, message) < 0)
        ++failures;
      mesh->Release();
    }
  }
  KIVPYXOutput::GetOut().SetSink(nullptr);
  if (scenario) scenario->Release();
  state.counters["ms_per_move"] = 1e3 * seconds / moves;
  state.counters["volume"] = volume;
  state.counters["failures"] = failures;
  std::printf("%s, %d moves, one_thread %d: %.2f ms per move, volume %.17g, failures %d\n", name, moves,
              oneThread ? 1 : 0, 1e3 * seconds / moves, volume, failures);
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
    else if (std::strncmp(argv[i], "--milling_export=", 17) == 0)
      s_ExportPrefix = argv[i] + 17;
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
  benchmark::RegisterBenchmark("LargeOperand", LargeOperand)
      ->ArgsProduct({{4096, 16384}, {0, 1}, {1, 2, 4, 8, 0}})
      ->ArgNames({"faces", "union", "threads"})
      ->Iterations(2)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  std::vector<int64_t> stockMoves{2000};
  if (longRuns) stockMoves.push_back(10000);
  if (extraMoves > 0) stockMoves.push_back(extraMoves);
  benchmark::RegisterBenchmark("StockMemory", StockMemory)
      ->ArgsProduct({stockMoves})
      ->ArgNames({"moves"})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  std::vector<int64_t> rampedMoves{40};
  if (longRuns) rampedMoves.push_back(460);
  benchmark::RegisterBenchmark("BallAndVBit", BallAndVBit)
      ->ArgsProduct({{0, 1}, rampedMoves, {1, 0}})
      ->ArgNames({"vbit", "moves", "one_thread"})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
