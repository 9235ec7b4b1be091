#include "KIVDUXBSPSweepGeneratorCylinder25X.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPSweepMemory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestHullOracle.h"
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

// Consecutive segments at one depth share the bottom plane through the manager's records;
// a segment 0.004 higher (squared distance 1.6e-5) does not. Every piece stays closed and
// convex with its bottom facing down, also when the factory first hands the bottom back
// flipped (a stock face on the same plane facing up) and no sweep memory is there.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, BottomPlaneReuseKeepsOrientation) {
  struct Case {
    bool seedOppositePlane;
    bool withMemory;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << "opposite seeded " << c.seedOppositePlane << " memory " << c.withMemory);
    FactoryHolder factory(KIVDUXCreateObjectFactory(false));
    bool flipped = false;
    KIVDUXBSPPlane* stockTop = c.seedOppositePlane ? factory->CreatePlane(0, 0, 1, 0, flipped, 0) : nullptr;
    KIVDUXBSPSweepGeneratorManager manager(factory.get());
    Generator g(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get(), &manager);
    if (c.withMemory) g.generator.SetSweepMemory(manager.GetSweepMemory());
    g.SetPath({{0, 0, 0}, {10, 0, 0}, {10, 8, 0}, {0, 8, 0.004}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    const uint64_t reusedBefore = KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load();
    SweepResult result;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(KIVDUXNoError, g.generator.Run(i, i + 1, result, nullptr, nullptr));
    EXPECT_EQ(reusedBefore + 1, KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load());
    EXPECT_EQ(result.m_Pieces[0].m_BoundingPlanes[0], result.m_Pieces[1].m_BoundingPlanes[0]);
    EXPECT_EQ(result.m_Pieces[0].m_BoundingPlanes[0], manager.GetPreviousComputedSweepInfo()->m_BottomPlane);
    // The third segment climbs 0.004 along the way: a ramp, swept on the 3-axis road (the
    // hull of the tool at both ends) instead of the 2.5-axis shape.
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(2, 3, result, nullptr, nullptr));
    {
      std::vector<KIVMathPoint> ends;
      for (const KIVMathPoint& tip : {KIVMathPoint(10, 8, 0), KIVMathPoint(0, 8, 0.004)})
        for (double h : {0.0, 10.0})
          for (const KIVMathPoint& s : KIVDUXTestSweepSection({0, 0, 1}, 3, 16))
            ends.push_back(tip + KIVMathVector(0, 0, h) + s.AsVector());
      const KIVDUXTestExactHull hull(ends);
      EXPECT_NEAR(hull.Volume(), KIVDUXTestSweepVolume(*result.m_Pieces[2].m_Polyhedron), 1e-9 * hull.Volume());
    }
    // A pass 0.004 above the first one's floor gets a floor of its own.
    g.SetPath({{10, 8, 0.004}, {0, 8, 0.004}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
    EXPECT_NE(result.m_Pieces[1].m_BoundingPlanes[0], result.m_Pieces[3].m_BoundingPlanes[0]);
    const KIVMathPoint ends[3][2] = {{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 8, 0}}, {{10, 8, 0.004}, {0, 8, 0.004}}};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Piece& piece = result.m_Pieces[i == 2 ? 3 : i];
      EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));
      const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3, 10, 16, ends[i][0], ends[i][1]);
      EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(*piece.m_Polyhedron), 1e-9 * model.Volume());
      ExpectSameInside(model, piece, 100 + i);
    }
    ReleasePieces(result);
    KIVDUXBSPPlane::ReleaseObject(stockTop);
  }
}

// An axial segment never takes the previous bottom over; its top passes through the
// segment's upper end.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, AxialSegmentReusesNoBottom) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  Generator flat(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get(), &manager);
  Generator axial(3, 10, {0, 0, 1}, KIVVORNTrajectory::MoveVertical, factory.get(), &manager);
  flat.SetPath({{0, 0, 0}, {10, 0, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  axial.SetPath({{10, 0, 0}, {10, 0, 5}}, {0, 0, 1}, KIVVORNTrajectory::MoveVertical);
  SweepResult result;
  ASSERT_EQ(KIVDUXNoError, flat.generator.Run(0, 1, result, nullptr, nullptr));
  const uint64_t reusedBefore = KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load();
  ASSERT_EQ(KIVDUXNoError, axial.generator.Run(0, 1, result, nullptr, nullptr));
  EXPECT_EQ(reusedBefore, KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load());
  const KIVDUXBSPPolyhedron& sweep = *result.m_Pieces[1].m_Polyhedron;
  const KIVDUXBSPPlane* top = sweep.GetPolygon(sweep.GetNbPolygons() - 1)->GetSupportingPlane();
  EXPECT_NEAR(15, -top->GetCoefficient(3) / top->GetCoefficient(2), 1e-12);
  ReleasePieces(result);
}

// The tool placed at a point: N + 2 faces, bottom first and top last, closed and of the
// prism's volume, also when the factory hands its planes back flipped.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, ToolPolyhedronAtAPoint) {
  for (bool seedOpposite : {false, true}) {
    SCOPED_TRACE(seedOpposite);
    FactoryHolder factory(KIVDUXCreateObjectFactory(false));
    std::vector<KIVDUXBSPPlane*> seeds;
    bool flipped = false;
    // The top plane facing down and the bottom facing up, before the tool asks for them.
    if (seedOpposite) {
      seeds.push_back(factory->CreatePlane(0, 0, -1, 12, flipped, 0));
      seeds.push_back(factory->CreatePlane(0, 0, 1, -2, flipped, 0));
    }
    Generator g(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get());
    g.SetPath({{5, 5, 2}, {5, 5, 2}, {5, 1, 2}, {5, 1.009, 2}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    SweepResult result;
    ASSERT_EQ(KIVDUXNoError, g.generator.DumpToolAsPolyhedron(0, result));
    const KIVMathOBB dumpBox = result.m_OBB;
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));  // no length: the tool
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(2, 3, result, nullptr, nullptr));  // 0.009 long: a sweep
    ASSERT_EQ(3u, result.m_Pieces.size());
    {
      // Even a short step holds the tool at both of its ends.
      const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3, 10, 16, {5, 1, 2}, {5, 1.009, 2});
      EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(*result.m_Pieces[2].m_Polyhedron), 1e-9 * model.Volume());
    }
    for (int k = 0; k < 2; ++k) {
      const Piece& piece = result.m_Pieces[k];
      const KIVDUXBSPPolyhedron& tool = *piece.m_Polyhedron;
      EXPECT_EQ(nullptr, piece.m_Tree);
      EXPECT_TRUE(piece.m_IsConvex);
      ASSERT_EQ(18, tool.GetNbPolygons());
      EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(tool));
      const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3, 10, 16, {5, 5, 2}, {5, 5, 2});
      EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(tool), 1e-9 * model.Volume());
      ExpectSameInside(model, piece, 3);
      EXPECT_NEAR(-1, Unit(tool.GetPolygon(0)->GetSupportingPlane()->GetNormal()).z * tool.GetPolygonOrientation(0), 1e-12);
      const KIVMathOBB box = k == 0 ? dumpBox : piece.m_OBB;
      EXPECT_TRUE(box.IsContaining(tool.GetOBB(), 1e-9));
    }
    EXPECT_NE(nullptr, result.m_Pieces[2].m_Tree);
    ReleasePieces(result);
    for (KIVDUXBSPPlane* p : seeds) p->Release();
  }
}

// Bad tools and paths give their codes, never a piece.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, RefusedInputs) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  struct Case {
    const char* name;
    std::vector<KIVMathPoint2D> profile;
    int meridians;
    KIVVORNTrajectory::MoveType kind;
    std::vector<KIVMathPoint> path;
    int runFrom;
    KIVDUXErrorTypes expected;
    const char* line;
  };
  const std::vector<KIVMathPoint2D> flat = {{0, 0}, {3, 0}, {3, 10}, {0, 10}};
  const std::vector<KIVMathPoint> straight = {{0, 0, 0}, {10, 0, 0}};
  const Case cases[] = {
      {"profile off the axis", {{1, 0}, {3, 0}, {3, 10}, {0, 10}}, 16, KIVVORNTrajectory::Move25Axes, straight, 0,
       KIVDUXToolNotDiscretisable, ""},
      {"two meridians", flat, 2, KIVVORNTrajectory::Move25Axes, straight, 0, KIVDUXToolNotDiscretisable,
       "KIVDUXBSPSweepGeneratorCylinder25X::Init : invalid tool (too few or too many meridians)"},
      {"3-axis move", flat, 16, KIVVORNTrajectory::Move3Axes, straight, 0, KIVDUXUnhandledCase,
       "KIVDUXBSPSweepGeneratorCylinder25X::RunInternalOnSegment : unable to handle this kind of traj"},
      {"past the last point", flat, 16, KIVVORNTrajectory::Move25Axes, straight, 1, KIVDUXBadIndexRange, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool(c.profile);
    {
      KIVDUXBSPSweepGeneratorCylinder25X generator(tool, {0, 0, 1}, c.kind, nullptr);
      generator.SetObjectFactory(factory.get());
      generator.SetFixedDiscretizationMode(c.meridians);
      KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory(c.path, {0, 0, 1}, c.kind);
      generator.SetTrajectory(path);
      path->Release();
      SweepResult result;
      KIVPYXScopedRecording recording;
      EXPECT_EQ(c.expected, generator.Run(c.runFrom, c.runFrom + 1, result, nullptr, nullptr));
      EXPECT_TRUE(result.m_Pieces.empty());
      if (*c.line) {
        EXPECT_NE(std::string::npos, recording.sink.Text().find(c.line)) << recording.sink.Text();
      }
      // A refused path leaves the generator usable: the tool itself can still be placed.
      SweepResult dump;
      const bool toolRefused = c.expected == KIVDUXToolNotDiscretisable;
      EXPECT_EQ(toolRefused ? c.expected : KIVDUXNoError, generator.DumpToolAsPolyhedron(0, dump));
      ReleasePieces(dump);
    }
    tool->Release();
  }
  // Without a trajectory there is nothing to sweep or to place.
  KIVDUXAnalyticalTool* tool = KIVDUXTestSweepFlatTool(3, 10);
  {
    KIVDUXBSPSweepGeneratorCylinder25X generator(tool, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, nullptr);
    SweepResult result;
    EXPECT_EQ(KIVDUXFailure, generator.Run(0, 1, result, nullptr, nullptr));
    EXPECT_EQ(KIVDUXFailure, generator.DumpToolAsPolyhedron(0, result));
    EXPECT_TRUE(result.m_Pieces.empty());
  }
  tool->Release();
}

// Chordal mode: R = 5 and tol = 0.05 give int(2 pi / sqrt(0.08)) + 1 = 23 meridians; the
// fixed count stays 16 when none is given. The tool points of a flat end mill: the bottom
// centre, then per meridian the bottom ring point, then per meridian the top ring point and
// the top centre.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, DiscretisationOfAFlatEndMill) {
  KIVDUXAnalyticalTool* tool = KIVDUXTestSweepFlatTool(5, 20);
  {
    KIVDUXBSPSweepGeneratorCylinder25X chordal(tool, {0, 0, 2}, KIVVORNTrajectory::Move25Axes, nullptr);
    chordal.SetToolChordalDiscretizationTol(0.05);
    KIVPYXScopedRecording recording;
    ASSERT_EQ(KIVDUXNoError, chordal.Init());
    EXPECT_EQ(23u, chordal.GetMeridianCount());
    EXPECT_EQ("# Tool discretization : Radius=5, Tol=0.05 : Nb Meridians=23\n", recording.sink.Text());

    KIVDUXBSPSweepGeneratorCylinder25X fixed(tool, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, nullptr);
    ASSERT_EQ(KIVDUXNoError, fixed.Init());
    const unsigned n = fixed.GetMeridianCount();
    EXPECT_EQ(16u, n);
    const auto& groups = fixed.GetToolFaces();
    ASSERT_EQ(3u, groups.size());
    ASSERT_EQ(1u, groups[0].size());
    ASSERT_EQ(n, groups[1].size());
    ASSERT_EQ(1u, groups[2].size());
    EXPECT_EQ(-1.0, groups[0][0]->m_Normal[2]);
    EXPECT_EQ(1.0, groups[2][0]->m_Normal[2]);
    // Closed mesh: every edge has a neighbour whose own edge leads back.
    for (const auto& group : groups)
      for (const ToolFace_t* face : group)
        for (const ToolFaceEdge_t& edge : face->m_Edges) {
          ASSERT_NE(nullptr, edge.m_Neighbour);
          bool back = false;
          for (const ToolFaceEdge_t& other : edge.m_Neighbour->m_Edges) back |= other.m_Neighbour == face;
          EXPECT_TRUE(back);
        }
    const std::vector<KIVMathPoint>& points = fixed.GetToolPoints();
    ASSERT_EQ(1 + 3 * n, points.size());
    EXPECT_EQ(0.0, points[0].SquareDistanceTo({0, 0, 0}));
    for (unsigned k = 0; k < n; ++k) {
      EXPECT_NEAR(5, std::hypot(points[1 + k].x, points[1 + k].y), 1e-12);
      EXPECT_EQ(0.0, points[1 + k].z);
      EXPECT_NEAR(5, std::hypot(points[1 + n + 2 * k].x, points[1 + n + 2 * k].y), 1e-12);
      EXPECT_EQ(20.0, points[1 + n + 2 * k].z);
      EXPECT_EQ(0.0, points[2 + n + 2 * k].SquareDistanceTo({0, 0, 20}));
    }
  }
  tool->Release();
}

// With filtering on, two collinear segments: the sweep already handed out keeps every face,
// and the next one is as closed and as large as without filtering.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, PolygonFilteringBetweenCollinearSegments) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  Generator g(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get());
  g.generator.EnablePolygonFiltering(true);
  g.SetPath({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  SweepResult result;
  ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
  ASSERT_EQ(KIVDUXNoError, g.generator.Run(1, 2, result, nullptr, nullptr));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KIVDUXBSPPolyhedron& swept = *result.m_Pieces[i].m_Polyhedron;
    EXPECT_EQ(16 + 4, swept.GetNbPolygons());
    EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(swept));
    const KIVDUXTestSweepPrismModel model({0, 0, 1}, 3, 10, 16, {10.0 * i, 0, 0}, {10.0 * (i + 1), 0, 0});
    EXPECT_NEAR(model.Volume(), KIVDUXTestSweepVolume(swept), 1e-9 * model.Volume());
  }
  ReleasePieces(result);
}

// Along a long path the vertex cache holds the vertices of the last two sweeps, not of the
// whole path.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, PointCacheStaysBounded) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  Generator g(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get());
  std::vector<KIVMathPoint> points;
  for (int k = 0; k < 300; ++k) points.push_back({1.0 * k, 5.0 * (k % 2), -0.5 * (k / 10)});
  g.SetPath(points, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  size_t corners = 0;
  size_t most = 0;
  for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
    SweepResult result;
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(i, i + 1, result, nullptr, nullptr));
    if (i == 0)
      for (const KIVDUXBSPPolygon* polygon : result.m_Pieces[0].m_Polyhedron->GetPolygons())
        corners += static_cast<size_t>(polygon->GetNbEdges());
    most = std::max(most, g.generator.GetNbCachedPoints());
    ReleasePieces(result);
  }
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, 2 * corners);
}

// A second pass a hair deeper gets its own floor, through its own depth, from the previous
// record as from the sweep memory.
TEST(KIVDUXBSPSweepGeneratorCylinder25X, DeeperPassGetsItsOwnFloor) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  Generator g(3, 10, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, factory.get(), &manager);
  g.generator.SetSweepMemory(manager.GetSweepMemory());
  SweepResult result;
  for (double depth : {0.0, -0.002, -0.0025}) {
    g.SetPath({{0, 0, depth}, {10, 0, depth}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    ASSERT_EQ(KIVDUXNoError, g.generator.Run(0, 1, result, nullptr, nullptr));
    const KIVDUXBSPPlane* floor = result.m_Pieces.back().m_BoundingPlanes[0];
    ASSERT_NE(nullptr, floor);
    EXPECT_EQ(KIVDUXOnPlane, KIVDUXBSPPredicates::IsPointInFrontOfPlane(floor, KIVMathPoint(5, 0, depth)));
  }
  EXPECT_NE(result.m_Pieces[0].m_BoundingPlanes[0], result.m_Pieces[1].m_BoundingPlanes[0]);
  EXPECT_NE(result.m_Pieces[1].m_BoundingPlanes[0], result.m_Pieces[2].m_BoundingPlanes[0]);
  ReleasePieces(result);
}
