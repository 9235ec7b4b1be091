#include "KIVVORNBSPNTrajSweeper.h"

#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
struct SweeperSetup {
  explicit SweeperSetup(std::vector<KIVMathPoint2D> profile = {{0, 0}, {3, 0}, {3, 10}, {0, 10}})
      : factory(KIVDUXCreateObjectFactory(false)), manager(factory.get()) {
    KIVDUXAnalyticalTool* analytical = KIVDUXTestSweepProfileTool(profile);
    tool = new KIVDUXTestHostTool(analytical);
    analytical->Release();
    path = KIVDUXTestSweepTrajectory({{0, 0, 0}, {10, 0, 0}, {10, 6, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    path->SetCuttingIndices({40, 41, 42});
    sweeper.SetGeneratorManager(&manager);
  }
  ~SweeperSetup() {
    tool->Release();
    path->Release();
  }
  std::unique_ptr<KIVDUXBSPObjectFactory> factory;
  KIVDUXBSPSweepGeneratorManager manager;
  KIVDUXTestHostTool* tool;
  KIVDUXTrajectory3X* path;
  KIVVORNBSPNTrajSweeper sweeper;
};
}  // namespace

// One elementary sweep per range: the offset tool's hull prism, its polygons tagged, its
// planes bottom first, the host's tool unchanged.
TEST(KIVVORNBSPNTrajSweeper, SweepsARangeIntoElementarySweeps) {
  SweeperSetup s;
  const KIVDUXToolProfile before = s.tool->GetAnalyticalTool()->GetToolImpl()->GetProfileData();
  ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTrajectory(s.path));
  ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTool(s.tool));
  for (int round = 0; round < 2; ++round) {
    // Another tool between two uses of this one: the host's profile is offset never.
    SweeperSetup other;
    ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTool(other.tool));
    ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTool(s.tool));
  }
  const KIVDUXToolProfile& after = s.tool->GetAnalyticalTool()->GetToolImpl()->GetProfileData();
  ASSERT_EQ(before.GetNbElements(), after.GetNbElements());
  for (int k = 0; k < after.GetNbElements(); ++k) EXPECT_EQ(before.GetElement(k).GetEndPoint(), after.GetElement(k).GetEndPoint());

  ASSERT_EQ(KIVDUXNoError, s.sweeper.Run(1, 2));
  ASSERT_EQ(1u, s.sweeper.GetOutput().size());
  const KIVDUXSweepElementaryStructure& sweep = s.sweeper.GetOutput().front();
  EXPECT_TRUE(sweep.HasSweepAsBeenComputed() && sweep.IsSweepConvex());
  ASSERT_NE(nullptr, sweep.GetPolyhedron());
  EXPECT_NE(nullptr, sweep.GetBSPTree());
  EXPECT_EQ(0, sweep.GetPolyhedron()->GetRefCount());  // the output's one reference
  for (const KIVDUXBSPPolygon* polygon : sweep.GetPolyhedron()->GetPolygons())
    EXPECT_EQ(KIVDUXBSPExtraAttribute(155, 155, 155, 255, 41), polygon->GetAttribute());
  ASSERT_EQ(6u, sweep.GetBoundingPlanes().size());
  EXPECT_LT(sweep.GetBoundingPlanes().front()->GetNormal().z, 0);  // the bottom first
  EXPECT_GT(sweep.GetBoundingPlanes().back()->GetNormal().z, 0);   // the top last
  // The profile is offset by 0.0002 outward: radius 3.0002, from -0.0002 to 10.0002.
  const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3.0002, 10.0004, 16, {10, 0, -0.0002}, {10, 6, -0.0002});
  EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*sweep.GetPolyhedron()));
  EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(*sweep.GetPolyhedron()), 1e-6 * model.Volume());

  // The ink colour when the tool has one.
  s.tool->SetInkColor({10, 20, 30, 40});
  ASSERT_EQ(KIVDUXNoError, s.sweeper.Run(0, 1));
  EXPECT_EQ(KIVDUXBSPExtraAttribute(10, 20, 30, 40, 40), s.sweeper.GetOutput().front().GetPolyhedron()->GetPolygon(0)->GetAttribute());
}

TEST(KIVVORNBSPNTrajSweeper, RefusedRangesToolsAndPaths) {
  SweeperSetup s;
  ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTrajectory(s.path));
  ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTool(s.tool));
  ASSERT_EQ(KIVDUXNoError, s.sweeper.Run(0, 1));
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(KIVDUXBadIndexRange, s.sweeper.Run(5, 5));
    EXPECT_TRUE(s.sweeper.GetOutput().empty());
    EXPECT_EQ(KIVDUXBadIndexRange, s.sweeper.Run(6, 5));
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Trajectory End index is Lower than StartIndex"));
    EXPECT_EQ(KIVDUXBadIndexRange, s.sweeper.Run(2, 3));
    EXPECT_EQ(KIVDUXFailure, s.sweeper.SetTool(nullptr));
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Error Null Pointer : (iTool)"));
  }
  // A refused tool leaves the sweeper as it was: the previous tool's profile and generator
  // stay, and the next range is swept with that tool (radius 3), not with a half-taken one.
  SweeperSetup offAxis({{0.01, 0}, {5, 0}, {5, 10}, {0, 10}});
  KIVDUXAnalyticalTool* const kept = s.sweeper.GetDiscretizedTool();
  KIVDUXBSPSweepGenerator* const keptGenerator = s.sweeper.GetGenerator();
  EXPECT_EQ(KIVDUXToolProfileFailure, s.sweeper.SetTool(offAxis.tool));
  EXPECT_EQ(kept, s.sweeper.GetDiscretizedTool());
  EXPECT_EQ(keptGenerator, s.sweeper.GetGenerator());
  ASSERT_EQ(KIVDUXNoError, s.sweeper.Run(0, 1));
  const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3.0002, 10.0004, 16, {0, 0, -0.0002}, {10, 0, -0.0002});
  EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(*s.sweeper.GetOutput().front().GetPolyhedron()), 1e-6 * model.Volume());

  SweeperSetup unmanaged;
  unmanaged.sweeper.SetGeneratorManager(nullptr);
  EXPECT_EQ(KIVDUXFailure, unmanaged.sweeper.SetTool(unmanaged.tool));
  EXPECT_EQ(nullptr, unmanaged.sweeper.GetDiscretizedTool());

  // A path no generator sweeps (6 axes) makes the tool it already holds unusable, at once.
  SweeperSetup sixAxes;
  ASSERT_EQ(KIVDUXNoError, sixAxes.sweeper.SetTrajectory(sixAxes.path));
  ASSERT_EQ(KIVDUXNoError, sixAxes.sweeper.SetTool(sixAxes.tool));
  KIVDUXTrajectory3X* sixAxesPath =
      KIVDUXTestSweepTrajectory({{0, 0, 0}, {10, 0, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move6Axes);
  EXPECT_EQ(KIVDUXNoError, sixAxes.sweeper.SetTrajectory(sixAxesPath));
  EXPECT_EQ(KIVDUXFailure, sixAxes.sweeper.SetTool(sixAxes.tool));
  EXPECT_EQ(KIVDUXFailure, sixAxes.sweeper.Run(0, 1));
  sixAxesPath->Release();

  SweeperSetup deposit;
  deposit.path->SetManufacturingMode(1);
  deposit.path->SetSweepCompatible(0);
  EXPECT_EQ(KIVDUXTrajectoryFailure, deposit.sweeper.SetTrajectory(deposit.path));
  KIVVORNBSPNTrajSweeper empty;
  EXPECT_EQ(KIVDUXFailure, empty.Run(0, 1));
  EXPECT_EQ(0.05, empty.GetChordalTolerance());
  EXPECT_EQ(20, empty.GetParallelsPerCircle());
  EXPECT_EQ(16, empty.GetMeridians());
}

// Reversed scenarios close a profile of at least four points upwards at height 100 unless
// its two points before the last share their radius.
TEST(KIVVORNBSPNTrajSweeper, ReverseClosesTheProfileUpwards) {
  struct Case {
    std::vector<KIVMathPoint2D> profile;
    bool closed;
  };
  const Case cases[] = {{{{0, 0}, {1, 0}, {3, 10}, {0, 10}}, true}, {{{0, 0}, {3, 0}, {3, 10}, {0, 10}}, false}};
  for (const Case& c : cases) {
    SweeperSetup s(c.profile);
    s.sweeper.SetReverse(true);
    ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTrajectory(s.path));
    ASSERT_EQ(KIVDUXNoError, s.sweeper.SetTool(s.tool));
    const KIVDUXToolProfile* profile = s.sweeper.GetDiscretizedTool()->GetProfile();
    ASSERT_NE(nullptr, profile);
    const int n = profile->GetNbElements();
    EXPECT_EQ(c.closed ? 4 : 3, n);
    EXPECT_EQ(c.closed ? 100.0 : 10.0002, profile->GetElement(n - 1).GetEndPoint().y);
  }
}
