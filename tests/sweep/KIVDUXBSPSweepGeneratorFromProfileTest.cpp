/*
 * Sweeps a flat end mill of radius 3 and height 10 along straight segments and checks the
 * resulting polyhedra, trees and sweep records against a volume formula and a prism model. A small
 * fixture ties tool, trajectory, generator and result together; its runs append their pieces to
 * one result, which the fixture releases at the end. The factory, and the manager where there is
 * one, come from the test and must outlive the fixture. Further tests cover the sharing of bottom
 * planes between segments, the tool placed without a sweep, and a profile that is refused.
 */
#include "KIVDUXBSPSweepGeneratorFromProfile.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestSweepFixtures.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {
typedef KIVDUXBSPSweepGenerator::SweepResult_t SweepResult;

// The discretised flat end mill's prism swept by v: its volume plus |v| times the area of
// its shadow on a plane square to v, half the sum of |n . v| A over its faces.
double PrismSweepVolume(double radius, double height, unsigned n, const KIVMathVector& axis, const KIVMathVector& v) {
  const double area = KIVDUXTestSweepPolygonArea(radius, n);
  const double side = 2 * radius * std::sin(std::numbers::pi / n);
  // Both caps project the same area, hence the 2 that the final 0.5 takes out again. For a plunge
  // of 8 on a height of 10 the side faces add nothing and the volume is area * 18.
  double shadow = 2 * area * std::fabs(axis.Dot(v));
  const std::vector<KIVMathPoint> ring = KIVDUXTestSweepSection(axis, radius, n);
  for (unsigned k = 0; k < n; ++k) {
    // The sum of two neighbouring ring points, equally far from the axis, points through the
    // middle of their edge, so it is square to that side face. The modulo closes the ring from the
    // last point to the first.
    KIVMathVector normal = ring[k].AsVector() + ring[(k + 1) % n].AsVector();
    normal.Normalize();
    // v keeps its length, so the travel is already in the shadow; a zero v leaves just the tool's
    // own volume.
    shadow += side * height * std::fabs(normal.Dot(v));
  }
  return area * height + 0.5 * shadow;
}

struct Sweep {
  Sweep(KIVDUXBSPObjectFactory* factory, KIVVORNTrajectory::MoveType kind, const std::vector<KIVMathPoint>& points,
        KIVDUXBSPSweepGeneratorManager* manager = nullptr)
      : tool(KIVDUXTestSweepFlatTool(3, 10)), generator(tool, {0, 0, 1}, kind, manager) {
    generator.SetObjectFactory(factory);
    KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory(points, {0, 0, 1}, kind);
    generator.SetTrajectory(path);
    // Gives up the fixture's own hold; later runs rely on the one the generator keeps.
    path->Release();
  }
  ~Sweep() {
    // Pieces hold counted objects that the result does not free by itself, so they are released
    // here, also when an ASSERT leaves the test early.
    for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
    tool->Release();
  }
  KIVDUXAnalyticalTool* tool;
  KIVDUXBSPSweepGeneratorFromProfile generator;
  SweepResult result;
};
}  // namespace

// Any direction, ramps and plunges included: one convex cell of the Minkowski volume,
// also when the factory hands the silhouette planes back facing the other way.
TEST(KIVDUXBSPSweepGeneratorFromProfile, SweepIsTheHullOfTheToolAtBothEnds) {
  struct Case {
    KIVMathPoint from, to;
    bool seedOpposite;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, false}, {{0, 0, 0}, {10, 0, 0}, true},  {{0, 0, 0}, {6, 3, 4}, false},
      {{0, 0, 5}, {4, -2, 0}, false}, {{1, 1, 1}, {1, 1, 9}, false}, {{2, 0, 0}, {2, 0.004, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << " " << c.to.y << " " << c.to.z << " seeded " << c.seedOpposite);
    // A new factory per case keeps planes of earlier cases from being handed out again, so the
    // seeds alone decide which opposite planes exist.
    std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
    bool flipped = false;
    // The silhouette planes of a sweep along +x stand at y = 3 and y = -3 facing out.
    std::vector<KIVDUXBSPPlane*> seeds;
    if (c.seedOpposite) {
      // Coefficients (0, -1, 0, 3) mean -y + 3 = 0, the plane y = 3 facing inward; the next is y =
      // -3, also facing inward. They must exist before the run asks for its planes and stay held
      // until its checks are done.
      seeds.push_back(factory->CreatePlane(0, -1, 0, 3, flipped, 0));
      seeds.push_back(factory->CreatePlane(0, 1, 0, 3, flipped, 0));
    }
    Sweep s(factory.get(), KIVVORNTrajectory::Move3Axes, {c.from, c.to});
    ASSERT_EQ(KIVDUXNoError, s.generator.Run(0, 1, s.result, nullptr, nullptr));
    ASSERT_EQ(1u, s.result.m_Pieces.size());
    const auto& piece = s.result.m_Pieces.front();
    ASSERT_NE(nullptr, piece.m_Polyhedron);
    EXPECT_TRUE(piece.m_IsConvex);
    EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));
    const double expected = PrismSweepVolume(3, 10, 16, {0, 0, 1}, c.to - c.from);
    EXPECT_NEAR(expected, KIVDUXTestSweepVolume(*piece.m_Polyhedron), 1e-9 * expected);
    // The prism model fits just the moves square to the axis; ramps and plunges are covered by
    // closedness and volume.
    if (c.from.z == c.to.z) {
      const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3, 10, 16, c.from, c.to);
      std::mt19937 random(5);
      KIVMathPoint low, high;
      model.Bounds(low, high, 1.0);
      std::uniform_real_distribution<double> unit(0, 1);
      for (int k = 0; k < 200; ++k) {
        const KIVMathPoint p(low.x + unit(random) * (high.x - low.x), low.y + unit(random) * (high.y - low.y),
                             low.z + unit(random) * (high.z - low.z));
        const int side = model.Classify(p, 1e-6);
        // Points within the 1e-6 tolerance of the boundary are skipped, since rounding could put
        // them on either side.
        if (side == 0) continue;
        EXPECT_EQ(side > 0 ? KIVDUXInFront : KIVDUXBehind, piece.m_Tree->ClassifyPoint(p, false));
      }
    }
    // A level move counts as the same orientation; of these cases the descent from z = 5 to 0
    // alone expects false.
    EXPECT_EQ(c.to.z >= c.from.z, s.generator.GetComputedSweepInfo()->m_SameOrientation);
    EXPECT_EQ(nullptr, s.generator.GetComputedSweepInfo()->m_BottomPlane);  // not carried on for 3-axis moves
    for (KIVDUXBSPPlane* p : seeds) p->Release();
  }
}

// At one depth the 2.5-axis bottom is shared through the manager's records; a step down
// takes a new one from the sweep memory.
TEST(KIVDUXBSPSweepGeneratorFromProfile, BottomPlaneSharedAtOneDepth) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  Sweep s(factory.get(), KIVVORNTrajectory::Move25Axes, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, &manager);
  s.generator.SetSweepMemory(manager.GetSweepMemory());
  // The counters are static and other tests move them too, so differences are compared, not
  // absolute values.
  const uint64_t reused = KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load();
  const uint64_t total = KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes.load();
  ASSERT_EQ(KIVDUXNoError, s.generator.Run(0, 1, s.result, nullptr, nullptr));
  ASSERT_EQ(KIVDUXNoError, s.generator.Run(1, 2, s.result, nullptr, nullptr));
  // Two bottoms were needed and one was reused: the first segment had no earlier record to take it
  // from.
  EXPECT_EQ(reused + 1, KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load());
  EXPECT_EQ(total + 2, KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes.load());
  EXPECT_EQ(s.result.m_Pieces[0].m_BoundingPlanes[0], s.result.m_Pieces[1].m_BoundingPlanes[0]);
  for (const auto& piece : s.result.m_Pieces)
    EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));

  // The new path restarts at index 0, but generator, manager and pieces stay, so the previous
  // record is still there to be turned down for its depth.
  KIVDUXTrajectory3X* lower = KIVDUXTestSweepTrajectory({{10, 5, -1}, {0, 5, -1}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  s.generator.SetTrajectory(lower);
  lower->Release();
  ASSERT_EQ(KIVDUXNoError, s.generator.Run(0, 1, s.result, nullptr, nullptr));
  EXPECT_EQ(reused + 1, KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load());
  EXPECT_NE(s.result.m_Pieces[1].m_BoundingPlanes[0], s.result.m_Pieces[2].m_BoundingPlanes[0]);
}

TEST(KIVDUXBSPSweepGeneratorFromProfile, ToolDumpAndRefusals) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  Sweep s(factory.get(), KIVVORNTrajectory::Move3Axes, {{1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(KIVDUXNoError, s.generator.DumpToolAsPolyhedron(1, s.result));
  const KIVDUXBSPPolyhedron& tool = *s.result.m_Pieces.front().m_Polyhedron;
  // 16 side faces and the two caps.
  EXPECT_EQ(18, tool.GetNbPolygons());
  EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(tool));
  EXPECT_NEAR(KIVDUXTestSweepPolygonArea(3, 16) * 10, KIVDUXTestSweepVolume(tool), 1e-9);

  // A profile that leaves the axis off the tip's height, or not from the axis at all, has
  // no closed tool to sweep.
  KIVDUXAnalyticalTool* offAxis = KIVDUXTestSweepProfileTool({{1, 0}, {3, 1}, {3, 10}, {0, 10}});
  {
    // The inner scope ends the generator before the last hold on its tool is released below.
    KIVDUXBSPSweepGeneratorFromProfile generator(offAxis, {0, 0, 1}, KIVVORNTrajectory::Move3Axes, nullptr);
    KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory({{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move3Axes);
    generator.SetTrajectory(path);
    path->Release();
    SweepResult result;
    EXPECT_EQ(KIVDUXToolNotDiscretisable, generator.Run(0, 1, result, nullptr, nullptr));
    EXPECT_TRUE(result.m_Pieces.empty());
  }
  offAxis->Release();
}
