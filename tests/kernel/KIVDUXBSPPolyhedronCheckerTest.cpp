/*
 * Runs the four polyhedron checks (closure, manifoldness, point position and convexity) on valid
 * and deliberately broken solids, and tests the edge-to-faces map on its own. Fixtures build the
 * solids, a recording captures the text a check writes, and both the error code and the text are
 * compared. Random plane cuts of a unit box supply further valid cells. The checks can be called
 * one by one or through Run and RunAllTests, whose results AreAllTestsOK reduces to one code.
 */
#include "KIVDUXBSPPolyhedronChecker.h"

#include "KIVDUXBSPEdgePseudoTopo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXBSPPolyhedronChecker Checker;

struct Outcome {
  KIVDUXErrorTypes closure, manifoldness, pointPosition, convexity;
  const char* closureLine;  // the line CheckClosure writes, or "" when it passes
};

// Closure runs first and its text is compared at once, because the later checks may write to the
// same recording and would mix their lines into it.
void ExpectOutcome(const KIVDUXBSPPolyhedron& polyhedron, const Outcome& expected) {
  Checker checker(polyhedron);
  KIVPYXScopedRecording recording;
  EXPECT_EQ(expected.closure, checker.CheckClosure());
  EXPECT_EQ(std::string(expected.closureLine), recording.sink.Text());
  EXPECT_EQ(expected.manifoldness, checker.CheckManifoldness());
  EXPECT_EQ(expected.pointPosition, checker.CheckPointPosition());
  EXPECT_EQ(expected.convexity, checker.CheckConvexity());
}

std::vector<PolyhedronRef> CellsOfRandomCuts(std::mt19937& random, int nbCuts) {
  std::uniform_real_distribution<double> unit(0.0, 1.0), normal(-1.0, 1.0);
  std::vector<KIVDUXBSPPlane*> planes = KIVDUXTestCheckBoxPlanes({0, 0, 0}, {1, 1, 1});
  for (int c = 0; c < nbCuts; ++c) {
    const KIVMathPoint through(unit(random), unit(random), unit(random));
    double equation[4];
    // The plane passes through a point of the unit box, so it really divides the box instead of
    // missing it.
    KIVDUXBSPPlaneNS::CreatePlaneEquation(through, KIVMathVector(normal(random), normal(random), normal(random)), equation);
    planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
  }
  std::vector<PolyhedronRef> cells;
  for (int signs = 0; signs < (1 << nbCuts); ++signs) {
    std::vector<KIVDUXOrientation> orientations(6, 1);
    // Each bit of `signs` picks a side of one cut: with three cuts, signs = 5 (binary 101) gives
    // orientations 1, -1, 1. The loop thus visits all 2^nbCuts combinations of sides.
    for (int c = 0; c < nbCuts; ++c) orientations.push_back((signs >> c) & 1 ? 1 : -1);
    PolyhedronRef cell = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, orientations));
    // Some combinations of sides enclose nothing within the box. They come back as null and are
    // left out, so the result can hold fewer than 2^nbCuts cells.
    if (cell) cells.push_back(std::move(cell));
  }
  // The vector's references to the planes end here, while the cells go on to be used by the
  // caller.
  KIVDUXTestCheckReleasePlanes(planes);
  return cells;
}
}  // namespace

TEST(KIVDUXBSPPolyhedronChecker, ValidAndBrokenPolyhedra) {
  PolyhedronRef tetrahedron = PolyhedronRef::Adopt(KIVDUXTestCheckTetrahedron());
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, 2, 3, 4, 5, 6.5)), nullptr));
  PolyhedronRef openBox = PolyhedronRef::Adopt(KIVDUXTestCheckOpenBox());
  PolyhedronRef flipped = PolyhedronRef::Adopt(KIVDUXTestCheckFlippedFace());
  PolyhedronRef twoTetrahedra = PolyhedronRef::Adopt(KIVDUXTestCheckTwoTetrahedraSharingVertex());
  ASSERT_TRUE(tetrahedron && box && openBox && flipped && twoTetrahedra);
  EXPECT_EQ(4, tetrahedron->GetNbPolygons());
  EXPECT_EQ(4u, tetrahedron->GetAllPoints().size());
  // Two distinct point objects at the origin: only the exact equality makes them one vertex.
  EXPECT_EQ(8u, twoTetrahedra->GetAllPoints().size());

  {
    SCOPED_TRACE("tetrahedron");
    ExpectOutcome(*tetrahedron, {KIVDUXNoError, KIVDUXNoError, KIVDUXNoError, KIVDUXNoError, ""});
  }
  {
    SCOPED_TRACE("box");
    ExpectOutcome(*box, {KIVDUXNoError, KIVDUXNoError, KIVDUXNoError, KIVDUXNoError, ""});
  }
  {
    SCOPED_TRACE("open box");
    // Five faces with four sides make 20 edge uses. A closed surface uses each edge twice, so 20 /
    // 2 = 10 edges are expected, but 12 distinct ones exist. The four rim edges have a single
    // face, which manifoldness rejects as well.
    ExpectOutcome(*openBox, {KIVDUXFailure, KIVDUXImpossibleCase, KIVDUXNoError, KIVDUXNoError,
                             "KIVDUXBSPPolyhedronChecker::CheckClosure : bad nb edges (some are duplicated ?) 12 vs 10\n"});
  }
  {
    SCOPED_TRACE("two tetrahedra sharing one vertex");
    // The shared corner counts once, so F - E + V = 8 - 12 + 7 = 3, whereas a single closed
    // surface such as the box gives 6 - 12 + 8 = 2. Each edge still has two faces, so manifoldness
    // passes.
    ExpectOutcome(*twoTetrahedra, {KIVDUXFailure, KIVDUXNoError, KIVDUXNoError, KIVDUXFailure,
                                   "KIVDUXBSPPolyhedronChecker::CheckClosure : bad Euler-Poincare characteristic !!!\n"});
  }
  {
    SCOPED_TRACE("flipped face");
    Checker checker(*flipped);
    KIVPYXScopedRecording recording;
    EXPECT_EQ(KIVDUXFailure, checker.CheckClosure());
    const std::string line = recording.sink.Text();
    // Two neighbouring faces should run along their common edge in opposite directions and cancel
    // to 0. Turning one face makes both run the same way, giving 2 or -2 depending on the
    // direction taken as positive, so either text is accepted.
    EXPECT_TRUE(line == "KIVDUXBSPPolyhedronChecker::CheckClosure : bad edge multiplicity = 2\n" ||
                line == "KIVDUXBSPPolyhedronChecker::CheckClosure : bad edge multiplicity = -2\n")
        << line;
    // Turning a face changes directions only: each edge keeps its two faces.
    EXPECT_EQ(KIVDUXNoError, checker.CheckManifoldness());
    EXPECT_EQ(KIVDUXNoError, checker.CheckConvexity());
  }
}

TEST(KIVDUXBSPPolyhedronChecker, LShapeIsClosedButNotConvex) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PolyhedronRef shape = PolyhedronRef::Adopt(KIVDUXTestCheckLShape(factory.get()));
  ASSERT_TRUE(shape);
  EXPECT_EQ(10, shape->GetNbPolygons());
  KIVPYXScopedRecording recording;
  Checker checker(*shape);
  const Checker::Results results = checker.RunAllTests();
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(KIVDUXNoError, results.at(Checker::ClosureCheck));
  EXPECT_EQ(KIVDUXNoError, results.at(Checker::ManifoldnessCheck));
  EXPECT_EQ(KIVDUXNoError, results.at(Checker::PointPositionCheck));
  EXPECT_EQ(KIVDUXFailure, results.at(Checker::ConvexityCheck));
  // The recording spans the whole run, so equality with this one line also shows that the three
  // passing checks wrote nothing.
  EXPECT_EQ("KIVDUXBSPPolyhedronChecker::CheckConvexity : point is not in pos part ! \n", recording.sink.Text());
  EXPECT_EQ(KIVDUXFailure, AreAllTestsOK(results));
}

// Every cell of a box cut by random planes is a closed convex polyhedron with shared vertices.
TEST(KIVDUXBSPPolyhedronChecker, EveryCellOfRandomCutsPasses) {
  std::mt19937 random(20261231);
  int nbCells = 0;
  for (int trial = 0; trial < 6; ++trial) {
    for (const PolyhedronRef& cell : CellsOfRandomCuts(random, 3)) {
      ++nbCells;
      // A new recording for each cell keeps the failure output limited to the cell that failed.
      KIVPYXScopedRecording recording;
      EXPECT_EQ(KIVDUXNoError, AreAllTestsOK(Checker(*cell).RunAllTests())) << recording.sink.Text();
    }
  }
  // Each of the three cuts passes through the box and splits at least one existing piece, so a
  // trial gives at least 1 + 3 = 4 cells. This bound guards against the loop passing because it
  // had no cells to check.
  EXPECT_GE(nbCells, 6 * 4);
}

TEST(KIVDUXBSPPolyhedronChecker, ResultsInKindOrderAndUnknownKinds) {
  PolyhedronRef openBox = PolyhedronRef::Adopt(KIVDUXTestCheckOpenBox());
  KIVPYXScopedRecording recording;
  // The kinds are requested out of order, with an unknown one between them, so the summary code
  // below shows that kind order decides and not request order.
  Checker checker(*openBox, {Checker::ManifoldnessCheck, Checker::KindOfPolyhedronCheck(4), Checker::ClosureCheck});
  const Checker::Results results = checker.Run();
  EXPECT_EQ(3u, results.size());
  EXPECT_EQ(KIVDUXImpossibleCase, results.at(Checker::KindOfPolyhedronCheck(4)));
  // Closure (kind 0) fails with 1 before manifoldness (kind 1) with 49.
  EXPECT_EQ(KIVDUXFailure, AreAllTestsOK(results));
  EXPECT_EQ(KIVDUXImpossibleCase, checker.RunATest(Checker::KindOfPolyhedronCheck(-3)));

  // Nothing is not a closed surface: F - E + V = 0.
  PolyhedronRef empty = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  const Checker::Results emptyResults = Checker(*empty).RunAllTests();
  EXPECT_EQ(KIVDUXFailure, emptyResults.at(Checker::ClosureCheck));
  // With no edges and no points, these three checks find nothing to reject.
  EXPECT_EQ(KIVDUXNoError, emptyResults.at(Checker::ManifoldnessCheck));
  EXPECT_EQ(KIVDUXNoError, emptyResults.at(Checker::PointPositionCheck));
  EXPECT_EQ(KIVDUXNoError, emptyResults.at(Checker::ConvexityCheck));
}

TEST(KIVDUXBSPEdgePseudoTopo, EdgeRingsOfBoxesAndUnknownEdges) {
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr));
  PolyhedronRef openBox = PolyhedronRef::Adopt(KIVDUXTestCheckOpenBox());
  KIVDUXBSPEdgePseudoTopo rings(box.Get());
  EXPECT_EQ(12u, rings.GetNbEdges());
  for (const auto& entry : rings) {
    // On a closed box each edge belongs to exactly two different faces, and the edge must be found
    // in both although they run along it in opposite directions.
    ASSERT_EQ(2u, entry.second.size());
    EXPECT_NE(entry.second[0], entry.second[1]);
    EXPECT_GE(entry.second[0]->FindEdgePosition(entry.first), 0);
    EXPECT_GE(entry.second[1]->FindEdgePosition(entry.first), 0);
  }

  // Polyhedra added in order: each ring lists the first polyhedron's faces first; nulls skipped.
  KIVDUXBSPEdgePseudoTopo both(std::vector<const KIVDUXBSPPolyhedron*>{box.Get(), nullptr, openBox.Get()});
  EXPECT_EQ(24u, both.GetNbEdges());  // the two boxes share no point object
  size_t uses = 0;
  for (const auto& entry : both) uses += entry.second.size();
  // The closed box contributes 12 edges with 2 faces each, the open box 5 faces with 4 edges each.
  EXPECT_EQ(24u + 20u, uses);

  KIVDUXBSPEdgePseudoTopo single(box->GetPolygon(0));
  EXPECT_EQ(4u, single.GetNbEdges());
  // An edge from a point to itself cannot be a side of the face, so it is certain to be absent
  // from the map.
  const KIVDUXBSPPolygonEdge unknown(box->GetPolygon(0)->GetCachedPoint(0), box->GetPolygon(0)->GetCachedPoint(0));
  EXPECT_TRUE(single.GetEdgeRing(unknown).empty());
  // Looking up an absent edge adds an entry with an empty ring, so the count goes from 4 to 5.
  // Code that relies on GetNbEdges must read it before such a lookup.
  EXPECT_EQ(5u, single.GetNbEdges());
  KIVDUXBSPEdgePseudoTopo copy(single);
  EXPECT_EQ(5u, copy.GetNbEdges());
  // The cast selects the constructor for a polygon, since a bare nullptr would fit the polyhedron
  // pointer equally well.
  EXPECT_EQ(0u, KIVDUXBSPEdgePseudoTopo(static_cast<const KIVDUXBSPPolygon*>(nullptr)).GetNbEdges());
}
