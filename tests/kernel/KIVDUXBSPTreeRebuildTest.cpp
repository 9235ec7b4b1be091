#include "KIVDUXBSPSubTreeReplacement.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestRebuildTrees.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef oneapi::tbb::concurrent_vector<Node*> NodeList;

struct Figures {
  uint32_t nodes = 0;
  mpq_class area;
  int polygons = 0;
  int inward = 0;
};

Figures Measure(const KIVDUXBSPTree& tree) {
  Figures figures;
  figures.nodes = tree.GetNbNodes();
  figures.area = KIVDUXTestRegionDisplayArea(tree, figures.polygons, figures.inward);
  return figures;
}

NodeList ListedLeaves(const KIVDUXBSPTree& tree) {
  NodeList list;
  for (Node* leaf : tree.GetSpatialPartitionLeaves()) list.push_back(leaf);
  return list;
}

uint32_t CountNodes(const Node* start) {
  uint32_t count = 0;
  std::vector<const Node*> pending{start};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    ++count;
    for (const Node* child : {node->GetLeftChild(), node->GetRightChild()})
      if (child) pending.push_back(child);
  }
  return count;
}

class RebuildTest : public ::testing::Test {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

TEST_F(RebuildTest, FragmentedCellsRebuiltKeepTheSolidWithFewerNodes) {
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    KIVDUXTestConvSerialSwitch serialSwitch(serial);
    KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 36, 8u);
    KIVDUXBSPTree& tree = *solid.m_Tree;
    const Figures before = Measure(tree);
    ASSERT_EQ(tree.GetSpatialPartitionLeaves().size(), 4u);
    ASSERT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
    ASSERT_EQ(before.area, solid.SurfaceArea());
    ASSERT_EQ(before.inward, 0);

    KIVPYXScopedRecording recording;
    EXPECT_EQ(tree.RebuildOldTreeNode(ListedLeaves(tree), 0), KIVDUXNoError);
    EXPECT_NE(recording.sink.Text().find("KIVDUXBSPTree::RebuildOldTreeNode : NbRebuildNodes = 8\n"),
              std::string::npos);
    const Figures after = Measure(tree);
    EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
    EXPECT_LT(after.nodes, before.nodes);
    EXPECT_EQ(after.area, solid.SurfaceArea());
    EXPECT_EQ(after.inward, 0);
  }
}

TEST_F(RebuildTest, ThresholdThreeRebuildsAtTheFourthReportThenCountsAgain) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 12, 3u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  Node* leaf = tree.GetSpatialPartitionLeaves().front();
  const NodeList reports{leaf};
  for (int round = 0; round < 2; ++round) {
    for (int report = 1; report <= 4; ++report) {
      Node* left = leaf->GetLeftChild();
      Node* right = leaf->GetRightChild();
      KIVPYXScopedRecording recording;
      ASSERT_EQ(tree.RebuildOldTreeNode(reports, 3), KIVDUXNoError);
      const bool rebuilt = report == 4;
      EXPECT_EQ(tree.GetRebuildCounters().at(leaf), rebuilt ? 0 : report);
      EXPECT_NE(recording.sink.Text().find(std::string("KIVDUXBSPTree::RebuildOldTreeNode : NbRebuildNodes = ") +
                                           (rebuilt ? "2" : "0") + "\n"),
                std::string::npos)
          << "round " << round << " report " << report;
      // Between rebuilds the cells stay as they are.
      if (!rebuilt) {
        EXPECT_EQ(leaf->GetLeftChild(), left);
        EXPECT_EQ(leaf->GetRightChild(), right);
      }
    }
  }
  EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
}

TEST_F(RebuildTest, ListsWithDuplicatesNullsAndUnknownNodes) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 24, 5u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  const std::vector<Node*>& leaves = tree.GetSpatialPartitionLeaves();
  {
    // Empty: only the count line.
    KIVPYXScopedRecording recording;
    EXPECT_EQ(tree.RebuildOldTreeNode(NodeList(), 0), KIVDUXNoError);
    EXPECT_EQ(recording.sink.Text(), "KIVDUXBSPTree::RebuildOldTreeNode : NbRebuildNodes = 0\n");
  }
  {
    // An inner node below a listed leaf is not listed: the leaf before it has been
    // counted, nothing is rebuilt.
    Node* unknown = KIVDUXTestRebuildCells(tree).front();
    ASSERT_FALSE(unknown->IsALeaf());
    const uint32_t nodes = tree.GetNbNodes();
    KIVPYXScopedRecording recording;
    EXPECT_EQ(tree.RebuildOldTreeNode(NodeList{leaves[1], nullptr, unknown, leaves[2]}, 0), KIVDUXUndeterminableSide);
    EXPECT_EQ(recording.sink.Text(), "KIVDUXBSPTree::RebuildOldTreeNode : can not retrieve node !\n");
    EXPECT_EQ(tree.GetRebuildCounters().at(leaves[1]), 0);
    EXPECT_EQ(tree.GetRebuildCounters().at(leaves[2]), 0);
    EXPECT_EQ(tree.GetNbNodes(), nodes);
  }
  {
    // Every leaf twice, with nulls: eight cells rebuilt once each, in parallel when allowed.
    NodeList reports;
    for (int twice = 0; twice < 2; ++twice)
      for (Node* leaf : leaves) {
        reports.push_back(leaf);
        reports.push_back(nullptr);
      }
    KIVPYXScopedRecording recording;
    EXPECT_EQ(tree.RebuildOldTreeNode(reports, 0), KIVDUXNoError);
    EXPECT_NE(recording.sink.Text().find("NbRebuildNodes = 8\n"), std::string::npos);
    for (Node* leaf : leaves) EXPECT_EQ(tree.GetRebuildCounters().at(leaf), 0);
    const Figures after = Measure(tree);
    EXPECT_EQ(after.inward, 0);
    EXPECT_EQ(after.area, solid.SurfaceArea());
    EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
  }
}

TEST_F(RebuildTest, CellsWhoseRegionCannotBeFoundKeepTheirOldSubtrees) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 24, 5u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  // Without any stored region, not even the root's, no cell can be found.
  tree.InvalidateAllRegions();
  const std::vector<Node*> cells = KIVDUXTestRebuildCells(tree);
  const std::string shape = KIVDUXTestTreeDescribe(tree.GetRootNode());
  KIVPYXScopedRecording recording;
  EXPECT_NE(tree.RebuildOldTreeNode(ListedLeaves(tree), 0), KIVDUXNoError);
  EXPECT_EQ(KIVDUXTestRebuildCells(tree), cells);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree.GetRootNode()), shape);
  for (Node* cell : cells) {
    if (!cell->IsALeaf()) {
      EXPECT_NE(cell->GetVisuPolyhedron(), nullptr);
    }
  }
  EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
}

// A listed leaf cut from the tree is no leaf of the tree: the call answers 16, having
// counted the leaves before it, and rebuilds nothing.
TEST_F(RebuildTest, ListedLeafCutFromTheTreeIsRefused) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 12, 3u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  Node* leaf = tree.GetSpatialPartitionLeaves().front();
  Node* other = tree.GetSpatialPartitionLeaves().back();
  Node::MotherSide side = Node::NoMother;
  Node* mother = leaf->GetMother(side);
  ASSERT_NE(mother, nullptr);
  // The replacement drops the tree's only child reference to the listed leaf.
  KIVDUXScopedRef<Node> stand = KIVDUXScopedRef<Node>::Adopt(new Node(Node::OutSide));
  if (side == Node::LeftSide)
    mother->SetLeftChild(stand.Get());
  else
    mother->SetRightChild(stand.Get());
  const uint32_t nodes = tree.GetNbNodes();
  const std::vector<Node*> cells = KIVDUXTestRebuildCells(tree);
  KIVPYXScopedRecording recording;
  EXPECT_EQ(tree.RebuildOldTreeNode(NodeList{other, leaf, other}, 5), KIVDUXUndeterminableSide);
  EXPECT_EQ(recording.sink.Text(), "KIVDUXBSPTree::RebuildOldTreeNode : can not retrieve node !\n");
  EXPECT_EQ(tree.GetRebuildCounters().at(other), 1);
  EXPECT_EQ(tree.GetNbNodes(), nodes);
  EXPECT_EQ(KIVDUXTestRebuildCells(tree), cells);
}

// A cell whose fresh subtree would not be smaller keeps its old one: no rebuild ever
// grows a cell, and a cell already as small as its surface allows is left alone.
TEST_F(RebuildTest, RebuildNeverGrowsACell) {
  int kept = 0, rebuilt = 0;
  for (const int nbBoxes : {1, 2, 30}) {
    SCOPED_TRACE(nbBoxes);
    KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), nbBoxes, 17u);
    KIVDUXBSPTree& tree = *solid.m_Tree;
    const std::vector<Node*> before = KIVDUXTestRebuildCells(tree);
    std::vector<uint32_t> sizes;
    for (Node* cell : before) sizes.push_back(CountNodes(cell));
    ASSERT_EQ(tree.RebuildOldTreeNode(ListedLeaves(tree), 0), KIVDUXNoError);
    const std::vector<Node*> after = KIVDUXTestRebuildCells(tree);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
      const uint32_t size = CountNodes(after[k]);
      EXPECT_LE(size, sizes[k]) << k;
      if (after[k] == before[k])
        ++kept;
      else {
        EXPECT_LT(size, sizes[k]) << k;
        ++rebuilt;
      }
    }
    EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
    int polygons = 0, inward = 0;
    EXPECT_EQ(KIVDUXTestRegionDisplayArea(tree, polygons, inward), solid.SurfaceArea());
    EXPECT_EQ(inward, 0);
  }
  // Both outcomes occur: the small solids' cells are kept, the fragmented ones rebuilt.
  EXPECT_GT(kept, 0);
  EXPECT_GT(rebuilt, 0);
}

// The two children of one leaf replaced at the same time from two threads, as the
// parallel rebuild may do: each replacement touches only its own side of the leaf.
// The threads start on a relaxed flag, which orders nothing between them, so that a
// replacement reading its sibling's field is a race that ThreadSanitizer reports.
TEST_F(RebuildTest, SiblingSubtreesReplacedFromTwoThreadsAtOnce) {
  KIVDUXTestRebuildSolid solid = KIVDUXTestRebuildMakeSolid(m_Factory.get(), 24, 5u);
  KIVDUXBSPTree& tree = *solid.m_Tree;
  const uint32_t nodes = tree.GetNbNodes();
  for (Node* leaf : tree.GetSpatialPartitionLeaves()) {
    ASSERT_NE(leaf->GetLeftChild(), nullptr);
    ASSERT_NE(leaf->GetRightChild(), nullptr);
    // Copies of the old subtrees: the solid stays the same, whatever the order.
    KIVDUXScopedRef<KIVDUXBSPTree> copies[2];
    Node* olds[2] = {leaf->GetLeftChild(), leaf->GetRightChild()};
    for (int s = 0; s < 2; ++s) {
      Node* copy = nullptr;
      ASSERT_EQ(olds[s]->FullyDuplicate(copy), KIVDUXNoError);
      copies[s] = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(m_Factory.get()));
      copies[s]->SetRootNode(copy);
      copy->Release();
    }
    Node* roots[2] = {copies[0]->GetRootNode(), copies[1]->GetRootNode()};
    std::atomic<int> start{0};
    KIVDUXErrorTypes codes[2] = {KIVDUXFailure, KIVDUXFailure};
    auto replace = [&](int s) {
      while (start.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
      codes[s] = KIVDUXBSPSubTreeReplacement::Replace(tree, *olds[s], leaf,
                                                      s == 0 ? Node::LeftSide : Node::RightSide, *copies[s]);
    };
    std::thread left(replace, 0), right(replace, 1);
    start.store(1, std::memory_order_relaxed);
    left.join();
    right.join();
    EXPECT_EQ(codes[0], KIVDUXNoError);
    EXPECT_EQ(codes[1], KIVDUXNoError);
    EXPECT_EQ(leaf->GetLeftChild(), roots[0]);
    EXPECT_EQ(leaf->GetRightChild(), roots[1]);
    for (Node* root : roots) {
      Node::MotherSide side = Node::NoMother;
      EXPECT_EQ(root->GetMother(side), leaf);
    }
  }
  EXPECT_EQ(tree.GetNbNodes(), nodes);
  EXPECT_EQ(KIVDUXTestRebuildGridMismatches(tree, solid), 0);
}
