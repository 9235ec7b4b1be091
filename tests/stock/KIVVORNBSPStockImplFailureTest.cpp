#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXTestBooleanOracle.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVGetEnv.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// A failure anywhere below a move request reaches its caller, and the stock stays exactly
// as the last request that succeeded left it: tree, display and move index.
namespace {

const KIVMathBox kStockBox(0, 0, 0, 100, 60, 20);

// A stock whose batch update fails at a chosen call, after the boolean has changed the
// tree: what a boolean failing part-way leaves.
class FailingUpdateStock : public KIVVORNBSPStockImpl {
public:
  int failAtCall = -1;
  int calls = 0;

protected:
  KIVDUXErrorTypes ApplyBatchSweeps(int mode, const std::vector<KIVDUXSweepElementaryStructure>& sweeps) override {
    const KIVDUXErrorTypes err = KIVVORNBSPStockImpl::ApplyBatchSweeps(mode, sweeps);
    if (err != KIVDUXNoError) return err;
    return ++calls == failAtCall ? KIVDUXMisclassifiedPolygon : KIVDUXNoError;
  }
};

// What the host shows, from the display notifications alone: each polygon added and not
// removed since (held, so that its address is not taken by another one meanwhile).
class DisplayTracker : public KIVDUXBSPVisuCallback {
public:
  ~DisplayTracker() override {
    for (auto& entry : m_Counts) entry.first->Release();
  }
  void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) override {
    for (KIVDUXBSPPolygon* polygon : polygons) Count(polygon, 1);
  }
  void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>& polygons) override {
    for (KIVDUXBSPPolygon* polygon : polygons) Count(polygon, -1);
  }
  void OnPolygonRemoved(KIVDUXBSPPolygon* polygon) override { Count(polygon, -1); }
  std::vector<KIVDUXBSPPolygon*> Shown() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<KIVDUXBSPPolygon*> shown;
    for (const auto& entry : m_Counts)
      if (entry.second > 0) shown.push_back(entry.first);
    return shown;
  }

private:
  void Count(KIVDUXBSPPolygon* polygon, int step) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Counts.find(polygon);
    if (found == m_Counts.end()) {
      polygon->AddRef();
      found = m_Counts.emplace(polygon, 0).first;
    }
    found->second += step;
  }
  mutable std::mutex m_Mutex;
  std::map<KIVDUXBSPPolygon*, int> m_Counts;
};

// The polygons of the stock's display, by address.
std::vector<KIVDUXBSPPolygon*> DisplayOf(const KIVVORNBSPStockImpl& stock) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  EXPECT_EQ(stock.GetTree()->CollectVisuPolygon(displays, nullptr), 0);
  std::vector<KIVDUXBSPPolygon*> polygons;
  for (const KIVDUXBSPPolyhedron* display : displays)
    for (int k = 0; display && k < display->GetNbPolygons(); ++k) polygons.push_back(display->GetPolygon(k));
  std::sort(polygons.begin(), polygons.end());
  polygons.erase(std::unique(polygons.begin(), polygons.end()), polygons.end());
  return polygons;
}

KIVDUXTestStockHostRef<KIVDUXTestHostScenario> Scenario(const std::string& secondPath) {
  // Path 1 (moves 0 and 1) always plays; the second path is the one that fails.
  const std::string text = "box -10 -10 -10 110 70 50\ntool flat 3 40\ntool flat 2 40\n"
                           "trajectory 1 type 2.5axes axis 0 0 1\npoint 10 30 15\npoint 50 30 15\npoint 90 30 15\nend\n" +
                           secondPath;
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  EXPECT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "failures", ".", scenario, message), 0) << message;
  return KIVDUXTestStockHostRef<KIVDUXTestHostScenario>(scenario);
}

struct State {
  int index = -1;
  double volume = -1.0;
  int nbTriangles = -1;
};

State Observe(KIVVORNStock& stock, bool closed = true) {
  const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(stock);
  EXPECT_EQ(m.massCode, 0);
  EXPECT_EQ(m.exportCode, 0);
  if (closed) {
    EXPECT_TRUE(m.meshClosed);
  }
  return {stock.GetLastMoveIndex(), m.volume, m.nbTriangles};
}

TEST(KIVVORNBSPStockImpl, FailuresReachTheCallerAndLeaveTheStock) {
  const std::string nextPath = "trajectory 1 type 2.5axes axis 0 0 1\npoint 10 10 15\npoint 90 10 15\nend\n";
  const struct {
    const char* layer;
    std::string secondPath;
    int meridians;        // of the request
    int failAtCall;       // of the batch update, -1: never
    int interruptAfter;   // interruption checks answered "go on", -1: never stop
    int code;
    bool unchanged;       // the request failed: the stock is as before it
    // A switch of the stock: spatial subtrees rebuilt after every boolean that reaches
    // them, or the dispatcher road (no partition of an empty stock, a closing step).
    const char* environment = nullptr;
  } cases[] = {
      // The second tool is discretised with the request's 2 meridians, which no sweep closes.
      {"move refused by the generator (2 meridians)", "trajectory 2 type 2.5axes axis 0 0 1\npoint 10 10 15\npoint 90 10 15\nend\n",
       2, -1, -1, 28, true},
      // No second path in the text: one with a tool whose profile leaves the axis is added.
      {"tool refused by the sweeper (profile off the axis)", "", 16, -1, -1, 40, true},
      {"6-axis path after a path with the same tool", "trajectory 1 type 6axes\npoint 10 10 15\npoint 90 10 15\nend\n",
       16, -1, -1, 1, true},
      {"boolean failing after it changed the tree", nextPath, 16, 2, -1, 8, true},
      {"boolean failing, spatial subtrees rebuilt", nextPath, 16, 2, -1, 8, true, "VORN_ENABLE_REBUILD_SPATIAL_SUBTREE"},
      {"boolean failing on the dispatcher road", nextPath, 16, 2, -1, 8, true, "DUX_ENABLE_DISPATCHER"},
      {"interruption by the host between two batches",
       "trajectory 1 type 2.5axes axis 0 0 1\npoint 10 10 15\npoint 30 20 15\npoint 50 10 15\npoint 70 20 15\nend\n", 16,
       -1, 2, 0, false},
  };
  std::printf("%-50s %5s %14s %14s %6s %6s\n", "layer", "code", "volume before", "volume after", "index", "after");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    auto scenario = Scenario(c.secondPath);
    ASSERT_TRUE(scenario);
    if (c.secondPath.empty()) {
      KIVDUXAnalyticalTool* profile = KIVDUXTestSweepProfileTool({{0.01, 0}, {3, 0}, {3, 40}, {0, 40}});
      KIVDUXScopedRef<KIVDUXTestHostTool> offAxis =
          KIVDUXScopedRef<KIVDUXTestHostTool>::Adopt(new KIVDUXTestHostTool(profile));
      profile->Release();
      KIVDUXTestHostPath path;
      path.m_Points = {{10, 10, 15}, {90, 10, 15}};
      path.m_Type = KIVVORNTrajectory::Move25Axes;
      ASSERT_GE(scenario->AddTrajectory(path, offAxis.Get()), 0);
    }
    DisplayTracker display;
    if (c.environment) KIVDUXTestEnvironment::Set(c.environment, "1");
    FailingUpdateStock stock;
    KIVDUXTestEnvironment::Clear();
    KIVVORNStockInitData init;
    init.m_VisuCallback = &display;
    init.m_Scenario = scenario.get();
    init.m_StockBox = KIVMathOBB(kStockBox);
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 1;
    ASSERT_EQ(stock.InitializeStock(&init), 0);
    // A first request plays move 0; the second asks for everything else.
    KIVDUXTestHostMoveToolSettings first(1);
    first.m_NbMeridians = c.meridians < 3 ? 16 : c.meridians;
    ASSERT_EQ(stock.MoveTool(&first), 0);
    // The first export closes the display polygons once for all; the stock is compared
    // with itself as it measures from then on.
    Observe(stock);
    const State before = Observe(stock);
    ASSERT_EQ(before.index, 1);
    const std::vector<KIVDUXBSPPolygon*> shownBefore = DisplayOf(stock);
    const uint32_t nodesBefore = stock.GetTree()->GetNbNodes();
    // (A rebuild of spatial subtrees tells the host nothing: not this test's matter.)
    const bool listened = !c.environment || std::string(c.environment) == "DUX_ENABLE_DISPATCHER";
    if (listened) {
      EXPECT_EQ(display.Shown(), shownBefore);
    }

    stock.failAtCall = c.failAtCall;
    stock.calls = 0;
    KIVDUXTestHostMoveToolSettings request(1000);
    request.m_NbMeridians = c.meridians;
    request.InterruptAfterChecks(c.interruptAfter);
    const int code = stock.MoveTool(&request);
    EXPECT_EQ(code, c.code);
    // (Moves played after an export may leave the next export open: not this test's matter.)
    const State after = Observe(stock, c.unchanged);
    std::printf("%-50s %5d %14.6f %14.6f %6d %6d\n", c.layer, code, before.volume, after.volume, before.index,
                after.index);
    // The host is told of every display change, those undone included.
    if (listened) {
      EXPECT_EQ(display.Shown(), DisplayOf(stock));
    }
    if (c.unchanged) {
      EXPECT_EQ(DisplayOf(stock), shownBefore);
      EXPECT_EQ(stock.GetTree()->GetNbNodes(), nodesBefore);
      EXPECT_EQ(after.index, before.index);
      EXPECT_EQ(after.volume, before.volume);
      EXPECT_EQ(after.nbTriangles, before.nbTriangles);
    } else {
      // Stopped between two batches of the second path: path 1's last move and the first
      // move of the second path are played, nothing after.
      EXPECT_EQ(after.index, 3);
      EXPECT_LT(after.volume, before.volume);
    }
  }
}

// Random paths through many cells of the partition, milling and deposition, a boolean
// failing at a random batch of the second request: the stock is again exactly what the
// first request made.
TEST(KIVVORNBSPStockImpl, RollbackOfRandomRequestsIsExact) {
  std::mt19937 random(1717);
  std::uniform_real_distribution<double> x(5, 95), y(5, 55), z(12, 18);
  for (int round = 0; round < 4; ++round) {
    const bool deposition = round % 2 == 1;
    SCOPED_TRACE(round);
    std::ostringstream path;
    path.precision(17);
    path << "trajectory 1 type " << (round < 2 ? "2.5axes" : "3axes") << (deposition ? " mode deposition" : "")
         << " axis 0 0 1\n";
    const double height = round < 2 ? z(random) : 0.0;
    for (int k = 0; k < 7; ++k) path << "point " << x(random) << ' ' << y(random) << ' ' << (round < 2 ? height : z(random)) << '\n';
    path << "end\n";
    auto scenario = Scenario(path.str());
    ASSERT_TRUE(scenario);
    FailingUpdateStock stock;
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    init.m_StockBox = KIVMathOBB(kStockBox);
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 1;
    ASSERT_EQ(stock.InitializeStock(&init), 0);
    const int first = 2 + std::uniform_int_distribution<int>(0, 3)(random);
    ASSERT_EQ(KIVDUXTestStockPlay(stock, first), 0);
    Observe(stock);
    const State before = Observe(stock);
    const std::vector<KIVDUXBSPPolygon*> shownBefore = DisplayOf(stock);
    const uint32_t nodesBefore = stock.GetTree()->GetNbNodes();
    stock.failAtCall = 1 + std::uniform_int_distribution<int>(0, 7 - first)(random);
    stock.calls = 0;
    EXPECT_EQ(KIVDUXTestStockPlay(stock, 1000), KIVDUXMisclassifiedPolygon);
    const State after = Observe(stock);
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.nbTriangles, before.nbTriangles);
    EXPECT_EQ(DisplayOf(stock), shownBefore);
    EXPECT_EQ(stock.GetTree()->GetNbNodes(), nodesBefore);
  }
}

// A first initialisation that fails leaves no stock: every later request is refused with
// its code, none plays or measures a half-built tree; a good initialisation then works.
TEST(KIVVORNBSPStockImpl, FailedFirstInitialisationRefusesLaterRequests) {
  auto scenario = Scenario("");
  ASSERT_TRUE(scenario);
  KIVDUXTestStockHostRef<KIVIPolyMesh> open(
      KIVDUXTestHostMeshes::MakeVoxelSurface(2, 2, 1, [](int i, int j, int) { return i == 0 || j == 0; }));
  ASSERT_GE(open->RemoveTriangle(0, true), 0);
  ASSERT_GE(scenario->AddSolid(open.get(), 1, 1, 1, 255), 0);
  KIVDUXTestStockRef stock(KIVCreateBSPStock());
  KIVVORNStockInitData bad;
  bad.m_Scenario = scenario.get();
  bad.m_SolidIndex = 0;
  EXPECT_EQ(stock->InitializeStock(&bad), 49);
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 2), 1);
  EXPECT_EQ(stock->GetLastMoveIndex(), 0);
  KIVVORNMassProperties properties;
  EXPECT_EQ(stock->ComputeMassProperties(properties), 1);
  KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest request;
  request.Mesh = mesh.get();
  EXPECT_EQ(stock->ExportAsMesh(request), 1);

  KIVVORNStockInitData good;
  good.m_Scenario = scenario.get();
  good.m_StockBox = KIVMathOBB(kStockBox);
  good.m_StockIsBox = 1;
  good.m_BoxHasMatter = 1;
  ASSERT_EQ(stock->InitializeStock(&good), 0);
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 2), 0);
  EXPECT_EQ(stock->GetLastMoveIndex(), 2);
  EXPECT_LT(KIVDUXTestStockMeasureStock(*stock).volume, kStockBox.GetVolume());
}

}  // namespace

// Sweeps whose vertices leave out cells their bodies cross: one long move over the whole
// stock, a tool wider than the partition's cells, a long descending diagonal, a deposit
// along the stock, and the failure at a later batch of a request of such moves. The
// request fails after its booleans changed the tree: the tree is again node for node what
// it was, its display the same polygons, the host told so.
TEST(KIVVORNBSPStockImpl, RollbackRestoresEveryCellALongSweepCrosses) {
  const struct {
    const char* name;
    const char* path;  // played after a first request of one move
    int failAtCall;
  } cases[] = {
      {"one move over the whole stock", "trajectory 1 type 2.5axes axis 0 0 1\npoint -5 30 15\npoint 105 30 15\nend\n", 1},
      {"tool wider than the cells", "trajectory 2 type 2.5axes axis 0 0 1\npoint 20 30 12\npoint 80 30 12\nend\n", 1},
      {"long descending diagonal", "trajectory 1 type 3axes axis 0 0 1\npoint -5 -5 25\npoint 105 65 8\nend\n", 1},
      {"deposit along the stock",
       "trajectory 1 type 2.5axes mode deposition axis 0 0 1\npoint 3 3 21\npoint 97 57 21\nend\n", 1},
      {"deposit of a wide tool", "trajectory 2 type 3axes mode deposition axis 0 0 1\npoint 10 30 18\npoint 90 30 22\nend\n",
       1},
      {"third long move fails",
       "trajectory 1 type 3axes axis 0 0 1\npoint -5 5 14\npoint 105 55 14\npoint -5 55 10\npoint 105 5 16\nend\n", 3},
      {"wide tool, second move fails",
       "trajectory 2 type 3axes axis 0 0 1\npoint 0 0 15\npoint 100 60 15\npoint 0 60 10\nend\n", 2},
  };
  for (const auto& c : cases) {
#ifdef DUX_TEST_SANITIZED
    // Ten times slower there: the stock's default road alone.
    for (const char* environment : {static_cast<const char*>(nullptr)}) {
#else
    for (const char* environment : {static_cast<const char*>(nullptr), "VORN_ENABLE_REBUILD_SPATIAL_SUBTREE"}) {
#endif
      SCOPED_TRACE(std::string(c.name) + (environment ? ", spatial subtrees rebuilt" : ""));
      const std::string text = std::string("box -10 -10 -10 110 70 50\ntool flat 3 40\ntool flat 28 40\n") +
                               "trajectory 1 type 2.5axes axis 0 0 1\npoint 50 10 17\npoint 50 50 17\nend\n" + c.path;
      KIVDUXTestHostScenario* raw = nullptr;
      std::string message;
      ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "rollback", ".", raw, message), 0) << message;
      KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
      DisplayTracker display;
      if (environment) KIVDUXTestEnvironment::Set(environment, "1");
      FailingUpdateStock stock;
      KIVDUXTestEnvironment::Clear();
      KIVVORNStockInitData init;
      init.m_VisuCallback = &display;
      init.m_Scenario = scenario.get();
      init.m_StockBox = KIVMathOBB(kStockBox);
      init.m_StockIsBox = 1;
      init.m_BoxHasMatter = 1;
      ASSERT_EQ(stock.InitializeStock(&init), 0);
      KIVDUXTestHostMoveToolSettings first(1);
      ASSERT_EQ(stock.MoveTool(&first), 0);
      Observe(stock);
      const State before = Observe(stock);
      const std::vector<KIVDUXBSPPolygon*> shownBefore = DisplayOf(stock);
      const std::string treeBefore = KIVDUXTestOracleSignature(*stock.GetTree());

      // The same request left to succeed changes the stock: the sweeps do reach it.
      {
        FailingUpdateStock twin;
        KIVVORNStockInitData twinInit = init;
        twinInit.m_VisuCallback = nullptr;
        ASSERT_EQ(twin.InitializeStock(&twinInit), 0);
        KIVDUXTestHostMoveToolSettings one(1), all(1000);
        ASSERT_EQ(twin.MoveTool(&one), 0);
        ASSERT_EQ(twin.MoveTool(&all), 0);
        EXPECT_NE(KIVDUXTestStockMeasureStock(twin).volume, before.volume);
      }

      stock.failAtCall = c.failAtCall;
      stock.calls = 0;
      KIVDUXTestHostMoveToolSettings request(1000);
      EXPECT_EQ(stock.MoveTool(&request), KIVDUXMisclassifiedPolygon);
      EXPECT_EQ(stock.calls, c.failAtCall);
      EXPECT_TRUE(KIVDUXTestOracleSignature(*stock.GetTree()) == treeBefore);
      EXPECT_EQ(DisplayOf(stock), shownBefore);
      if (!environment) {
        EXPECT_EQ(display.Shown(), shownBefore);
      }
      const State after = Observe(stock);
      EXPECT_EQ(after.index, before.index);
      EXPECT_EQ(after.volume, before.volume);
      EXPECT_EQ(after.nbTriangles, before.nbTriangles);
    }
  }
}

// A zig-zag of milling and deposition with a failed request in between gives node for
// node the same tree on the serial and on the parallel road.
TEST(KIVVORNBSPStockImpl, SerialAndParallelRoadsPlayAndRollBackAlike) {
  std::ostringstream text;
  text << "box -10 -10 -10 110 70 50\ntool flat 3 40\ntool flat 9 40\n"
          "trajectory 1 type 3axes axis 0 0 1\n";
  for (int k = 0; k < 8; ++k) text << "point " << (k % 2 ? 95 : 5) << ' ' << 5 + 7 * k << ' ' << 14 + k % 3 << '\n';
  text << "end\ntrajectory 2 type 2.5axes mode deposition axis 0 0 1\npoint 10 10 19\npoint 90 50 19\npoint 10 50 19\nend\n";
  std::string signatures[2];
  double volumes[2];
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road ? "serial" : "parallel");
    KIVDUXTestConvSerialSwitch serial(road == 1);
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text.str(), "roads", ".", raw, message), 0) << message;
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    FailingUpdateStock stock;
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    init.m_StockBox = KIVMathOBB(kStockBox);
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 1;
    ASSERT_EQ(stock.InitializeStock(&init), 0);
    ASSERT_EQ(KIVDUXTestStockPlay(stock, 4), 0);
    const std::string before = KIVDUXTestOracleSignature(*stock.GetTree());
    stock.failAtCall = 3;
    stock.calls = 0;
    EXPECT_EQ(KIVDUXTestStockPlay(stock, 1000), KIVDUXMisclassifiedPolygon);
    EXPECT_TRUE(KIVDUXTestOracleSignature(*stock.GetTree()) == before);
    stock.failAtCall = -1;
    ASSERT_EQ(KIVDUXTestStockPlay(stock, 1000), 0);
    signatures[road] = KIVDUXTestOracleSignature(*stock.GetTree());
    volumes[road] = Observe(stock).volume;
  }
  EXPECT_TRUE(signatures[0] == signatures[1]);
  EXPECT_EQ(volumes[0], volumes[1]);
}
