#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestRebuildTrees.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <string>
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
      // A cell without surface inside keeps its node; one with surface gets a new subtree.
      EXPECT_EQ(leaf->GetLeftChild() != left || leaf->GetRightChild() != right, rebuilt);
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
