#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXTestHostDepositionListener.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

const KIVMathBox kStockBox(0, 0, 0, 20, 10, 10);

// Reads the attributes of the polygons shown while they are handed over.
class AttributeRecorder : public KIVDUXBSPVisuCallback {
public:
  void OnPolygonToShow(KIVDUXBSPPolygon* polygon) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Shown.push_back(polygon->GetAttribute());
  }
  std::vector<KIVDUXBSPExtraAttribute> Shown() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Shown;
  }

private:
  mutable std::mutex m_Mutex;
  std::vector<KIVDUXBSPExtraAttribute> m_Shown;
};

KIVDUXTestStockHostRef<KIVDUXTestHostScenario> ReadScenario(const std::string& text) {
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  EXPECT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "machine", ".", scenario, message), 0) << message;
  return KIVDUXTestStockHostRef<KIVDUXTestHostScenario>(scenario);
}

// A milling pass, the machine's nozzle running beside the slot, in the stock's matter.
KIVDUXTestStockHostRef<KIVDUXTestHostScenario> MachineScenario() {
  return ReadScenario(
      "box -10 -10 -10 30 20 20\n"
      "tool flat 2 40\n"
      "nozzle box -1 -1 0 1 1 3 flat 1 3\n"
      "trajectory 1 type 2.5axes axis 0 0 1\n"
      "point -5 5 7\npoint 25 5 7\n"
      "machine 1 type 2.5axes axis 0 0 1\n"
      "point 5 1.5 8\npoint 15 1.5 8\n"
      "end\n");
}

double MillingOnly() {
  auto scenario = KIVDUXTestStockScenario(KIVMathBox(-10, -10, -10, 30, 20, 20), 2.0, {{{{-5, 5, 7}, {25, 5, 7}}}});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
  return KIVDUXTestStockMeasureStock(*stock).volume;
}

// The nozzle's meeting with the stock goes to the listener and the display in red, the
// stock itself only milled; the debug dumps appear only where a folder is named.
TEST(KIVVORNBSPStockImpl, MachineModeReportsWithoutChangingTheStock) {
  const double milled = MillingOnly();
  for (bool dumps : {false, true}) {
    SCOPED_TRACE(dumps);
    const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
    if (dumps) {
      KIVDUXTestEnvironment::Set("QIX_WEP_OUT", folder.c_str());
      // A separator that would climb out of the folder is not followed.
      KIVDUXTestEnvironment::Set("QIX_WEP_SLASH", "/../");
    } else {
      KIVDUXTestEnvironment::Set("QIX_WEP_OUT", folder.c_str());
      KIVDUXTestEnvironment::Unset("QIX_WEP_SLASH");
    }
    auto scenario = MachineScenario();
    ASSERT_TRUE(scenario);
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
    ASSERT_TRUE(stock);
    AttributeRecorder display;
    stock->SetVisuCallback(&display);
    KIVDUXTestHostDepositionListener listener;
    KIVDUXTestHostMoveToolSettings request(1);
    request.m_MachineMode = 1;
    request.m_DepositionListener = &listener;
    ASSERT_EQ(stock->MoveTool(&request), 0);
    KIVDUXTestEnvironment::Clear();
    EXPECT_EQ(stock->GetLastMoveIndex(), 1);

    const auto entries = listener.GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record.m_MoveIndex, 0);
    EXPECT_EQ(entries[0].record.m_Reserved1, 1);
    EXPECT_EQ(entries[0].record.m_Reserved2, 1);
    EXPECT_FALSE(entries[0].record.m_ReservedFlag);
    EXPECT_GT(entries[0].nbPolygons, 0);
    int red = 0;
    for (const KIVDUXBSPExtraAttribute& a : display.Shown())
      if (a.r == 255 && a.g == 50 && a.b == 50 && a.a == 255) {
        ++red;
        EXPECT_EQ(a.id, ~1);
      }
    EXPECT_EQ(red, entries[0].nbPolygons);

    const bool hasDumps = std::filesystem::exists(folder + "/resultatFiltrageDispatcher_0.obj") &&
                          std::filesystem::exists(folder + "/OBBsweepbuse_0.obj");
    EXPECT_EQ(hasDumps, dumps);
    EXPECT_EQ(static_cast<KIVVORNBSPStockImpl*>(stock.get())->GetDumpCounter(), dumps ? 1u : 0u);
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_NEAR(m.volume, milled, 1e-6);
    EXPECT_TRUE(m.meshClosed);
    stock->SetVisuCallback(nullptr);
  }
}

// A batch of several moves sweeps the nozzle once per move: what every one of them meets is
// reported, not only the first one's.
TEST(KIVVORNBSPStockImpl, MachineModeReportsEveryNozzleMove) {
  auto scenario = ReadScenario(
      "box -10 -10 -10 30 20 20\ntool flat 2 40\nnozzle box -1 -1 0 1 1 3 flat 1 3\n"
      "trajectory 1 type 2.5axes axis 0 0 1\npoint -5 5 7\npoint 10 5 7\npoint 25 5 7\n"
      "machine 1 type 2.5axes axis 0 0 1\npoint 3 1.5 8\npoint 9 1.5 8\npoint 15 1.5 8\nend\n");
  ASSERT_TRUE(scenario);
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  ASSERT_TRUE(stock);
  KIVDUXTestHostDepositionListener listener;
  KIVDUXTestHostMoveToolSettings request(2);
  request.m_DepositionListener = &listener;
  ASSERT_EQ(stock->MoveTool(&request), 0);
  EXPECT_EQ(stock->GetLastMoveIndex(), 2);
  const auto entries = listener.GetEntries();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_NE(entries[0].record.m_Polyhedron, nullptr);
  // The nozzle (1 wide) meets the stock from x = 2 to x = 16, across both moves.
  const KIVMathBox met = entries[0].record.m_Polyhedron->GetOBB().GetBox();
  EXPECT_LT(met.GetLow().x, 2.5);
  EXPECT_GT(met.GetHigh().x, 15.5);
}

// In machine mode a trajectory without a machine path is refused; the stock stays usable.
TEST(KIVVORNBSPStockImpl, MachineModeNeedsAMachinePath) {
  auto scenario = KIVDUXTestStockScenario(KIVMathBox(-10, -10, -10, 30, 20, 20), 2.0, {{{{-5, 5, 7}, {25, 5, 7}}}});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  KIVDUXTestHostMoveToolSettings request(1);
  request.m_MachineMode = 1;
  EXPECT_EQ(stock->MoveTool(&request), 1);
  EXPECT_EQ(stock->GetLastMoveIndex(), 0);
  EXPECT_NEAR(KIVDUXTestStockMeasureStock(*stock).volume, 2000.0, 1e-9);
  ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
  EXPECT_NEAR(KIVDUXTestStockMeasureStock(*stock).volume, MillingOnly(), 1e-6);
}

// The dispatcher road closes with a boolean without pieces and a full display
// recomputation: the same stock, still watertight; without the recomputation too.
TEST(KIVVORNBSPStockImpl, DispatcherRoad) {
  const double milled = MillingOnly();
  for (bool noVisu : {false, true}) {
    SCOPED_TRACE(noVisu);
    KIVDUXTestEnvironment::Set("DUX_ENABLE_DISPATCHER", "");
    if (noVisu) KIVDUXTestEnvironment::Set("DUX_BSP_NOVISU_AFTER_DISPATCHER", "");
    auto scenario = KIVDUXTestStockScenario(KIVMathBox(-10, -10, -10, 30, 20, 20), 2.0, {{{{-5, 5, 7}, {25, 5, 7}}}});
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
    ASSERT_TRUE(stock);
    EXPECT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
    KIVDUXTestEnvironment::Clear();
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_NEAR(m.volume, milled, 1e-6);
    EXPECT_TRUE(m.meshClosed);
    EXPECT_NEAR(m.meshVolume, milled, 1e-6);
  }
}

}  // namespace
