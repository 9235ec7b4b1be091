/*
 * Builds trees from small solids, runs the visual closure on them, and checks the display polygons
 * held by the inner nodes with exact arithmetic. The usual path is to build a tree, collect its
 * polygons and record their state, run the closure while capturing its log, then collect again and
 * compare. The closure edits the tree's own polygons, so whatever a test needs from the earlier
 * state must be saved before the run. Log counts are checked as strictly as geometry, because they
 * show how many points were merged and how many polygons received vertices.
 */
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeVisuClosureOperator.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTestClosureSolids.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// The caller's text brings its own separator, since the lines differ there: " : 24 points to test"
// but " After Merge: 8 points".
std::string Line(const std::string& text) { return "KIVDUXBSPPolyhedronClosureOperator" + text + "\n"; }

// The information lines of one run, from the counts they must show.
std::string ExpectedLog(size_t points, size_t groups, size_t merged, size_t polygonsToInsert) {
  // The count after the merge is derived, not passed: 24 points with 16 merged must print 8. An
  // unsigned subtraction, so merged must not exceed points.
  return "[i] " + Line(" : " + std::to_string(points) + " points to test") + "[i] " +
         Line(" : " + std::to_string(groups) + " different point signature") + "[i] " +
         Line(" : " + std::to_string(merged) + " have been merged") + "[i] " +
         Line(" After Merge: " + std::to_string(points - merged) + " points") + "[i] " +
         Line(" : " + std::to_string(polygonsToInsert) + " polygons to be inserted");
}

// Runs one closure and returns the text it printed, leaving its result in code. The output object
// is global and is handed a pointer to a local sink, so the sink must be detached before returning
// or later output would reach a destroyed object.
std::string RunClosure(KIVDUXBSPTree* tree, KIVDUXErrorTypes& code, KIVDUXPerfo* spy = nullptr) {
  KIVPYXRecordingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVDUXBSPTreeVisuClosureOperator closure(tree);
  closure.SetSpy(spy);
  code = closure.Run();
  KIVPYXOutput::GetOut().SetSink(nullptr);
  return sink.Text();
}

// Counts places rather than point objects: coordinates are solved exactly and compared as text, so
// no tolerance is involved and two objects at one corner count once.
size_t DistinctPositions(const KIVDUXBSPPolyhedron& surface) {
  std::set<std::string> positions;
  for (const KIVDUXBSPPoint* point : surface.GetAllPoints()) {
    const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(point);
    positions.insert(p.x.get_str() + "," + p.y.get_str() + "," + p.z.get_str());
  }
  return positions.size();
}

class ClosureTest : public ::testing::TestWithParam<KIVDUXTestClosureSolid> {
protected:
  // A fresh fixture is made for each case, so cases share no factory, and the member outlives the
  // trees and polyhedra held by locals of the test body.
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

// After the closure the display polygons are one closed surface of the solid's area and
// volume; a second closure finds nothing left to do.
TEST_P(ClosureTest, DisplayPolygonsBecomeOneClosedSurface) {
  const KIVDUXTestClosureSolid& solid = GetParam();
  TreeRef tree = KIVDUXTestClosureBuildTree(solid, m_Factory.get());
  ASSERT_TRUE(tree);
  PolyhedronRef before = KIVDUXTestClosureCollect(*tree);
  // The area is already right before the closure; what is missing is shared corners. Checking it
  // here separates a badly built tree from a closure that changes the shape.
  ASSERT_EQ(KIVDUXTestClosureArea(*before), KIVDUXTestClosureCellArea(solid));
  // Node by node, the display polygons do not share their corners.
  ASSERT_NE(KIVDUXTestClosureCheckWatertight(*before), "");
  const size_t pointsBefore = before->GetAllPoints().size();
  const size_t positions = DistinctPositions(*before);
  // Keyed by polygon address, which works because the closure keeps the polygon objects. A
  // replaced polygon would be looked up as size 0 and counted as grown.
  std::map<const KIVDUXBSPPolygon*, int> sizesBefore;
  for (const KIVDUXBSPPolygon* polygon : before->GetPolygons()) sizesBefore[polygon] = polygon->GetNbPoints();

  KIVDUXErrorTypes code = KIVDUXFailure;
  const std::string log = RunClosure(tree.Get(), code);
  EXPECT_EQ(code, KIVDUXNoError);

  PolyhedronRef after = KIVDUXTestClosureCollect(*tree);
  EXPECT_EQ(KIVDUXTestClosureCheckWatertight(*after), "") << solid.name;
  EXPECT_EQ(KIVDUXTestClosureArea(*after), KIVDUXTestClosureCellArea(solid));
  EXPECT_EQ(KIVDUXTestSplitVolume(*after), KIVDUXTestClosureCellVolume(solid));
  ASSERT_EQ(after->GetNbPolygons(), before->GetNbPolygons());
  size_t grown = 0;
  // Merging swaps a corner for another object at the same place and leaves the size alone, so a
  // larger size means inserted vertices. A polygon that gains several still adds one, as the log
  // counts polygons.
  for (const KIVDUXBSPPolygon* polygon : after->GetPolygons()) grown += polygon->GetNbPoints() > sizesBefore[polygon];
  EXPECT_EQ(after->GetAllPoints().size(), positions);
  // One signature group per point of space.
  EXPECT_EQ(log, ExpectedLog(pointsBefore, positions, pointsBefore - positions, grown));
  // Guards the case itself: a solid marked as having T-junctions must make at least one polygon
  // grow, or the insertion would go untested.
  if (solid.tJunctions) {
    EXPECT_GT(grown, 0u) << "the case has no T-junction";
  }

  const std::vector<std::string> closed = KIVDUXTestClosureDescribe(*tree);
  // On a closed surface each position already has a single object, so points and groups are equal,
  // and both the merged and the insertion counts are zero.
  EXPECT_EQ(RunClosure(tree.Get(), code), ExpectedLog(positions, positions, 0, 0));
  EXPECT_EQ(KIVDUXTestClosureDescribe(*tree), closed);
}

// The lambda makes the solid's name part of the test name, so names must be unique within the list
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Solids, ClosureTest, ::testing::ValuesIn(KIVDUXTestClosureSolids()),
                         [](const ::testing::TestParamInfo<KIVDUXTestClosureSolid>& info) { return info.param.name; });
// Boxes meeting at a face put opposite plane objects on it: the face inside the solid
// must not be shown.
INSTANTIATE_TEST_SUITE_P(OutwardPlaneSolids, ClosureTest,
                         ::testing::ValuesIn(KIVDUXTestClosureWithOutwardPlanes(KIVDUXTestClosureSolids())),
                         [](const ::testing::TestParamInfo<KIVDUXTestClosureSolid>& info) { return info.param.name; });
// Takes the same arguments as the RandomSolids suite below; change both together to keep the two
// suites comparable.
INSTANTIATE_TEST_SUITE_P(RandomOutwardPlaneSolids, ClosureTest,
                         ::testing::ValuesIn(KIVDUXTestClosureWithOutwardPlanes(KIVDUXTestClosureRandomSolids(6, 4110))),
                         [](const ::testing::TestParamInfo<KIVDUXTestClosureSolid>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(RandomSolids, ClosureTest, ::testing::ValuesIn(KIVDUXTestClosureRandomSolids(6, 4110)),
                         [](const ::testing::TestParamInfo<KIVDUXTestClosureSolid>& info) { return info.param.name; });

// Of the point objects at one place the one met first in the closure's walk of the tree
// (depth first, right subtree first) is kept, everywhere: never the one of lowest address.
TEST(ClosureOperatorTest, FirstCollectedSurvives) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  TreeRef tree = KIVDUXTestClosureBuildTree(KIVDUXTestClosureSolids().front(), factory.get());
  ASSERT_TRUE(tree);
  std::map<std::string, const KIVDUXBSPPoint*> first;
  auto key = [](const KIVDUXBSPPoint* point) {
    const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(point);
    return p.x.get_str() + "," + p.y.get_str() + "," + p.z.get_str();
  };
  // An explicit stack that repeats the closure's walk. The expected survivors depend on this
  // order, so it must change together with the operator's.
  std::vector<const KIVDUXBSPTreeNode*> pending = {tree->GetRootNode()};
  while (!pending.empty()) {
    const KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    if (!node->IsALeaf() && node->GetVisuPolyhedron())
      for (KIVDUXBSPPolygon* polygon : node->GetVisuPolyhedron()->GetPolygons())
        for (int k = 0; polygon && k < polygon->GetNbPoints(); ++k)
          first.emplace(key(polygon->GetCachedPoint(k)), polygon->GetCachedPoint(k));
    // Last in is first out, so the left child is pushed first to have the right one visited first.
    // Null children are pushed too and dropped when popped.
    pending.push_back(node->GetLeftChild());
    pending.push_back(node->GetRightChild());
  }
  ASSERT_EQ(first.size(), 8u);
  KIVDUXErrorTypes code = KIVDUXFailure;
  RunClosure(tree.Get(), code);
  PolyhedronRef after = KIVDUXTestClosureCollect(*tree);
  ASSERT_EQ(after->GetAllPoints().size(), 8u);
  // If a position was not recorded, operator[] yields null and the comparison fails instead of
  // passing unnoticed.
  for (const KIVDUXBSPPoint* point : after->GetAllPoints()) EXPECT_EQ(point, first[key(point)]);
}

// The edit does not depend on how the tasks are scheduled: one worker or all of them give
// the same polygons, vertex by vertex.
TEST(ClosureOperatorTest, SameEditWithOneWorkerOrMany) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  for (const KIVDUXTestClosureSolid& solid : KIVDUXTestClosureSolids()) {
    TreeRef alone = KIVDUXTestClosureBuildTree(solid, factory.get());
    TreeRef shared = KIVDUXTestClosureBuildTree(solid, factory.get());
    ASSERT_TRUE(alone && shared);
    // Both trees must start out equal, so that a difference found later can only come from the
    // closure runs.
    ASSERT_EQ(KIVDUXTestClosureDescribe(*alone), KIVDUXTestClosureDescribe(*shared));
    KIVDUXErrorTypes code = KIVDUXFailure;
    // An arena of one slot, which the calling thread takes in execute, so the closure's tasks have
    // no second worker. The other tree runs in the default arena.
    oneapi::tbb::task_arena one(1);
    one.execute([&] { RunClosure(alone.Get(), code); });
    RunClosure(shared.Get(), code);
    EXPECT_EQ(KIVDUXTestClosureDescribe(*alone), KIVDUXTestClosureDescribe(*shared)) << solid.name;
  }
}

// A node that became a leaf may keep its old display polyhedron. It is no surface and is
// not exported: its corners, one of them inside an edge of the box, change nothing.
TEST(ClosureOperatorTest, DisplayPolygonsLeftOnLeavesAreIgnored) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  TreeRef tree = KIVDUXTestClosureBuildTree(KIVDUXTestClosureSolids().front(), factory.get());
  ASSERT_TRUE(tree);
  // x = 0, y in [0,2], z in [0,1]: (0,2,0) lies inside the box's edge from (0,0,0) to (0,3,0).
  KIVDUXScopedRef<KIVDUXBSPPolygon> ghost =
      KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(KIVDUXTestRegionRectangle(factory.get(), 0, -1, 0, 0, 2, 0, 1));
  PolyhedronRef old = PolyhedronRef::Adopt(KIVDUXTestRegionPolyhedron({ghost.Get()}, {1}));
  KIVDUXTestRegionLeaves(tree->GetRootNode()).front()->SetVisuPolyhedron(old.Get());
  // A copy of the corner pointers, compared by address afterwards: even swapping a corner for an
  // equal point at the same place would be noticed.
  const std::vector<KIVDUXBSPPoint*> ghostCorners = ghost->GetPoints();

  KIVDUXErrorTypes code = KIVDUXFailure;
  const std::string log = RunClosure(tree.Get(), code);
  EXPECT_EQ(code, KIVDUXNoError);
  // Six faces with four corners each give 24 points at 8 places, so 16 are merged. Had the leaf's
  // rectangle been walked, its four corners would make it 28.
  EXPECT_EQ(log, ExpectedLog(24, 8, 16, 0));
  EXPECT_EQ(ghost->GetPoints(), ghostCorners);
  PolyhedronRef after = KIVDUXTestClosureCollect(*tree);
  EXPECT_EQ(KIVDUXTestClosureCheckWatertight(*after), "");
  EXPECT_EQ(after->GetAllPoints().size(), 8u);
}

TEST(ClosureOperatorTest, NoTreeAndNoDisplayPolygons) {
  KIVDUXPerfo spy;
  // Starts as success so that the failure expected below has to come from the run itself.
  KIVDUXErrorTypes code = KIVDUXNoError;
  EXPECT_EQ(RunClosure(nullptr, code, &spy), "");
  EXPECT_EQ(code, KIVDUXFailure);
  // Equal to the dump of an unused spy: a null tree is refused before anything is timed or
  // printed.
  EXPECT_EQ(spy.Dump(), KIVDUXPerfo().Dump());

  // A converted box without display polygons.
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  PolyhedronRef box =
      PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), factory.get()));
  KIVDUXBSPConvertPolyhedronToTreeOperator convert(*box, nullptr);
  convert.m_IsConvex = true;
  ASSERT_EQ(convert.Run(), KIVDUXNoError);
  TreeRef tree = TreeRef::Adopt(convert.GetTree());
  // A tree with nothing to display is a success, unlike a null tree, and still prints all five
  // information lines with zero counts.
  EXPECT_EQ(RunClosure(tree.Get(), code, &spy), ExpectedLog(0, 0, 0, 0));
  EXPECT_EQ(code, KIVDUXNoError);
}

TEST(ClosureOperatorTest, EveryStageIsTimedWithASpy) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  TreeRef tree = KIVDUXTestClosureBuildTree(KIVDUXTestClosureSolids()[1], factory.get());
  ASSERT_TRUE(tree);
  KIVDUXPerfo spy;
  KIVDUXErrorTypes code = KIVDUXFailure;
  const std::string log = RunClosure(tree.Get(), code, &spy);
  EXPECT_EQ(code, KIVDUXNoError);
  // The names are lookup keys under "ClosureOpe", so renaming a stage in the operator breaks this
  // test. One call each shows that no stage is skipped or entered twice.
  for (const char* step : {"AllInOnce", "InitByCollect", "PointsSignature", "MergeDupPoint", "TJunctions",
                           "InsertTJunctions"}) {
    KIVDUXPerfo::Timer timer;
    ASSERT_TRUE(spy.GetTimer("ClosureOpe", step, timer)) << step;
    EXPECT_EQ(timer.calls, 1u) << step;
    EXPECT_EQ(timer.depth, 0) << step;
  }
  // Information lines: "[i] " in colour 13, the text in colour 7.
  KIVPYXRecordingSink sink;
  // Sets the sink by hand because RunClosure returns the text without colours. The tree is already
  // closed here, but the information lines are printed all the same.
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVDUXBSPTreeVisuClosureOperator(tree.Get()).Run();
  KIVPYXOutput::GetOut().SetSink(nullptr);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(sink.TextWithColors().rfind("<c:13>[i] <c:7>KIVDUXBSPPolyhedronClosureOperator : ", 0), 0u)
      << sink.TextWithColors();
}
