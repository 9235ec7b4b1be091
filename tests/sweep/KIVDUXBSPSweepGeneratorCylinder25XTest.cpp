#include "KIVDUXBSPSweepGeneratorCylinder25X.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPSweepMemory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {
typedef KIVDUXBSPSweepGenerator::SweepResult_t SweepResult;
typedef KIVDUXBSPSweepGenerator::PieceOfSweepResult_t Piece;

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* f) const { delete f; }
};
typedef std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> FactoryHolder;

// Releases what the pieces of a result hold, as the trajectory sweeper does.
void ReleasePieces(SweepResult& result) {
  for (Piece& piece : result.m_Pieces) {
    KIVDUXBSPPolyhedron::ReleaseObject(piece.m_Polyhedron);
    KIVDUXBSPTree::ReleaseObject(piece.m_Tree);
  }
  result.m_Pieces.clear();
}

struct Generator {
  Generator(double radius, double length, const KIVMathVector& axis, KIVVORNTrajectory::MoveType kind,
            KIVDUXBSPObjectFactory* factory, KIVDUXBSPSweepGeneratorManager* manager = nullptr)
      : tool(KIVDUXTestSweepFlatTool(radius, length)), generator(tool, axis, kind, manager) {
    generator.SetObjectFactory(factory);
  }
  ~Generator() { tool->Release(); }
  void SetPath(const std::vector<KIVMathPoint>& points, const KIVMathVector& axis, KIVVORNTrajectory::MoveType kind) {
    KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory(points, axis, kind);
    generator.SetTrajectory(path);
    path->Release();
  }
  KIVDUXAnalyticalTool* tool;
  KIVDUXBSPSweepGeneratorCylinder25X generator;
};

// Random points around the model agree with the model, the polyhedron and the tree.
void ExpectSameInside(const KIVDUXTestSweepPrismModel& model, const Piece& piece, unsigned seed) {
  std::mt19937 random(seed);
  KIVMathPoint low, high;
  model.Bounds(low, high, 1.0);
  std::uniform_real_distribution<double> coordinate[3] = {
      std::uniform_real_distribution<double>(low.x, high.x), std::uniform_real_distribution<double>(low.y, high.y),
      std::uniform_real_distribution<double>(low.z, high.z)};
  int decided = 0;
  for (int k = 0; k < 400; ++k) {
    const KIVMathPoint p(coordinate[0](random), coordinate[1](random), coordinate[2](random));
    const int expected = model.Classify(p, 1e-6);
    if (expected == 0) continue;
    ++decided;
    ASSERT_EQ(expected, KIVDUXTestSweepClassifyInPolyhedron(*piece.m_Polyhedron, p)) << p.x << " " << p.y << " " << p.z;
    if (piece.m_Tree) {
      const KIVDUXExtendedBool side = piece.m_Tree->ClassifyPoint(p, false);
      ASSERT_EQ(expected > 0 ? KIVDUXInFront : KIVDUXBehind, side) << p.x << " " << p.y << " " << p.z;
    }
  }
  EXPECT_GT(decided, 300);
}

KIVMathVector Unit(KIVMathVector v) {
  v.Normalize();
  return v;
}
}  // namespace

// A flat end mill swept square to its axis: the prism over the hull of the section at
// both ends, exactly; closed and convex; the tree and the polyhedron hold the same points.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, SweepSquareToTheAxisIsTheHullPrism) {
  struct Case {
    KIVMathVector axis;
    KIVMathPoint start, end;
    unsigned int meridians;
  };
  const KIVMathVector oblique = Unit({1, 1, 1});
  const KIVMathVector across = Unit(oblique.Cross({0, 0, 1}));
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 0}, {10, 0, 0}, 16},
      {{0, 0, 1}, {10, 0, 0}, {0, 0, 0}, 16},
      {{0, 0, 1}, {1, 2, 3}, {4, 6, 3}, 16},
      {{0, 0, 1}, {0, 0, 0}, {7 * std::cos(0.3), 7 * std::sin(0.3), 0}, 17},
      {{0, 0, 1}, {0, 0, 0}, {0, -9, 0}, 3},
      {{0, 0, 1}, {-2, 5, 1}, {-2, 5.02, 1}, 24},
      {oblique, {1, 1, 1}, KIVMathPoint(KIVMathVector(1, 1, 1) + across * 8), 16},
  };
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end.x << " " << c.end.y << " " << c.end.z << " N=" << c.meridians);
    const double radius = 3, height = 10;
    Generator g(radius, height, c.axis, KIVVORNTrajectory::Move25Axes, factory.get());
    g.generator.SetFixedDiscretizationMode(static_cast<int>(c.meridians));
    g.SetPath({c.start, c.end}, c.axis, KIVVORNTrajectory::Move25Axes);
    SweepResult result;
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
    ASSERT_EQ(1u, result.m_Pieces.size());
    const Piece& piece = result.m_Pieces.front();
    ASSERT_TRUE(piece.m_Polyhedron && piece.m_Tree);
    EXPECT_TRUE(piece.m_IsConvex && result.m_IsConvex);
    EXPECT_LE(piece.m_Polyhedron->GetNbPolygons(), static_cast<int>(c.meridians) + 4);
    EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));

    const KIVDUXTestSweepPrismModel model(c.axis, radius, height, c.meridians, c.start, c.end);
    const double volume = KIVDUXTestSweepVolume(*piece.m_Polyhedron);
    EXPECT_NEAR(model.Volume(), volume, 1e-9 * model.Volume());
    // Against the exact cylinder, within what the discretisation cuts away.
    const double length = c.start.DistanceTo(c.end);
    const double exact = std::numbers::pi * radius * radius * height + 2 * radius * length * height;
    const double cut = (std::numbers::pi * radius * radius - KIVDUXTestSweepPolygonArea(radius, c.meridians)) * height +
                       2 * radius * (1 - std::cos(std::numbers::pi / c.meridians)) * length * height;
    EXPECT_LE(volume, exact + 1e-9);
    EXPECT_GE(volume, exact - cut - 1e-9);
    ExpectSameInside(model, piece, 7);
    for (int k = 0; k < 6; ++k) EXPECT_NE(nullptr, piece.m_BoundingPlanes[k]) << k;
    EXPECT_EQ(KIVVORNTrajectory::Move25Axes, g.generator.GetComputedSweepInfo()->m_MoveKind);
    ReleasePieces(result);
  }
}

// Slot 4 holds the side plane most against the direction, slot 5 the one most along it;
// the lateral planes face across the direction, L1 to the left (+y for +x).
TEST(KIVDUXBSPSweepGeneratorCylinder25X, BoundingPlaneRoles) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  Generator g(2, 5, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get());
  g.SetPath({{0, 0, 0}, {10, 0, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  SweepResult result;
  ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
  const Piece& piece = result.m_Pieces.front();
  auto normal = [](const KIVDUXBSPPlane* p) { return Unit(p->GetNormal()); };
  EXPECT_NEAR(-1, normal(piece.m_BoundingPlanes[0]).z, 1e-12);
  EXPECT_NEAR(1, normal(piece.m_BoundingPlanes[1]).z, 1e-12);
  EXPECT_NEAR(1, normal(piece.m_BoundingPlanes[2]).y, 1e-12);
  EXPECT_NEAR(-1, normal(piece.m_BoundingPlanes[3]).y, 1e-12);
  EXPECT_NEAR(2, -piece.m_BoundingPlanes[2]->GetCoefficient(3) / piece.m_BoundingPlanes[2]->GetCoefficient(1), 1e-12);
  const double back = normal(piece.m_BoundingPlanes[4]).x;
  const double front = normal(piece.m_BoundingPlanes[5]).x;
  EXPECT_LT(back, -0.9);
  EXPECT_GT(front, 0.9);
  ReleasePieces(result);
}

// Along the axis: the tool stretched from the segment's lower end, whichever way it runs;
// a plunge is swept reversed and its record says so.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, AxialSweepStretchesTheTool) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  struct Case {
    KIVMathPoint from, to;
    bool sameOrientation;
  };
  const Case cases[] = {{{1, 2, 10}, {1, 2, 0}, false}, {{1, 2, 0}, {1, 2, 6}, true}};
  for (const Case& c : cases) {
    Generator g(4, 12, {0, 0, 1}, KIVVORNTrajectory::MoveVertical, factory.get());
    g.SetPath({c.from, c.to}, {0, 0, 1}, KIVVORNTrajectory::MoveVertical);
    SweepResult result;
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
    const Piece& piece = result.m_Pieces.front();
    EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));
    const KIVMathPoint& low = c.from.z < c.to.z ? c.from : c.to;
    const double travel = std::fabs(c.to.z - c.from.z);
    const KIVDUXTestSweepPrismModel model({0, 0, 1}, 4, 12 + travel, 16, low, low);
    EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(*piece.m_Polyhedron), 1e-9 * model.Volume());
    ExpectSameInside(model, piece, 11);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(nullptr, piece.m_BoundingPlanes[k]);
    const KIVDUXBSPComputedSweepInfo* info = g.generator.GetComputedSweepInfo();
    EXPECT_EQ(c.sameOrientation, info->m_SameOrientation);
    EXPECT_EQ(c.from.z, info->m_StartPoint[2]);
    EXPECT_EQ(c.to.z - c.from.z, info->m_Displacement[2]);
    ReleasePieces(result);
  }
}
