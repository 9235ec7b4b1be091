/*
 * Rebuilds a BSP tree, or the part below one node, with both strategies and checks that the solid
 * it describes stays the same. The tests record node counts, plane uses, links and partition
 * leaves before Run, then compare them afterwards, because Run replaces the nodes. Further tests
 * cover which partition entries are dropped, runs that must be refused without touching the tree,
 * and the plane choice of the split-minimising selector on its own. Solids, trees and polygons are
 * made with the fixture's factory.
 */
#include "CMinimizeSplitsPlaneSelector.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRecomputeTreeOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestRebuildTrees.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXBSPRecomputeTreeOpe Recompute;

// The area is an exact rational, so callers compare it with EXPECT_EQ and no tolerance. The
// polygon count is dropped; inward is handed back to the caller.
mpq_class DisplayArea(const KIVDUXBSPTree& tree, int& inward) {
  int polygons = 0;
  return KIVDUXTestRegionDisplayArea(tree, polygons, inward);
}

// Uses of each plane by the inner nodes below start, and the most any plane carrying a
// display polygon there was used.
size_t MostUsedDisplayPlane(const KIVDUXBSPTree& tree, Node* start, std::map<KIVDUXBSPPlane*, size_t>& uses) {
  // Planes are only collected during the walk and looked up afterwards: a node visited later can
  // still raise the count of a plane met earlier.
  std::vector<KIVDUXBSPPlane*> displayPlanes;
  tree.IterateOverNodeAndCallFunction(
      [&](Node* node, bool&) {
        if (node->IsALeaf()) return;
        ++uses[node->GetPlane()];
        if (const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron())
          for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) displayPlanes.push_back(polygon->GetSupportingPlane());
      },
      start);
  size_t most = 0;
  for (KIVDUXBSPPlane* plane : displayPlanes) most = std::max(most, uses[plane]);
  return most;
}

class RecomputeTest : public ::testing::Test {
protected:
  // Built anew for each test and destroyed after the test body, so it outlives the solids and
  // trees made there.
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

TEST_F(RecomputeTest, BothStrategiesKeepTheSolidWithFewerNodes) {
  for (Recompute::Strategy strategy : {Recompute::BalancedTree, Recompute::MinimizeSplits})
    for (bool wholeTree : {false, true}) {
      SCOPED_TRACE(std::string(strategy == Recompute::BalancedTree ? "balanced" : "minimise splits") +
                   (wholeTree ? ", whole tree" : ", one cell"));
      // A new solid for each of the four combinations, since a run rewrites the tree.
      KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 36, 8u);
      KIVDUXBSPTree& tree = *solid.m_Tree;
      // The cell with the most nodes below it.
      Node* cell = nullptr;
      for (Node* candidate : KIVDUXTestRebuildCells(tree))
        if (!cell || candidate->GetLocalDepth() > cell->GetLocalDepth()) cell = candidate;
      Node* subTree = wholeTree ? tree.GetRootNode() : cell;
      // The mother and the side are noted before the run, as they are the only way to find the new
      // node afterwards. From then on subTree serves only as an address to compare, and is not
      // followed.
      Node* mother = subTree->GetMother();
      const bool wasLeft = mother && mother->GetLeftChild() == subTree;
      KIVDUXBSPPolyhedron* region = subTree->GetBoundaryPolyhedron();
      ASSERT_NE(region, nullptr);
      std::map<KIVDUXBSPPlane*, size_t> uses;
      // Counted before the run, while the old nodes and their display polygons are still in place.
      const size_t mostUsed = MostUsedDisplayPlane(tree, subTree, uses);
      const uint32_t nodesBefore = tree.GetNbNodes();
      const std::vector<Node*> leavesBefore = tree.GetSpatialPartitionLeaves();

      // A null node asks for the whole tree.
      Recompute recompute(&tree, wholeTree ? nullptr : cell, strategy);
      recompute.SetObjectFactory(m_Factory.get());
      ASSERT_EQ(recompute.Run(), KIVDUXNoError);

      Node* newRoot = wholeTree ? tree.GetRootNode() : (wasLeft ? mother->GetLeftChild() : mother->GetRightChild());
      ASSERT_NE(newRoot, subTree);
      EXPECT_EQ(newRoot->GetMother(), mother);
      // The new top node must carry the very same region object, not an equal one.
      EXPECT_EQ(newRoot->GetBoundaryPolyhedron(), region);
      EXPECT_LT(tree.GetNbNodes(), nodesBefore);
      int inward = 0;
      // Exact equality: a display polygon lost, doubled or cut wrongly on the way to the new nodes
      // would change the sum.
      EXPECT_EQ(DisplayArea(tree, inward), solid.SurfaceArea());
      EXPECT_EQ(inward, 0);
      EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
      if (strategy == Recompute::MinimizeSplits) {
        // Compares use counts, not planes, so any of several equally used planes passes. A plane
        // that no old node used is inserted with count 0 and fails unless mostUsed is 0.
        EXPECT_EQ(uses[newRoot->GetPlane()], mostUsed);
      }
      if (wholeTree) {
        // Rebuilding from the root removes the spatial partition, so its leaves and their counters
        // must go as well; rebuilding one cell must leave the list and its four counters alone.
        EXPECT_TRUE(tree.GetSpatialPartitionLeaves().empty());
        EXPECT_TRUE(tree.GetRebuildCounters().empty());
        EXPECT_FALSE(tree.DoTreeContainSpatialNodes());
      } else {
        EXPECT_EQ(tree.GetSpatialPartitionLeaves(), leavesBefore);
        EXPECT_EQ(tree.GetRebuildCounters().size(), 4u);
      }
    }
}

TEST_F(RecomputeTest, SubtreeAboveListedLeavesDropsOnlyTheirEntries) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 24, 5u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  oneapi::tbb::concurrent_vector<Node*> all;
  for (Node* leaf : tree.GetSpatialPartitionLeaves()) all.push_back(leaf);
  // Gives the leaves rebuild counters, expected to be 1 each below, so that the test can tell kept
  // entries from dropped ones.
  ASSERT_EQ(tree.RebuildOldTreeNode(all, 100), KIVDUXNoError);
  Node* half = tree.GetRootNode()->GetLeftChild();
  ASSERT_TRUE(half->IsSpartialPartitionNode());
  std::vector<Node*> survivors;
  for (Node* leaf : tree.GetSpatialPartitionLeaves()) {
    bool below = false;
    // Climbs the mother links from the leaf until it meets half or passes the root; a leaf that is
    // half itself counts as below.
    for (Node* up = leaf; up && !below; up = up->GetMother()) below = up == half;
    if (!below) survivors.push_back(leaf);
  }
  ASSERT_EQ(survivors.size(), 2u);

  Recompute recompute(&tree, half, Recompute::BalancedTree);
  recompute.SetObjectFactory(m_Factory.get());
  ASSERT_EQ(recompute.Run(), KIVDUXNoError);
  // Vector equality covers order too: the remaining leaves must keep their sequence.
  EXPECT_EQ(tree.GetSpatialPartitionLeaves(), survivors);
  ASSERT_EQ(tree.GetRebuildCounters().size(), 2u);
  for (Node* leaf : survivors) EXPECT_EQ(tree.GetRebuildCounters().at(leaf), 1);
  // Only one side of the root was rebuilt, so partition nodes must remain on the other.
  EXPECT_TRUE(tree.DoTreeContainSpatialNodes());
  EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
}

TEST_F(RecomputeTest, RefusedRunsChangeNothing) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 12, 3u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  // A text snapshot of the tree; after every refused run the tree must still give the same text.
  const std::string shape = KIVDUXTestTreeDescribe(tree.GetRootNode());
  std::vector<Node*> cells = KIVDUXTestRebuildCells(tree);
  // A box tree whose display polygons were never computed.
  KIVDUXScopedRef<KIVDUXBSPTree> bare = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      KIVDUXTestRegionBoxTree(m_Factory.get(), KIVMathBox(1, 1, 1, 3, 3, 3), Node::InSide, nullptr));
  const std::string bareShape = KIVDUXTestTreeDescribe(bare->GetRootNode());
  KIVDUXScopedRef<KIVDUXBSPTree> noRoot = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(m_Factory.get()));

  struct Case {
    const char* name;
    KIVDUXBSPTree* tree;
    Node* subTree;
    // Kept as an int so that 2, which is neither strategy, can be cast and passed in.
    int strategy;
    KIVDUXErrorTypes expected;
    const char* message;
  };
  const Case cases[] = {
      {"strategy 2", &tree, nullptr, 2, KIVDUXImpossibleCase, ""},
      {"no tree, balanced", nullptr, nullptr, 0, KIVDUXFailure, "Error Null Pointer : (m_pBSPTree)"},
      {"no tree, minimise", nullptr, nullptr, 1, KIVDUXFailure, "Error Null Pointer : (m_pBSPTree)"},
      {"no root, balanced", noRoot.Get(), nullptr, 0, KIVDUXFailure, "Error Null Pointer : (pSubTreeNodeToRecompute)"},
      {"no root, minimise", noRoot.Get(), nullptr, 1, KIVDUXFailure, "Error Null Pointer : (pSubTreeNodeToRecompute)"},
      {"no display polygon, balanced", bare.Get(), nullptr, 0, KIVDUXFailure, ""},
      {"no display polygon, minimise", bare.Get(), nullptr, 1, KIVDUXFailure, ""},
  };
  // Goes with cases by index, so a case that is added or moved needs its entry moved here as well.
  // The numbers must match the line numbers in the reported text.
  const char* lines[] = {"", "Line : 75)", "Line : 264)", "Line : 80)", "Line : 269)", "", ""};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    // One recording per case, so that a message from an earlier case cannot satisfy a later one.
    KIVPYXScopedRecording recording;
    Recompute recompute(c.tree, c.subTree, static_cast<Recompute::Strategy>(c.strategy));
    recompute.SetObjectFactory(m_Factory.get());
    EXPECT_EQ(recompute.Run(), c.expected);
    EXPECT_NE(recording.sink.Text().find(c.message), std::string::npos);
    EXPECT_NE(recording.sink.Text().find(lines[k]), std::string::npos);
    // Both trees are checked after each case, whichever of them was passed.
    EXPECT_EQ(KIVDUXTestTreeDescribe(tree.GetRootNode()), shape);
    EXPECT_EQ(KIVDUXTestTreeDescribe(bare->GetRootNode()), bareShape);
  }

  // A node whose mother link names a node it is not a child of: that node keeps both
  // children, and so does the true mother.
  Node* cell = nullptr;
  for (Node* candidate : cells)
    if (!candidate->IsALeaf()) cell = candidate;
  Node* trueMother = cell->GetMother();
  // Any partition leaf other than the true mother will do: the last one, or the first if the last
  // is the true mother. This needs at least two leaves in the list.
  Node* stranger = tree.GetSpatialPartitionLeaves().back() == trueMother ? tree.GetSpatialPartitionLeaves().front()
                                                                          : tree.GetSpatialPartitionLeaves().back();
  // Only the upward link is changed; the stranger's own child links do not name the cell, and that
  // mismatch is what the run must detect.
  cell->SetMother(stranger);
  Recompute recompute(&tree, cell, Recompute::BalancedTree);
  recompute.SetObjectFactory(m_Factory.get());
  EXPECT_EQ(recompute.Run(), KIVDUXImpossibleCase);
  // The link is restored before the comparisons, so that they see the tree as it was before the
  // test changed it.
  cell->SetMother(trueMother);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree.GetRootNode()), shape);
  EXPECT_EQ(KIVDUXTestRebuildCells(tree), cells);
}

TEST_F(RecomputeTest, MinimizeSplitsSelectorPrefersTheMostUsedPlane) {
  // Holds the references behind the raw pointers used below. Growth of the vector moves the
  // references, not the polygons, so the pointers stay valid.
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
  auto square = [&](int axis, double value) {
    held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        KIVDUXTestRegionRectangle(m_Factory.get(), axis, 1, value, 0, 1, 0, 1)));
    return held.back().Get();
  };
  KIVDUXBSPPolygon* unused = square(0, 5);  // a plane the counts never met
  KIVDUXBSPPolygon* once = square(1, 5);
  KIVDUXBSPPolygon* thrice = square(2, 5);
  KIVDUXBSPPolygon* thriceAgain = square(2, 5);  // the same shared plane
  // The counts are keyed by plane address, so two squares at the same place must share one plane
  // for the ties below to be ties.
  ASSERT_EQ(thrice->GetSupportingPlane(), thriceAgain->GetSupportingPlane());
  KIVDUXBSPPlaneUseCounts counts;
  counts[once->GetSupportingPlane()] = 1;
  counts[thrice->GetSupportingPlane()] = 3;
  // The selector is given the address of counts, so counts must stay alive while it is used.
  const CMinimizeSplitsPlaneSelector selector(&counts);

  struct Case {
    std::vector<KIVDUXBSPPolygon*> candidates;
    int expected;
  };
  const Case cases[] = {
      {{unused, once, thrice, thriceAgain}, 2},  // highest count, first among equals
      {{thriceAgain, once, thrice}, 0},
      {{unused, once}, 1},
      {{unused}, 0},                             // unknown planes count 0 but stay candidates
      {{nullptr, unused}, 1},                    // a missing polygon is never chosen
      {{nullptr}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    // Each case goes through all three entry points: a polyhedron, a list of pairs and a plain
    // list of polygons, which must agree.
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> piece = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron);
    KIVDUXBSPPlaneSelector::PolygonAndOrientationList pairs;
    for (KIVDUXBSPPolygon* polygon : c.candidates) {
      piece->GetPolygons().push_back(polygon);
      piece->GetOrientations().push_back(1);
      pairs.push_back({polygon, 1});
    }
    EXPECT_EQ(selector.SelectNextPolygonIndexByPlane(*piece), c.expected);
    EXPECT_EQ(selector.SelectNextPolygonIndexByPlane(pairs), c.expected);
    const auto chosen = selector.SelectNextPolygonByPlane(&c.candidates);
    // This form returns an iterator, so "nothing chosen" is the end of the list instead of -1: for
    // the single null candidate the distance is 1.
    EXPECT_EQ(chosen - c.candidates.begin(), c.expected < 0 ? static_cast<long>(c.candidates.size()) : c.expected);
    // The lists were filled without references of their own.
    piece->GetPolygons().clear();
    piece->GetOrientations().clear();
  }
}
