#include "KIVDUXBSPPolygonChecker.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <random>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPoint> PointRef;
typedef KIVDUXBSPPolygonChecker Checker;

PlaneRef Plane(double a, double b, double c, double d) {
  const double e[4] = {a, b, c, d};
  return PlaneRef::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
}

// The unit square of z = 0 with the given edge planes, orientations left to be resolved.
PolygonRef SquareWithEdges(const std::vector<PlaneRef>& edges, bool update = true) {
  PlaneRef support = Plane(0, 0, 1, 0);
  PolygonRef square = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get()));
  for (const PlaneRef& e : edges) square->AddBoundary(e.Get(), 0);
  if (update) {
    EXPECT_EQ(KIVDUXNoError, square->UpdatePoints());
  }
  return square;
}

std::vector<PlaneRef> SquareSides(bool facingInward) {
  const double s = facingInward ? -1 : 1;
  // x = 0, y = 0, x = 1, y = 1, in counter-clockwise order about +z.
  std::vector<PlaneRef> sides;
  sides.push_back(Plane(-s, 0, 0, 0));
  sides.push_back(Plane(0, -s, 0, 0));
  sides.push_back(Plane(s, 0, 0, -s));
  sides.push_back(Plane(0, s, 0, -s));
  return sides;
}

std::vector<PlaneRef> Reversed(std::vector<PlaneRef> planes) {
  std::reverse(planes.begin(), planes.end());
  return planes;
}

PointRef Meet(const PlaneRef& a, const PlaneRef& b, const PlaneRef& c) {
  bool ok = false;
  PointRef p = PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(a.Get(), b.Get(), c.Get(), ok));
  EXPECT_TRUE(ok);
  return p;
}

// Sign of N . ((q1 - q0) x (q2 - q0)) on the exact rational corners: the turn of three
// vertices about the support's own normal, decided without the primitives.
int ExactTurn(const KIVDUXBSPPlane* support, const KIVDUXBSPPoint* p0, const KIVDUXBSPPoint* p1,
              const KIVDUXBSPPoint* p2) {
  const KIVDUXTestSplitExactPoint q0 = KIVDUXTestSplitSolvePoint(p0);
  const KIVDUXTestSplitExactPoint q1 = KIVDUXTestSplitSolvePoint(p1);
  const KIVDUXTestSplitExactPoint q2 = KIVDUXTestSplitSolvePoint(p2);
  const mpq_class a[3] = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
  const mpq_class b[3] = {q2.x - q0.x, q2.y - q0.y, q2.z - q0.z};
  const mpq_class value = mpq_class(support->GetCoefficient(0)) * (a[1] * b[2] - a[2] * b[1]) +
                          mpq_class(support->GetCoefficient(1)) * (a[2] * b[0] - a[0] * b[2]) +
                          mpq_class(support->GetCoefficient(2)) * (a[0] * b[1] - a[1] * b[0]);
  return sgn(value);
}

struct SquareCase {
  const char* name;
  bool clockwise;
  bool facingInward;
  KIVDUXErrorTypes boundaryOrientation;
};
}  // namespace

// A valid square passes everything whichever way its edge planes face (the orientation tells
// the side), and only the loop orientation check sees the direction in which it is traversed.
TEST(KIVDUXBSPPolygonChecker, SquareTraversedBothWaysWithEdgePlanesFacingEitherWay) {
  const SquareCase cases[] = {{"counter-clockwise, outward", false, false, KIVDUXNoError},
                              {"counter-clockwise, inward", false, true, KIVDUXNoError},
                              {"clockwise, outward", true, false, KIVDUXImpossibleCase},
                              {"clockwise, inward", true, true, KIVDUXImpossibleCase}};
  for (const SquareCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlaneRef> sides = SquareSides(c.facingInward);
    if (c.clockwise) sides = Reversed(std::move(sides));
    PolygonRef square = SquareWithEdges(sides);
    KIVPYXScopedRecording recording;
    Checker checker(*square);
    const Checker::Results results = checker.RunAllTests();
    ASSERT_EQ(6u, results.size());
    for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(KIVDUXNoError, results.at(Checker::KindOfPolygonCheck(kind))) << kind;
    EXPECT_EQ(c.boundaryOrientation, results.at(Checker::BoundaryOrientationCheck));
    EXPECT_EQ(c.boundaryOrientation, AreAllTestsOK(results));
    EXPECT_EQ(c.clockwise ? "KIVDUXBSPPolygonChecker::CheckBoundaryOrientation : bad loop orientation !!!\n" : "",
              recording.sink.Text());
  }
}

// Points inserted on edges make consecutive edges share a plane and fan triangles flat; on
// a tilted support their rounded corners fall either side of that plane. The loop direction
// is still read exactly: counter-clockwise loops pass every check, reversed ones fail only
// the loop orientation.
TEST(KIVDUXBSPPolygonChecker, InsertedPointsOnEdgesInBothLoopDirections) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int sample = 0; sample < 100; ++sample) {
    SCOPED_TRACE(sample);
    PlaneRef support = Plane(unit(random), unit(random), unit(random), unit(random));
    PolygonRef triangle = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), 3));
    std::vector<PlaneRef> edges;
    for (int k = 0; k < 3; ++k) {
      edges.push_back(Plane(unit(random), unit(random), unit(random), unit(random)));
      triangle->AddBoundary(edges.back().Get(), 0);
    }
    ASSERT_EQ(KIVDUXNoError, triangle->UpdatePoints());
    const int turn = ExactTurn(support.Get(), triangle->GetCachedPoint(0), triangle->GetCachedPoint(1),
                               triangle->GetCachedPoint(2));
    ASSERT_NE(0, turn);
    if (turn < 0) triangle->ReverseLoop();
    // One or two points near the middle of edges, each where a plane across the edge meets it.
    const int nbInserted = 1 + sample % 2;
    for (int inserted = 0; inserted < nbInserted; ++inserted) {
      const int edge = static_cast<int>(random() % static_cast<unsigned>(triangle->GetNbEdges()));
      const KIVDUXBSPPolygonEdge ends = triangle->GetPolygonEdge(edge);
      const KIVMathPoint from = ends[0]->GetApproximatedPoint(), to = ends[1]->GetApproximatedPoint();
      double across[4];
      KIVDUXBSPPlaneNS::CreatePlaneEquation(from + (to - from) * 0.5, to - from, across);
      PlaneRef cut = PlaneRef::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(across));
      KIVDUXBSPPlane* edgePlane = triangle->GetEdgePlane(edge);
      bool ok = false;
      PointRef middle = PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(support.Get(), edgePlane, cut.Get(), ok));
      ASSERT_TRUE(ok);
      triangle->InsertPointOnEdge(edge, middle.Get(), edgePlane, 0);
    }
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
      if (reversed) triangle->ReverseLoop();
      KIVPYXScopedRecording recording;
      const Checker::Results results = Checker(*triangle).RunAllTests();
      for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(KIVDUXNoError, results.at(Checker::KindOfPolygonCheck(kind))) << kind;
      EXPECT_EQ(reversed ? KIVDUXImpossibleCase : KIVDUXNoError, results.at(Checker::BoundaryOrientationCheck));
      EXPECT_EQ(reversed ? "KIVDUXBSPPolygonChecker::CheckBoundaryOrientation : bad loop orientation !!!\n" : "",
                recording.sink.Text());
    }
  }
}

// The edges of a square listed counter-clockwise but its points given clockwise: the
// edges alone turn the right way, the points do not.
TEST(KIVDUXBSPPolygonChecker, PointsRunningClockwiseAlongConsistentEdgesFailTheLoopOrientation) {
  PlaneRef support = Plane(0, 0, 1, 0);
  std::vector<PlaneRef> edges = SquareSides(false);
  PointRef p00 = Meet(support, edges[0], edges[1]);
  PointRef p10 = Meet(support, edges[1], edges[2]);
  PointRef p11 = Meet(support, edges[2], edges[3]);
  PointRef p01 = Meet(support, edges[3], edges[0]);
  const std::vector<KIVDUXBSPPlane*> planes{edges[0].Get(), edges[1].Get(), edges[2].Get(), edges[3].Get()};
  PolygonRef counterClockwise =
      PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), planes, {p00.Get(), p10.Get(), p11.Get(), p01.Get()}));
  PolygonRef clockwise =
      PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), planes, {p00.Get(), p01.Get(), p11.Get(), p10.Get()}));
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXNoError, Checker(*counterClockwise).CheckBoundaryOrientation());
  EXPECT_EQ(KIVDUXImpossibleCase, Checker(*clockwise).CheckBoundaryOrientation());
  EXPECT_EQ("KIVDUXBSPPolygonChecker::CheckBoundaryOrientation : bad loop orientation !!!\n", recording.sink.Text());
}

TEST(KIVDUXBSPPolygonChecker, DuplicatedCornersFailEdgeLengthNeighboursOrNot) {
  // An extra edge plane through the corner (1, 0) gives two neighbouring corners there.
  std::vector<PlaneRef> sides;
  sides.push_back(Plane(-1, 0, 0, 0));
  sides.push_back(Plane(0, -1, 0, 0));
  sides.push_back(Plane(1, -1, 0, -1));
  sides.push_back(Plane(1, 1, 0, -1));
  PolygonRef folded = SquareWithEdges(sides);
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(KIVDUXImpossibleCase, Checker(*folded).CheckEdgeLength());
    EXPECT_EQ("KIVDUXBSPPolygonChecker::CheckEdgeLength : have found two vertices with same geometric location !\n",
              recording.sink.Text());
  }
  EXPECT_EQ(KIVDUXNoError, Checker(*folded).CheckEdgeExtremity());

  // Corners 0 and 2 equal, as distinct point objects, with a valid corner between them.
  PlaneRef support = Plane(0, 0, 1, 0);
  std::vector<PlaneRef> edges = SquareSides(false);
  PointRef p00 = Meet(support, edges[0], edges[1]);
  PointRef p10 = Meet(support, edges[1], edges[2]);
  PointRef p00Again = Meet(edges[1], support, edges[0]);
  PointRef p01 = Meet(support, edges[3], edges[0]);
  PolygonRef pinched = PolygonRef::Adopt(new KIVDUXBSPPolygon(
      support.Get(), {edges[0].Get(), edges[1].Get(), edges[2].Get(), edges[3].Get()},
      {p00.Get(), p10.Get(), p00Again.Get(), p01.Get()}));
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXImpossibleCase, Checker(*pinched).RunATest(Checker::EdgeLengthCheck));
  EXPECT_EQ(KIVDUXNoError, Checker(*SquareWithEdges(SquareSides(false))).CheckEdgeLength());
}

TEST(KIVDUXBSPPolygonChecker, PointsMissingOrOffThePlane) {
  PolygonRef noPoints = SquareWithEdges(SquareSides(false), false);
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXFailure, Checker(*noPoints).CheckPointsHaveBeenSet());
  EXPECT_EQ("", recording.sink.Text());

  PlaneRef support = Plane(0, 0, 1, 0);
  PlaneRef lifted = Plane(0, 0, 1, -1);
  std::vector<PlaneRef> edges = SquareSides(false);
  PointRef p00 = Meet(support, edges[0], edges[1]);
  PointRef p10 = Meet(support, edges[1], edges[2]);
  PointRef p11High = Meet(lifted, edges[2], edges[3]);
  PointRef p01 = Meet(support, edges[3], edges[0]);
  PolygonRef offPlane = PolygonRef::Adopt(new KIVDUXBSPPolygon(
      support.Get(), {edges[0].Get(), edges[1].Get(), edges[2].Get(), edges[3].Get()},
      {p00.Get(), p10.Get(), p11High.Get(), p01.Get()}));
  EXPECT_EQ(KIVDUXImpossibleCase, Checker(*offPlane).CheckPointsHaveBeenSet());
  EXPECT_EQ("KIVDUXBSPPolygonChecker::CheckPointsHaveBeenSet : point is not in polygon plane !\n",
            recording.sink.Text());
  // Still on its edge planes: only the support test sees it.
  EXPECT_EQ(KIVDUXNoError, Checker(*offPlane).CheckEdgeExtremity());
}

TEST(KIVDUXBSPPolygonChecker, PointNotOnItsEdgesAndNonConvexLoop) {
  // Corner 1 placed at (1, 1): on the support but not on its edges 1 and 2.
  PlaneRef support = Plane(0, 0, 1, 0);
  std::vector<PlaneRef> edges = SquareSides(false);
  PointRef p00 = Meet(support, edges[0], edges[1]);
  PointRef p11 = Meet(support, edges[2], edges[3]);
  PointRef p01 = Meet(support, edges[3], edges[0]);
  PolygonRef misplaced = PolygonRef::Adopt(new KIVDUXBSPPolygon(
      support.Get(), {edges[0].Get(), edges[1].Get(), edges[2].Get(), edges[3].Get()},
      {p00.Get(), p11.Get(), p11.Get(), p01.Get()}));
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXImpossibleCase, Checker(*misplaced).CheckEdgeExtremity());
  EXPECT_EQ("KIVDUXBSPPolygonChecker::CheckEdgeExtremity : point is not on boundary edges !!!\n",
            recording.sink.Text());

  // A corner beyond an edge: the triangle (0,0) (2,0) (0,1) given the square's edges x <= 1.
  PlaneRef far = Plane(1, 0, 0, -2);
  PointRef p20 = Meet(support, edges[1], far);
  std::vector<KIVDUXOrientation> outward(4, 1);
  PolygonRef bulgingOriented = PolygonRef::Adopt(new KIVDUXBSPPolygon(
      support.Get(), {edges[0].Get(), edges[1].Get(), edges[2].Get(), edges[3].Get()},
      {p00.Get(), p20.Get(), p11.Get(), p01.Get()}, &outward));
  EXPECT_EQ(KIVDUXImpossibleCase, Checker(*bulgingOriented).CheckConvexity());
  EXPECT_NE(std::string::npos,
            recording.sink.Text().find("KIVDUXBSPPolygonChecker::CheckConvexity : have found a point in front of a "
                                       "supporting plane !\n"));
}

// The capping face of the positive part of a cut: its edge planes are the neighbours'
// supporting planes, and next to a face of orientation -1 it lies in front of that plane.
TEST(KIVDUXBSPPolygonChecker, CappingFaceNextToAFaceOfOrientationMinusOne) {
  std::vector<KIVDUXBSPPlane*> planes = KIVDUXTestCheckBoxPlanes({0, 0, 0}, {1, 1, 1});
  // The x = 0 side written with normal +x: the outside is behind it.
  const double inwardLeft[4] = {1, 0, 0, 0};
  KIVDUXBSPRefCounted::ReleaseObject(planes[0]);
  planes[0] = KIVDUXBSPPlaneNS::CreateCartesianPlane(inwardLeft);
  const double cut[4] = {1, 1, 1, -1.5};
  planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(cut));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> positive =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestCheckConvexCell(planes, {-1, 1, 1, 1, 1, 1, -1}));
  ASSERT_TRUE(positive);
  int checkedCapping = 0;
  for (int k = 0; k < positive->GetNbPolygons(); ++k) {
    KIVDUXBSPPolygon* face = positive->GetPolygon(k);
    // Rebuild each face as the split does: same planes, orientations not given.
    std::vector<KIVDUXBSPPlane*> edges;
    for (int i = 0; i < face->GetNbEdges(); ++i) edges.push_back(face->GetEdgePlane(i));
    PolygonRef rebuilt = PolygonRef::Adopt(new KIVDUXBSPPolygon(face->GetSupportingPlane(), edges, face->GetPoints()));
    for (KIVDUXBSPPolygon* polygon : {face, rebuilt.Get()}) {
      KIVPYXScopedRecording recording;
      EXPECT_EQ(KIVDUXNoError, AreAllTestsOK(Checker(*polygon).RunAllTests())) << recording.sink.Text();
    }
    if (face->GetSupportingPlane() == planes[6]) {
      ++checkedCapping;
      EXPECT_EQ(6, face->GetNbEdges());
      EXPECT_EQ(-1, positive->GetPolygonOrientation(k));
    }
  }
  EXPECT_EQ(1, checkedCapping);
  KIVDUXTestCheckReleasePlanes(planes);
}

TEST(KIVDUXBSPPolygonChecker, ListsKindsAndUnknownKinds) {
  PolygonRef square = SquareWithEdges(SquareSides(false));
  Checker checker(*square, {Checker::PlaneBoundaryCheck, Checker::KindOfPolygonCheck(6), Checker::ConvexityCheck,
                            Checker::PlaneBoundaryCheck});
  const Checker::Results results = checker.Run();
  EXPECT_EQ(3u, results.size());
  EXPECT_EQ(KIVDUXImpossibleCase, results.at(Checker::KindOfPolygonCheck(6)));
  EXPECT_EQ(KIVDUXNoError, results.at(Checker::PlaneBoundaryCheck));
  EXPECT_EQ(KIVDUXImpossibleCase, checker.RunATest(Checker::KindOfPolygonCheck(6)));
  EXPECT_EQ(KIVDUXImpossibleCase, checker.RunATest(Checker::KindOfPolygonCheck(-1)));
  EXPECT_TRUE(Checker(*square).Run().empty());

  // The first failure in kind order, whatever the map's own order.
  for (int failing = 0; failing < 6; ++failing) {
    Checker::Results mixed;
    for (int kind = 5; kind >= 0; --kind)
      mixed[Checker::KindOfPolygonCheck(kind)] =
          kind < failing ? KIVDUXNoError : (kind == failing ? KIVDUXFailure : KIVDUXImpossibleCase);
    EXPECT_EQ(KIVDUXFailure, AreAllTestsOK(mixed)) << failing;
  }
  EXPECT_EQ(KIVDUXNoError, AreAllTestsOK(Checker::Results()));
}
