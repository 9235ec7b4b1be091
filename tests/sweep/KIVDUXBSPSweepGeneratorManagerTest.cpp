/*
 * Checks which sweep generator the manager hands out for a tool and a path, when it gives an
 * earlier one back, and how the record of one run reaches the next. Every request goes through
 * CreateInstanceOfSweeper; reuse shows as equal pointers and as an unchanged GetNbGenerators. The
 * order inside a test matters, because later requests and counts build on the generators that
 * earlier ones left in the manager.
 */
#include "KIVDUXBSPSweepGeneratorManager.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"
#include "KIVDUXBSPSweepGeneratorFromProfile.h"
#include "KIVDUXBSPSweepGeneratorTruncateCones25X.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// Holds the creator's reference on a two-point trajectory and gives it back at scope end. Keep it
// a plain local: a copy would release the same reference again.
struct Path {
  // The kind is passed in, not derived from the points. A MoveVertical path made here still runs
  // 10 along x, which is enough where only the choice of generator is tested.
  Path(KIVVORNTrajectory::MoveType kind, const KIVMathVector& axis = {0, 0, 1})
      : path(KIVDUXTestSweepTrajectory({{0, 0, 0}, {10, 0, 0}}, axis, kind)) {}
  ~Path() { path->Release(); }
  KIVDUXTrajectory3X* path;
};
// The same scope-bound ownership for a tool built from a profile of (radius, height) points.
struct Tool {
  explicit Tool(std::vector<KIVMathPoint2D> profile) : tool(KIVDUXTestSweepProfileTool(profile)) {}
  ~Tool() { tool->Release(); }
  KIVDUXAnalyticalTool* tool;
};
// A plain cylinder of radius 3 and height 10.
const std::vector<KIVMathPoint2D> kFlat = {{0, 0}, {3, 0}, {3, 10}, {0, 10}};
// A flat bottom, a cone, then a cylinder: convex, of the general kind, two truncated cones.
const std::vector<KIVMathPoint2D> kTwoCones = {{0, 0}, {2, 0}, {3, 2}, {3, 5}, {0, 5}};
// A waist: not convex.
const std::vector<KIVMathPoint2D> kWaist = {{0, 0}, {3, 0}, {2, 2}, {3, 5}, {0, 5}};
}  // namespace

TEST(KIVDUXBSPSweepGeneratorManager, ChoiceAndCacheByToolKindAndAxis) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // The manager gets a raw pointer, so the factory is declared first and thereby destroyed last.
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  Tool flat(kFlat);
  Path flatZ(KIVVORNTrajectory::Move25Axes), flatX(KIVVORNTrajectory::Move25Axes, {1, 0, 0});
  KIVDUXBSPSweepGenerator* a = manager.CreateInstanceOfSweeper(flat.tool, flatZ.path);
  EXPECT_NE(nullptr, dynamic_cast<KIVDUXBSPSweepGeneratorCylinder25X*>(a));
  // The tool mesh lies along the axis: another axis, another generator, built along it.
  KIVDUXBSPSweepGenerator* ax = manager.CreateInstanceOfSweeper(flat.tool, flatX.path);
  EXPECT_NE(a, ax);
  // The generator is already bound to the path it was requested for, with no further call.
  EXPECT_EQ(flatX.path, ax->GetTrajectory());
  EXPECT_EQ(KIVMathVector(1, 0, 0), dynamic_cast<KIVDUXBSPSweepGeneratorCylinder25X*>(ax)->GetToolAxis());
  // Asking for z again after x finds the first generator, so the manager keeps both and not just
  // the latest.
  EXPECT_EQ(a, manager.CreateInstanceOfSweeper(flat.tool, flatZ.path));
  Path plungeZ(KIVVORNTrajectory::MoveVertical), plungeX(KIVVORNTrajectory::MoveVertical, {1, 0, 0});
  KIVDUXBSPSweepGenerator* b = manager.CreateInstanceOfSweeper(flat.tool, plungeZ.path);
  KIVDUXBSPSweepGenerator* c = manager.CreateInstanceOfSweeper(flat.tool, plungeX.path);
  EXPECT_NE(b, c);
  // Same tool and same z axis, but Move25Axes against MoveVertical: the kind alone separates them.
  EXPECT_NE(a, b);
  Path threeAxes(KIVVORNTrajectory::Move3Axes);
  // Allowing truncated cones does not change the Move3Axes choice, which stays the generator built
  // from the profile.
  manager.SetMaxNbTruncateConesInDecomposition(3);
  EXPECT_NE(nullptr, dynamic_cast<KIVDUXBSPSweepGeneratorFromProfile*>(manager.CreateInstanceOfSweeper(flat.tool, threeAxes.path)));
  // Five are the 2.5-axis and vertical generators along z and x, plus the 3-axis one; the repeated
  // flatZ request added none.
  EXPECT_EQ(5u, manager.GetNbGenerators());
  // A 5-axis path is built along its first axis; one generator follows every such path.
  KIVDUXTrajectory5X* tilted = new KIVDUXTrajectory5X({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}});
  // Starts along x where the first path started along y, so a key that included the first axis
  // would give a sixth and a seventh generator.
  KIVDUXTrajectory5X* other = new KIVDUXTrajectory5X({{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}});
  auto* fiveAxes = dynamic_cast<KIVDUXBSPSweepGeneratorFromProfile*>(manager.CreateInstanceOfSweeper(flat.tool, tilted));
  ASSERT_NE(nullptr, fiveAxes);
  EXPECT_EQ(KIVMathVector(0, 1, 0), fiveAxes->GetToolAxis());
  EXPECT_EQ(fiveAxes, manager.CreateInstanceOfSweeper(flat.tool, other));
  tilted->Release();
  other->Release();
  EXPECT_EQ(6u, manager.GetNbGenerators());
  // A missing tool or path yields null, and the count checked below shows that nothing was stored
  // for it.
  EXPECT_EQ(nullptr, manager.CreateInstanceOfSweeper(nullptr, threeAxes.path));
  EXPECT_EQ(nullptr, manager.CreateInstanceOfSweeper(flat.tool, nullptr));
  // Both axes are z here, so it is the Move6Axes kind, not a turning axis, that gets the request
  // refused.
  KIVDUXTrajectory5X* sixAxes =
      new KIVDUXTrajectory5X({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, KIVVORNTrajectory::Move6Axes);
  EXPECT_EQ(nullptr, manager.CreateInstanceOfSweeper(flat.tool, sixAxes));
  EXPECT_EQ(6u, manager.GetNbGenerators());
  sixAxes->Release();
  // A deposition path without a per-point axis is keyed by its own kind and axis: it shares
  // the machining path's generator of that kind and axis.
  Path deposit(KIVVORNTrajectory::Move25Axes);
  deposit.path->SetManufacturingMode(1);
  EXPECT_EQ(a, manager.CreateInstanceOfSweeper(flat.tool, deposit.path));
  Path depositX(KIVVORNTrajectory::MoveVertical, {1, 0, 0});
  depositX.path->SetManufacturingMode(1);
  EXPECT_EQ(c, manager.CreateInstanceOfSweeper(flat.tool, depositX.path));
  // Still six: both deposition requests were answered from the generators already there.
  EXPECT_EQ(6u, manager.GetNbGenerators());
}

TEST(KIVDUXBSPSweepGeneratorManager, TruncatedConesOrTheirFallback) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  manager.SetMaxNbTruncateConesInDecomposition(3);
  Tool cones(kTwoCones), waist(kWaist);
  Path flat(KIVVORNTrajectory::Move25Axes);
  auto* generator = dynamic_cast<KIVDUXBSPSweepGeneratorTruncateCones25X*>(manager.CreateInstanceOfSweeper(cones.tool, flat.path));
  ASSERT_NE(nullptr, generator);
  // The edge from (2, 0) to (3, 2) is one cone and the edge from (3, 2) to (3, 5) the other; the
  // flat bottom and top edges count for none.
  EXPECT_EQ(2u, generator->GetNbCones());
  // A V-bit is two cones, the first from the apex.
  Tool vbit({{0, 0}, {3, 3}, {3, 10}, {0, 10}});
  auto* pointed = dynamic_cast<KIVDUXBSPSweepGeneratorTruncateCones25X*>(manager.CreateInstanceOfSweeper(vbit.tool, flat.path));
  ASSERT_NE(nullptr, pointed);
  EXPECT_EQ(2u, pointed->GetNbCones());
  // The radius goes 3, 2, 3, so the cones are refused and the profile generator takes over. The
  // second request must return that same fallback instead of building another.
  KIVDUXBSPSweepGenerator* fallback = manager.CreateInstanceOfSweeper(waist.tool, flat.path);
  EXPECT_NE(nullptr, dynamic_cast<KIVDUXBSPSweepGeneratorFromProfile*>(fallback));
  EXPECT_EQ(fallback, manager.CreateInstanceOfSweeper(waist.tool, flat.path));
  // A fresh manager, so that no generator made under the limit of 3 can come back. Two cones
  // exceed a limit of 1, and even this convex tool falls back to the profile.
  KIVDUXBSPSweepGeneratorManager few(factory.get());
  few.SetMaxNbTruncateConesInDecomposition(1);
  EXPECT_NE(nullptr, dynamic_cast<KIVDUXBSPSweepGeneratorFromProfile*>(few.CreateInstanceOfSweeper(cones.tool, flat.path)));
}

TEST(KIVDUXBSPSweepGeneratorManager, PolygonFilteringFromTheEnvironment) {
  KIVDUXTestEnvironment::Set("ENABLE_SWEEP_POLYGON_FILTERING", "");
  KIVDUXBSPSweepGeneratorManager manager(nullptr);
  // Cleared straight after construction, yet the flag stays on below: the manager reads the
  // variable while it is being built. The manager named plain, built later, therefore has it off.
  KIVDUXTestEnvironment::Clear();
  manager.SetMaxNbTruncateConesInDecomposition(3);
  EXPECT_TRUE(manager.IsPolygonFilteringEnabled());
  Tool flat(kFlat), cones(kTwoCones);
  Path flatMove(KIVVORNTrajectory::Move25Axes), threeAxes(KIVVORNTrajectory::Move3Axes);
  EXPECT_TRUE(manager.CreateInstanceOfSweeper(flat.tool, flatMove.path)->IsPolygonFilteringEnabled());
  EXPECT_FALSE(manager.CreateInstanceOfSweeper(flat.tool, threeAxes.path)->IsPolygonFilteringEnabled());
  auto* split = dynamic_cast<KIVDUXBSPSweepGeneratorTruncateCones25X*>(manager.CreateInstanceOfSweeper(cones.tool, flatMove.path));
  ASSERT_NE(nullptr, split);
  // Filtering is a setting of each generator, so it has to be passed down to every cone's own
  // generator.
  for (size_t k = 0; k < split->GetNbCones(); ++k) EXPECT_TRUE(split->GetConeGenerator(k)->IsPolygonFilteringEnabled());
  KIVDUXBSPSweepGeneratorManager plain(nullptr);
  EXPECT_FALSE(plain.IsPolygonFilteringEnabled());
}

// Every run of any generator of the manager sees the last run's record as its previous one.
TEST(KIVDUXBSPSweepGeneratorManager, RecordsHandTheLastSegmentOn) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  // A previous record exists even before the first run, with move kind 2, so callers need no null
  // check.
  EXPECT_EQ(2, manager.GetPreviousComputedSweepInfo()->m_MoveKind);
  Tool flat(kFlat);
  Path flatMove(KIVVORNTrajectory::Move25Axes), threeAxes(KIVVORNTrajectory::Move3Axes);
  KIVDUXBSPSweepGenerator* first = manager.CreateInstanceOfSweeper(flat.tool, flatMove.path);
  KIVDUXBSPSweepGenerator::SweepResult_t result;
  ASSERT_EQ(KIVDUXNoError, first->Run(0, 1, result, nullptr, nullptr));
  const KIVDUXBSPComputedSweepInfo* previous = manager.GetPreviousComputedSweepInfo();
  EXPECT_EQ(3, previous->m_MoveKind);
  EXPECT_EQ(10.0, previous->m_EndPoint[0]);
  // The two records name the same plane object, not equal copies; the next check rules out that
  // both are merely null.
  EXPECT_EQ(first->GetComputedSweepInfo()->m_BottomPlane, previous->m_BottomPlane);
  EXPECT_NE(nullptr, previous->m_BottomPlane);
  KIVDUXBSPSweepGenerator* second = manager.CreateInstanceOfSweeper(flat.tool, threeAxes.path);
  ASSERT_EQ(KIVDUXNoError, second->Run(0, 1, result, nullptr, nullptr));
  // The 3-axis run replaces the whole record: the kind becomes 0 and the bottom plane of the
  // 2.5-axis run is no longer offered.
  EXPECT_EQ(0, manager.GetPreviousComputedSweepInfo()->m_MoveKind);
  EXPECT_EQ(nullptr, manager.GetPreviousComputedSweepInfo()->m_BottomPlane);
  // The same result served both runs, so one loop at the end releases the pieces it holds.
  for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
}
