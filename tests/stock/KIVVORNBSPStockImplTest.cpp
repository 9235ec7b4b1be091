#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestStock.h"
#include "KIVGetEnv.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const KIVMathBox kGlobalBox(-10, -10, -10, 30, 20, 20);
const KIVMathBox kStockBox(0, 0, 0, 20, 10, 10);
constexpr double kRadius = 2.0;
constexpr int kMeridians = 16;  // the request's default fixed discretisation

// Volume the tool removes (or adds) along a horizontal pass at tip height z from a to b,
// limited to the stock box: the footprint's sweep times the height from the offset tip
// to the box top.
double SweptVolume(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathBox& box) {
  const double r = kRadius + KIVDUXTestStockProfileOffset;
  const double bottom = std::max(a.z - KIVDUXTestStockProfileOffset, box.GetLow().z);
  const double height = box.GetHigh().z - bottom;
  return KIVDUXTestStockSweptArea(r, kMeridians, a.x, a.y, b.x, b.y, box) * height;
}

void ExpectSoundMeasure(const KIVDUXTestStockMeasure& m, double volume) {
  EXPECT_EQ(m.massCode, 0);
  EXPECT_EQ(m.exportCode, 0);
  EXPECT_FALSE(m.flag);
  EXPECT_NEAR(m.volume, volume, 1e-6 * std::max(1.0, volume));
  if (volume > 0)
    EXPECT_TRUE(m.meshClosed);
  else
    EXPECT_EQ(m.nbTriangles, 0);
  EXPECT_NEAR(m.meshVolume, m.volume, 1e-6 * std::max(1.0, volume));
}

TEST(KIVVORNBSPStockImpl, InterfaceConstants) {
  KIVDUXTestStockRef stock(KIVCreateBSPStock());
  ASSERT_TRUE(stock);
  EXPECT_EQ(stock->GetImplementationKind(), 1);
  EXPECT_EQ(stock->UnsupportedOperation(), 2);
  EXPECT_EQ(stock->GetLastMoveIndex(), 0);
  // Nothing initialised yet: every request refuses, nothing crashes.
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 3), 1);
  KIVVORNMassProperties properties;
  EXPECT_EQ(stock->ComputeMassProperties(properties), 1);
  EXPECT_EQ(stock->InitializeStock(nullptr), 1);
  KIVVORNStockInitData empty;
  EXPECT_EQ(stock->InitializeStock(&empty), 1);
  // A scenario without a global box, or with an inverted one, is refused; the stock
  // answers every later request without harm.
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> bad(new KIVDUXTestHostScenario());
    if (inverted) bad->SetGlobalBox(KIVMathBox(0, 0, 0, 10, 10, -5));
    KIVVORNStockInitData init;
    init.m_Scenario = bad.get();
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 1;
    init.m_StockBox = KIVMathOBB(KIVMathBox(1, 1, 0, 2, 2, 1));
    EXPECT_NE(stock->InitializeStock(&init), 0);
  }
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 3), 1);
  EXPECT_EQ(KIVDUXTestStockMeasureStock(*stock).volume, 0.0);
}

// Box with matter, aligned-box mesh, a non-box mesh through the converter, and an empty box.
TEST(KIVVORNBSPStockImpl, InitialSolids) {
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {});
  ASSERT_TRUE(scenario);
  KIVDUXTestStockHostRef<KIVIPolyMesh> boxMesh(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {20, 10, 10}));
  ASSERT_GE(scenario->AddSolid(boxMesh.get(), 1, 2, 3, 255), 0);
  // An L of three unit cubes.
  KIVDUXTestStockHostRef<KIVIPolyMesh> lMesh(
      KIVDUXTestHostMeshes::MakeVoxelSurface(2, 2, 1, [](int i, int j, int) { return i == 0 || j == 0; }));
  ASSERT_GE(scenario->AddSolid(lMesh.get(), 9, 9, 9, 255), 0);

  struct Case {
    const char* name;
    uint8_t isBox, matter;
    uint32_t solid;
    double volume;
    KIVMathPoint centroid;
  };
  const Case cases[] = {{"box", 1, 1, 0, 2000.0, {10, 5, 5}},
                        {"aligned-box mesh", 0, 0, 0, 2000.0, {10, 5, 5}},
                        {"L mesh", 0, 0, 1, 3.0, {2.5 / 3, 2.5 / 3, 0.5}},
                        {"empty box", 1, 0, 0, 0.0, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXTestStockRef stock(KIVCreateBSPStock());
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    init.m_SolidIndex = c.solid;
    init.m_StockBox = KIVMathOBB(kStockBox);
    init.m_StockIsBox = c.isBox;
    init.m_BoxHasMatter = c.matter;
    ASSERT_EQ(stock->InitializeStock(&init), 0);
    auto* impl = static_cast<KIVVORNBSPStockImpl*>(stock.get());
    EXPECT_TRUE(impl->GetTree()->DoTreeContainSpatialNodes());
    // The tree's box is the global box inflated by 0.01.
    const KIVMathBox treeBox = impl->GetTree()->GetAABoundingBox();
    EXPECT_NEAR(treeBox.GetLow().x, -10.01, 1e-9);
    EXPECT_NEAR(treeBox.GetHigh().z, 20.01, 1e-9);
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    ExpectSoundMeasure(m, c.volume);
    if (c.volume > 0) {
      EXPECT_NEAR(m.centroid.x, c.centroid.x, 1e-9);
      EXPECT_NEAR(m.centroid.y, c.centroid.y, 1e-9);
      EXPECT_NEAR(m.centroid.z, c.centroid.z, 1e-9);
    } else {
      EXPECT_EQ(m.nbTriangles, 0);
    }
  }
}

TEST(KIVVORNBSPStockImpl, DispatcherFlagLeavesAnEmptyBoxUnpartitioned) {
  KIVDUXTestEnvironment::Set("DUX_ENABLE_DISPATCHER", "");
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, false);
  KIVDUXTestEnvironment::Clear();
  ASSERT_TRUE(stock);
  auto* impl = static_cast<KIVVORNBSPStockImpl*>(stock.get());
  EXPECT_TRUE(impl->IsDispatcherEnabled());
  EXPECT_FALSE(impl->GetTree()->DoTreeContainSpatialNodes());
  EXPECT_TRUE(impl->GetTree()->IsEmpty());
}

TEST(KIVVORNBSPStockImpl, RebuildStepFromTheEnvironment) {
  const struct {
    const char* value;
    int64_t step;
  } cases[] = {{"5", 5}, {"0", 0}, {"-3", 0}, {"x", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    KIVDUXTestEnvironment::Set("VORN_ENABLE_REBUILD_SPATIAL_SUBTREE", c.value);
    KIVVORNBSPStockImpl stock;
    EXPECT_EQ(stock.GetRebuildStep(), c.step);
    KIVDUXTestEnvironment::Clear();
  }
  KIVVORNBSPStockImpl stock;
  EXPECT_EQ(stock.GetRebuildStep(), 0);
}

// A refused scenario (no such solid, an open mesh) leaves the stock that was there,
// usable and unchanged.
TEST(KIVVORNBSPStockImpl, FailedInitialisationKeepsTheStock) {
  const KIVMathPoint a(-5, 5, 7), b(25, 5, 7);
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a, b}}});
  KIVDUXTestStockHostRef<KIVIPolyMesh> open(
      KIVDUXTestHostMeshes::MakeVoxelSurface(2, 2, 1, [](int i, int j, int) { return i == 0 || j == 0; }));
  ASSERT_GE(open->RemoveTriangle(0, true), 0);
  ASSERT_GE(scenario->AddSolid(open.get(), 1, 1, 1, 255), 0);
  const struct {
    uint32_t solid;
    int code;
  } cases[] = {{7, 1}, {0, 49}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.solid);
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
    ASSERT_TRUE(stock);
    KIVVORNStockInitData bad;
    bad.m_Scenario = scenario.get();
    bad.m_SolidIndex = c.solid;
    EXPECT_EQ(stock->InitializeStock(&bad), c.code);
    ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0);
    ASSERT_EQ(KIVDUXTestStockPlay(*stock, 100), 0);
    EXPECT_EQ(stock->GetLastMoveIndex(), 1);
    ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - SweptVolume(a, b, kStockBox));
    // A fresh stock refuses the same way and holds no matter.
    KIVDUXTestStockRef fresh(KIVCreateBSPStock());
    EXPECT_EQ(fresh->InitializeStock(&bad), c.code);
    EXPECT_NEAR(KIVDUXTestStockMeasureStock(*fresh).volume, 0.0, 1e-12);
  }
}

// A slot through the box, a closed pocket slot with both end caps inside, serial and parallel.
TEST(KIVVORNBSPStockImpl, MillingRemovesTheDiscretisedSweep) {
  const struct {
    const char* name;
    KIVMathPoint a, b;
  } passes[] = {{"through slot", {-5, 5, 7}, {25, 5, 7}}, {"pocket slot", {5, 5, 6}, {15, 5, 6}},
                {"edge pass", {-5, 0, 8}, {25, 0, 8}}};
  for (bool serial : {false, true}) {
    KIVDUXTestConvSerialSwitch serialSwitch(serial);
    for (const auto& pass : passes) {
      SCOPED_TRACE(std::string(pass.name) + (serial ? " serial" : " parallel"));
      auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{pass.a, pass.b}}});
      KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
      ASSERT_TRUE(stock);
      ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
      EXPECT_EQ(stock->GetLastMoveIndex(), 1);
      ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - SweptVolume(pass.a, pass.b, kStockBox));
    }
  }
}

// A deposition path adds the discretised sweep whether it carries an axis per point or one
// axis for the whole path (2.5-axis): the latter is keyed and swept with its own axis.
TEST(KIVVORNBSPStockImpl, DepositionUnites) {
  // A global box tall enough for the whole tool.
  const KIVMathBox globalBox(-10, -10, -10, 30, 20, 50);
  const KIVMathPoint a(5, 5, 4), b(15, 5, 4);
  for (bool singleAxis : {false, true}) {
    SCOPED_TRACE(singleAxis ? "2.5-axis path" : "axis-per-point path");
    auto scenario = KIVDUXTestStockScenario(globalBox, kRadius, {KIVDUXTestStockPass{{a, b}, true, singleAxis}});
    const double r = kRadius + KIVDUXTestStockProfileOffset;
    const double area = KIVDUXTestStockSweptArea(r, kMeridians, a.x, a.y, b.x, b.y, globalBox);
    const double tip = a.z - KIVDUXTestStockProfileOffset;
    const double sweep = area * (40 + 2 * KIVDUXTestStockProfileOffset);
    // On an empty box the deposit is the whole sweep; on the full box only what lies outside it.
    const struct {
      bool matter;
      double volume;
    } cases[] = {{false, sweep}, {true, 2000.0 + sweep - area * (10.0 - tip)}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.matter);
      KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, c.matter);
      ASSERT_TRUE(stock);
      ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
      ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), c.volume);
    }
  }
}

// The host's stop request is honoured between trajectories, and the next request goes on.
TEST(KIVVORNBSPStockImpl, InterruptionStopsBetweenTrajectories) {
  const KIVMathPoint a1(-5, 2.5, 8), b1(25, 2.5, 8), a2(-5, 7.5, 8), b2(25, 7.5, 8);
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a1, b1}}, {{a2, b2}}});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  ASSERT_TRUE(stock);
  KIVDUXTestHostMoveToolSettings request(2);
  request.InterruptAfterChecks(1);
  ASSERT_EQ(stock->MoveTool(&request), 0);
  EXPECT_EQ(stock->GetLastMoveIndex(), 1);
  EXPECT_EQ(request.GetToolChanges().size(), 1u);
  const double first = SweptVolume(a1, b1, kStockBox);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - first);
  ASSERT_EQ(KIVDUXTestStockPlay(*stock, 2), 0);
  EXPECT_EQ(stock->GetLastMoveIndex(), 2);
  // The two slots overlap between y = 5 - r and 2.5 + r.
  const KIVMathBox overlap(0, 7.5 - kRadius - KIVDUXTestStockProfileOffset, 0, 20,
                           2.5 + kRadius + KIVDUXTestStockProfileOffset, 10);
  const double both = SweptVolume(a1, b1, overlap);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - first - SweptVolume(a2, b2, kStockBox) + both);
}

// Bad move requests refuse with their codes and leave the stock as it was.
TEST(KIVVORNBSPStockImpl, BadMoveRequestsLeaveTheStock) {
  auto noMoves = KIVDUXTestStockScenario(kGlobalBox, kRadius, {});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(noMoves.get(), kStockBox, true);
  ASSERT_TRUE(stock);
  // A scenario without a path has nothing to play: done at once.
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, 5), 0);
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, -1), 12);
  EXPECT_EQ(stock->GetLastMoveIndex(), 0);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0);
  EXPECT_EQ(stock->MoveTool(nullptr), 1);

  // A target beyond the last move is clamped; a target behind the stock changes nothing.
  const KIVMathPoint a(-5, 5, 7), b(25, 5, 7);
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a, b}}});
  KIVDUXTestStockRef milled = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  ASSERT_EQ(KIVDUXTestStockPlay(*milled, 50), 0);
  EXPECT_EQ(milled->GetLastMoveIndex(), 1);
  ASSERT_EQ(KIVDUXTestStockPlay(*milled, 0), 0);
  EXPECT_EQ(milled->GetLastMoveIndex(), 1);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*milled), 2000.0 - SweptVolume(a, b, kStockBox));
}

}  // namespace

namespace {

// Chordal discretisation: the generator's meridian count follows the tolerance.
TEST(KIVVORNBSPStockImpl, ChordalDiscretisation) {
  const KIVMathPoint a(-5, 5, 7), b(25, 5, 7);
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a, b}}});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  ASSERT_TRUE(stock);
  KIVDUXTestHostMoveToolSettings request(1);
  request.m_ChordalMode = 1;
  request.m_ChordalTolerance = 0.05;
  ASSERT_EQ(stock->MoveTool(&request), 0);
  const double r = kRadius + KIVDUXTestStockProfileOffset;
  const int meridians = static_cast<int>(2 * std::numbers::pi / std::sqrt(8 * 0.05 / r)) + 1;
  const double area = KIVDUXTestStockSweptArea(r, meridians, a.x, a.y, b.x, b.y, kStockBox);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - area * (10.0 - (a.z - KIVDUXTestStockProfileOffset)));
}

// Every host object the stock took (scenario, trajectories, the 5-axis copies it makes)
// is given back, on a full play, an interrupted one and a refused one.
class KIVVORNBSPStockImplHostObjects : public KIVDUXTestHostLeakCheck {};

TEST_F(KIVVORNBSPStockImplHostObjects, AreReleased) {
  for (bool force5X : {false, true}) {
    SCOPED_TRACE(force5X);
    if (force5X) KIVDUXTestEnvironment::Set("KIVDUXForce5X", "");
    KIVDUXResetEnvironmentCaches();
    {
      const KIVMathPoint a1(-5, 2.5, 8), b1(25, 2.5, 8), a2(-5, 7.5, 8), b2(25, 7.5, 8);
      auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a1, b1}}, {{a2, b2}}, {{a1, b2}}});
      KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
      ASSERT_TRUE(stock);
      KIVDUXTestHostMoveToolSettings interrupted(3);
      interrupted.InterruptAfterChecks(2);
      ASSERT_EQ(stock->MoveTool(&interrupted), 0);
      EXPECT_EQ(stock->GetLastMoveIndex(), 2);
      EXPECT_EQ(interrupted.GetProgress(), (std::vector<int>{1, 2}));
      // The same tool on every trajectory: one notice.
      EXPECT_EQ(interrupted.GetToolChanges().size(), 1u);
      KIVDUXTestHostMoveToolSettings machine(3);
      machine.m_MachineMode = 1;  // the paths have no machine path: refused
      EXPECT_EQ(stock->MoveTool(&machine), 1);
      EXPECT_EQ(stock->GetLastMoveIndex(), 2);
      ASSERT_EQ(KIVDUXTestStockPlay(*stock, 3), 0);
      EXPECT_EQ(stock->GetLastMoveIndex(), 3);
      const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
      EXPECT_TRUE(m.meshClosed);
      EXPECT_LT(m.volume, 2000.0 - SweptVolume(a1, b1, kStockBox));
    }
    KIVDUXTestEnvironment::Clear();
    KIVDUXResetEnvironmentCaches();
  }
}

// The pre-partition by the scenario's counted planes gives the same stock.
TEST(KIVVORNBSPStockImpl, CountedPlanesPartition) {
  KIVDUXTestEnvironment::Set("DUX_PARTITION_COMPUTED_PLANES", "");
  KIVDUXResetEnvironmentCaches();
  const KIVMathPoint a(-5, 5, 7), b(25, 5, 7);
  auto scenario = KIVDUXTestStockScenario(kGlobalBox, kRadius, {{{a, b}}});
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  KIVDUXTestEnvironment::Clear();
  KIVDUXResetEnvironmentCaches();
  ASSERT_TRUE(stock);
  EXPECT_TRUE(static_cast<KIVVORNBSPStockImpl*>(stock.get())->GetTree()->DoTreeContainSpatialNodes());
  ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
  ExpectSoundMeasure(KIVDUXTestStockMeasureStock(*stock), 2000.0 - SweptVolume(a, b, kStockBox));
}

}  // namespace
