#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestRebuildTrees.h"
#include "KIVDUXTestRegionTrees.h"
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
