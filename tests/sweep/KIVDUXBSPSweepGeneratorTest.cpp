/*
 * Tests what the base sweep generator does around a variant's own sweep, using a small subclass
 * that returns ready-made pieces or a chosen error. Run is checked for cutting a range into
 * intervals, trimming the result trees and passing records through the manager. The protected
 * steps that fill the output and reduce pieces to one are called directly on hand-built pieces.
 * Pieces carry raw pointers to counted objects, so each test must release exactly the references
 * it ends up with.
 */
#include "KIVDUXBSPSweepGenerator.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {
typedef KIVDUXBSPSweepGenerator::SweepResult_t SweepResult;
typedef KIVDUXBSPSweepGenerator::PieceOfSweepResult_t Piece;

// A variant whose run appends a box tree with its region as one piece, or fails.
class TestGenerator : public KIVDUXBSPSweepGenerator {
public:
  // There is no tool, since RunInternal never asks for one. The manager may be null in tests that
  // do not call Run.
  TestGenerator(KIVDUXBSPSweepGeneratorManager* manager) : KIVDUXBSPSweepGenerator(nullptr, KIVVORNTrajectory::Move25Axes, manager) {}
  KIVDUXBSPComputedSweepInfo* GetComputedSweepInfo() override { return &info; }
  // Only remembers the pointer, so that a test can compare it with the manager's own record.
  void SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo* p) override { previous = p; }

  KIVDUXErrorTypes RunInternal(int start, int end, SweepResult_t& result, PlanePositionMap*,
                               KIVDUXBSPSilhouetteDescriptor*) override {
    // Noted before the failure check, so a failing interval appears in the list too.
    intervals.emplace_back(start, end);
    // The list already includes this call: with failAfter 2, the third interval is the first to
    // fail, as 3 > 2.
    if (fail != KIVDUXNoError && static_cast<int>(intervals.size()) > failAfter) return fail;
    Piece piece;
    piece.m_OBB = KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1));
    piece.m_Tree = new KIVDUXBSPTree(piece.m_OBB, nullptr, KIVDUXBSPTreeNode::InSide);
    // Copying a piece takes no reference on its tree. The one from new passes to the result, and
    // the caller has to release it.
    result.m_Pieces.push_back(piece);
    // Set on success only, so a failing run leaves the value that the test put there.
    info.m_MoveKind = 3;
    return KIVDUXNoError;
  }
  using KIVDUXBSPSweepGenerator::FillOutputStruct;
  using KIVDUXBSPSweepGenerator::ReduceByBooleanOpe;
  using KIVDUXBSPSweepGenerator::m_SegmentEnd;
  using KIVDUXBSPSweepGenerator::m_SegmentStart;
  using KIVDUXBSPSweepGenerator::m_SweepDirection;
  using KIVDUXBSPSweepGenerator::m_ToolPoints;

  KIVDUXBSPComputedSweepInfo info;
  KIVDUXBSPComputedSweepInfo* previous = nullptr;
  KIVDUXErrorTypes fail = KIVDUXNoError;
  // Number of intervals that may succeed, counted from the last time the list was emptied; 0 makes
  // the first one fail.
  int failAfter = 0;
  std::vector<std::pair<int, int>> intervals;
};

// Totals over a tree's nodes, used to tell a trimmed tree from a full one.
struct NodeCensus {
  int subHyperplanes = 0, regions = 0, upToDate = 0;
};
NodeCensus Census(const KIVDUXBSPTree& tree) {
  NodeCensus c;
  tree.IterateOverNodeAndCallFunction([&c](KIVDUXBSPTreeNode* node, bool&) {
    c.subHyperplanes += node->GetSubHyperplane() != nullptr;
    c.regions += node->GetBoundaryPolyhedron() != nullptr;
    c.upToDate += node->IsRegionUpToDate();
  });
  return c;
}
}  // namespace

// A range is swept interval by interval, each framed by the manager; a failing interval
// ends the run with its code.
TEST(KIVDUXBSPSweepGenerator, RunSweepsEveryIntervalOfTheRange) {
  KIVDUXBSPSweepGeneratorManager manager(nullptr);
  TestGenerator generator(&manager);
  SweepResult result;
  ASSERT_EQ(KIVDUXNoError, generator.Run(2, 6, result, nullptr, nullptr));
  // The range bounds are point indices, so 2 to 6 spans four segments and leaves four pieces.
  const std::vector<std::pair<int, int>> every = {{2, 3}, {3, 4}, {4, 5}, {5, 6}};
  EXPECT_EQ(every, generator.intervals);
  EXPECT_EQ(4u, result.m_Pieces.size());
  // A range whose ends coincide holds no segment and is refused with an error, not treated as an
  // empty success.
  EXPECT_EQ(KIVDUXBadIndexRange, generator.Run(3, 3, result, nullptr, nullptr));
  // failAfter is compared with the length of this list, so the four old entries must go first.
  generator.intervals.clear();
  generator.fail = KIVDUXImpossibleCase;
  generator.failAfter = 2;
  EXPECT_EQ(KIVDUXImpossibleCase, generator.Run(0, 5, result, nullptr, nullptr));
  // Intervals 0-1 and 1-2 succeed, 2-3 is noted and fails, and 3-4 and 4-5 are never tried.
  EXPECT_EQ(3u, generator.intervals.size());
  for (Piece& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
}

// A run trims every result tree, earlier pieces included, down to the root's stale region;
// a failing run trims nothing and leaves the manager's records as the previous run left them.
TEST(KIVDUXBSPSweepGenerator, RunTrimsTreesAndFramesTheManager) {
  KIVDUXBSPSweepGeneratorManager manager(nullptr);
  TestGenerator generator(&manager);
  SweepResult result;
  ASSERT_EQ(KIVDUXNoError, generator.Run(0, 1, result, nullptr, nullptr));
  EXPECT_EQ(3, manager.GetPreviousComputedSweepInfo()->m_MoveKind);
  EXPECT_EQ(3, manager.GetCurrentComputedSweepInfo()->m_MoveKind);
  // The generator was handed the manager's own record by pointer, so it sees later updates without
  // being told again.
  EXPECT_EQ(manager.GetPreviousComputedSweepInfo(), generator.previous);
  const NodeCensus trimmed = Census(*result.m_Pieces[0].m_Tree);
  EXPECT_EQ(0, trimmed.subHyperplanes);
  // One region is left in the whole tree, it is not up to date, and the last check of this group
  // places it at the root.
  EXPECT_EQ(1, trimmed.regions);
  EXPECT_EQ(0, trimmed.upToDate);
  EXPECT_NE(nullptr, result.m_Pieces[0].m_Tree->GetRootNode()->GetBoundaryPolyhedron());

  // Stands in for a piece left by an earlier run: its tree is made by hand and has not been
  // through Run.
  Piece untrimmed;
  untrimmed.m_Tree = new KIVDUXBSPTree(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr, KIVDUXBSPTreeNode::InSide);
  const NodeCensus before = Census(*untrimmed.m_Tree);
  // Without sub-hyperplanes to begin with, the trimming checks below would pass without proving
  // anything.
  ASSERT_GT(before.subHyperplanes, 0);
  result.m_Pieces.push_back(untrimmed);
  // A marker: had the failing run handed its record on, the manager would show 5 instead of 3.
  generator.info.m_MoveKind = 5;
  generator.fail = KIVDUXImpossibleCase;
  EXPECT_EQ(KIVDUXImpossibleCase, generator.Run(0, 1, result, nullptr, nullptr));
  EXPECT_EQ(before.subHyperplanes, Census(*result.m_Pieces[1].m_Tree).subHyperplanes);
  EXPECT_EQ(3, manager.GetPreviousComputedSweepInfo()->m_MoveKind);
  generator.fail = KIVDUXNoError;
  ASSERT_EQ(KIVDUXNoError, generator.Run(0, 1, result, nullptr, nullptr));
  // Index 1 is the handmade tree, while this run's own piece went in at index 2, so trimming
  // covers the whole result and not just the new pieces.
  EXPECT_EQ(0, Census(*result.m_Pieces[1].m_Tree).subHyperplanes);
  for (Piece& piece : result.m_Pieces) piece.m_Tree->Release();
}

TEST(KIVDUXBSPSweepGenerator, OutputStructAndReduction) {
  TestGenerator generator(nullptr);
  SweepResult result;
  std::vector<Piece> pieces;
  // An empty list is an error for both steps, but each has its own code.
  EXPECT_EQ(KIVDUXNoSweepPiece, generator.FillOutputStruct(pieces, result, 0, 1));
  Piece out;
  EXPECT_EQ(KIVDUXNoSweepPieceFound, generator.ReduceByBooleanOpe(pieces, out));

  KIVDUXBSPPlane* plane = new KIVDUXBSPPlane(0, 0, 1, 0);
  Piece one;
  one.m_IsConvex = true;
  one.m_BoundingPlanes[4] = plane;
  one.m_OBB = KIVMathOBB(KIVMathBox(0, 0, 0, 2, 2, 2));
  one.m_Polyhedron = new KIVDUXBSPPolyhedron();
  one.m_Tree = new KIVDUXBSPTree();
  pieces.push_back(one);
  ASSERT_EQ(KIVDUXNoError, generator.FillOutputStruct(pieces, result, 0, 1));
  // With a single piece the result takes over that piece's convexity, bounding planes and box.
  EXPECT_TRUE(result.m_IsConvex);
  EXPECT_EQ(plane, result.m_BoundingPlanes[4]);
  EXPECT_NEAR(2.0, result.m_OBB.GetBox().high[0], 1e-9);
  ASSERT_EQ(KIVDUXNoError, generator.ReduceByBooleanOpe(pieces, out));
  // Nothing has to be united, so out gets the very polyhedron of the piece, with a reference of
  // its own that the caller must release.
  EXPECT_EQ(one.m_Polyhedron, out.m_Polyhedron);
  EXPECT_EQ(1, one.m_Polyhedron->GetRefCount());
  EXPECT_EQ(1, one.m_Tree->GetRefCount());
  EXPECT_EQ(plane, out.m_BoundingPlanes[4]);

  // Two pieces: not convex, a box around the tool at every point of the range.
  pieces.push_back(one);
  // Tool points are offsets from the tool position, so the far corner of the box is the last path
  // point plus the largest offsets: (5, 5, 0) with 1 in x and 3 in z gives (6, 5, 3).
  generator.m_ToolPoints = {{0, 0, 0}, {1, 0, 0}, {0, 0, 3}};
  KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
  generator.SetTrajectory(path);
  // The path is still needed below, so the generator must hold its own reference by now.
  path->Release();
  SweepResult several;
  ASSERT_EQ(KIVDUXNoError, generator.FillOutputStruct(pieces, several, 0, 2));
  EXPECT_FALSE(several.m_IsConvex);
  EXPECT_TRUE(several.m_OBB.IsContaining(KIVMathPoint(6, 5, 3), 1e-9));
  EXPECT_TRUE(several.m_OBB.IsContaining(KIVMathPoint(0, 0, 0), 1e-9));
  SweepResult none;
  // A reversed range contains no point: the call succeeds and the box stays empty, unlike Run,
  // which refuses a range without a segment.
  ASSERT_EQ(KIVDUXNoError, generator.FillOutputStruct(pieces, none, 2, 1));
  EXPECT_TRUE(none.m_OBB.IsEmpty());
  // Past the trajectory there is no tool position to enclose.
  EXPECT_EQ(KIVDUXFailure, generator.FillOutputStruct(pieces, none, 0, 3));

  // One release for the reference from new and one for the reference taken for out. The second
  // entry in pieces is a plain copy and adds none.
  for (int k = 0; k < 2; ++k) {
    one.m_Polyhedron->Release();
    one.m_Tree->Release();
  }
  // Released once only: the pieces, the results and out all copied this pointer without taking a
  // reference.
  plane->Release();
}

TEST(KIVDUXBSPSweepGenerator, SweepPointsAndSidePlaneOrder) {
  TestGenerator generator(nullptr);
  generator.m_ToolPoints = {{0, 0, 0}, {0, 1, 0}};
  generator.m_SegmentStart = {10, 0, 0};
  generator.m_SegmentEnd = {20, 0, 0};
  const std::vector<KIVMathPoint> points = generator.GetSweepPoints();
  // The order is by tool point, and for each the start position comes before the end position.
  const std::vector<KIVMathPoint> expected = {{10, 0, 0}, {20, 0, 0}, {10, 1, 0}, {20, 1, 0}};
  EXPECT_EQ(expected, points);
  // Depends on the tool points and the given position alone: (0, 1, 0) moved by (1, 2, 3) is (1,
  // 3, 3), whatever the segment.
  EXPECT_EQ((std::vector<KIVMathPoint>{{1, 2, 3}, {1, 3, 3}}), generator.GetToolPointAtPos({1, 2, 3}));

  generator.m_SweepDirection = {1, 0, 0};
  KIVDUXBSPPlane* minusX = new KIVDUXBSPPlane(-1, 0, 0, 0);
  KIVDUXBSPPlane* plusY = new KIVDUXBSPPlane(0, 1, 0, 0);
  KIVDUXBSPPlane* plusX = new KIVDUXBSPPlane(1, 0, 0, 0);
  std::vector<KIVDUXBSPPlane*> planes = {plusX, minusX, plusY};
  // Sorts by how far the normal points along the sweep direction: -1, 0, then 1, so planes facing
  // against the motion come first. std::sort needs a strict order, so the comparison must be false
  // for two equal values.
  std::sort(planes.begin(), planes.end(),
            [&generator](const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b) { return generator.ComparePlanesAlongDirection(a, b); });
  EXPECT_EQ((std::vector<KIVDUXBSPPlane*>{minusX, plusY, plusX}), planes);
  for (KIVDUXBSPPlane* p : planes) p->Release();
}

// At unload the two bottom-plane counters are reported just before the tree's counters.
TEST(KIVDUXBSPSweepGeneratorDeathTest, CountersReportedAtUnload) {
  // This style runs the test program afresh for the child process, so the counters start clean
  // there and the values stored in it do not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit destroys static objects, which is when the report is written; an abort would skip
  // it. The expected text is matched against the child's standard error, and its line order is
  // part of the check.
  EXPECT_EXIT(
      {
        KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.store(7);
        KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes.store(12);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\*\\*\\* KIVDUXBSPSweepGeneratorDumbDumper Nb reused bottom planes :\t7\t \\*\\*\\*\n"
      "\\*\\*\\* KIVDUXBSPSweepGeneratorDumbDumper Nb total bottom planes :\t12\t \\*\\*\\*\n"
      "\\*\\*\\* KIVDUXBSPBSPTree Counter :");
}

// Two overlapping convex pieces become one piece without a tree, not convex, made of the
// display polygons of their union, closed, of the union's volume, boxed around both.
TEST(KIVDUXBSPSweepGenerator, ReductionOfSeveralPiecesIsTheirUnion) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  TestGenerator generator(nullptr);
  // The union needs a factory for its new objects and a global box that encloses every piece, so
  // both are set before the reduction.
  generator.SetObjectFactory(factory.get());
  generator.SetGlobalOBB(KIVMathOBB(KIVMathBox(-10, -10, -10, 10, 10, 10)));
  const KIVMathBox boxes[2] = {KIVMathBox(0, 0, 0, 2, 2, 2), KIVMathBox(1, 1, 0, 3, 3, 2)};
  std::vector<Piece> pieces(2);
  for (int k = 0; k < 2; ++k) {
    pieces[k].m_OBB = KIVMathOBB(boxes[k]);
    pieces[k].m_Polyhedron = new KIVDUXBSPPolyhedron(pieces[k].m_OBB, factory.get());
    pieces[k].m_IsConvex = true;
  }
  Piece out;
  ASSERT_EQ(KIVDUXNoError, generator.ReduceByBooleanOpe(pieces, out));
  ASSERT_NE(nullptr, out.m_Polyhedron);
  EXPECT_EQ(nullptr, out.m_Tree);
  EXPECT_FALSE(out.m_IsConvex);
  // The boxes overlap in a block of 1 x 1 x 2, which must be counted once: 8 + 8 - 2 = 14.
  EXPECT_NEAR(8 + 8 - 2, KIVDUXTestSweepVolume(*out.m_Polyhedron), 1e-9);
  for (const KIVMathBox& box : boxes) EXPECT_TRUE(out.m_OBB.IsContaining(KIVMathOBB(box), 1e-9));
  // The surface: L-shaped top and bottom of 7 each, and eight sides of 4, 4, 2, 2 per box.
  double area = 0.0;
  KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*out.m_Polyhedron, area, false);
  // Each L is 4 + 4 - 1 = 7. Of each box's four sides, two stay whole and two lose half to the
  // other box, so the total is 14 + 24 = 38.
  EXPECT_NEAR(7 + 7 + 2 * (4 + 4 + 2 + 2), area, 1e-9);
  // Unlike the single-piece case, this polyhedron is a new one, separate from those of the pieces
  // released next.
  out.m_Polyhedron->Release();
  for (Piece& piece : pieces) piece.m_Polyhedron->Release();
}

// Pieces that meet on a face, as the convex pieces of a tool do: the union shows nothing
// on the face they share, in either order.
TEST(KIVDUXBSPSweepGenerator, ReductionOfPiecesMeetingOnAFaceShowsNoInnerFace) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  const KIVMathBox below(0, 0, 0, 2, 2, 2), above(0, 0, 2, 2, 2, 4);
  for (const bool belowFirst : {true, false}) {
    SCOPED_TRACE(belowFirst ? "below first" : "above first");
    TestGenerator generator(nullptr);
    generator.SetObjectFactory(factory.get());
    generator.SetGlobalOBB(KIVMathOBB(KIVMathBox(-10, -10, -10, 10, 10, 10)));
    std::vector<Piece> pieces(2);
    for (int k = 0; k < 2; ++k) {
      // Puts the lower box at index 0 in the first pass and at index 1 in the second.
      pieces[k].m_OBB = KIVMathOBB((k == 0) == belowFirst ? below : above);
      pieces[k].m_Polyhedron = new KIVDUXBSPPolyhedron(pieces[k].m_OBB, factory.get());
      pieces[k].m_IsConvex = true;
    }
    Piece out;
    ASSERT_EQ(KIVDUXNoError, generator.ReduceByBooleanOpe(pieces, out));
    ASSERT_NE(nullptr, out.m_Polyhedron);
    // The boxes touch at height 2 without overlapping, so the volumes simply add up.
    EXPECT_NEAR(16, KIVDUXTestSweepVolume(*out.m_Polyhedron), 1e-9);
    // The surface of the 2 x 2 x 4 box alone.
    double area = 0.0;
    KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*out.m_Polyhedron, area, false);
    // Two ends of 4 and four sides of 8 make 40. The volume cannot reveal a leftover inner face,
    // but the area can: the shared square would add 4 for each copy kept.
    EXPECT_NEAR(2 * 4 + 4 * 8, area, 1e-9);
    out.m_Polyhedron->Release();
    for (Piece& piece : pieces) piece.m_Polyhedron->Release();
  }
}
