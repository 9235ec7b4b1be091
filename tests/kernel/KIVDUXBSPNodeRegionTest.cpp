#include "KIVDUXBSPNodeRegionBuilder.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;

// [0,4] x [0,3] x [0,2]: volume 24.
const KIVMathBox kBox(0, 0, 0, 4, 3, 2);

class RegionTest : public ::testing::Test {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();

  PlaneRef Plane(double a, double b, double c, double d) {
    return PlaneRef::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), a, b, c, d));
  }
  TreeRef BoxTree(Node** end, Node::MatterSide side = Node::InSide) {
    return TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, side, end));
  }
  void Grow(Node* leaf, double a, double b, double c, double d, Node::MatterSide left, Node::MatterSide right) {
    KIVDUXTestRegionGrow(leaf, Plane(a, b, c, d).Get(), left, right);
  }
  // The box split by planes on five levels into 32 cells of volume 3/4: x = 2, then
  // y = 1.5, then z = 1, then x = 1 or 3, then y = 0.75 or 2.25. The last level has 16
  // inner nodes, enough for the parallel road.
  TreeRef GridTree(Node** top) {
    TreeRef tree = BoxTree(top);
    Grow(*top, 1, 0, 0, -2, Node::OpenSide, Node::OpenSide);
    std::vector<Node*> level{(*top)->GetLeftChild(), (*top)->GetRightChild()};
    for (int depth = 1; depth < 5; ++depth) {
      std::vector<Node*> next;
      for (size_t k = 0; k < level.size(); ++k) {
        const Node::MatterSide side = Node::OpenSide;
        if (depth == 1) Grow(level[k], 0, 1, 0, -1.5, side, side);
        if (depth == 2) Grow(level[k], 0, 0, 1, -1, side, side);
        // Bit j of k (from the highest) is the side taken at depth j: 1 in front.
        if (depth == 3) Grow(level[k], 1, 0, 0, (k >> 2) & 1 ? -3 : -1, side, side);
        if (depth == 4) Grow(level[k], 0, 1, 0, (k >> 2) & 1 ? -2.25 : -0.75, Node::InSide, Node::OutSide);
        next.push_back(level[k]->GetLeftChild());
        next.push_back(level[k]->GetRightChild());
      }
      level = next;
    }
    return tree;
  }
};

mpq_class RegionVolume(const Node* node) {
  return node->GetBoundaryPolyhedron() ? KIVDUXTestRegionVolume(*node->GetBoundaryPolyhedron()) : mpq_class(0);
}

std::string Recorded(const KIVPYXRecordingSink& sink) { return sink.Text(); }
}  // namespace

// Grown by hand inside the box: x = 1 splits it; behind, y = 1 (IN, OUT); in front,
// z = 1 whose lower half is split again by x = 2 (OUT, IN) and whose upper half is OUT.
TEST_F(RegionTest, LeafRegionsOfAHandGrownTreeFillTheBox) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Grow(cell, 1, 0, 0, -1, Node::OpenSide, Node::OpenSide);
  Node* behind = cell->GetLeftChild();
  Node* inFront = cell->GetRightChild();
  Grow(behind, 0, 1, 0, -1, Node::InSide, Node::OutSide);
  Grow(inFront, 0, 0, 1, -1, Node::OpenSide, Node::OutSide);
  Grow(inFront->GetLeftChild(), 1, 0, 0, -2, Node::OutSide, Node::InSide);
  EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 0);

  KIVDUXBSPNodeRegionBuilder builder(tree.Get());
  builder.SetObjectFactory(m_Factory.get());
  ASSERT_EQ(builder.Run(), KIVDUXNoError);
  EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);

  // Analytic cells: 1x1x2, 1x2x2, 3x3x1, 1x3x1 and 2x3x1 (the chain's OUT leaves are empty).
  EXPECT_EQ(RegionVolume(behind->GetLeftChild()), 2);
  EXPECT_EQ(RegionVolume(behind->GetRightChild()), 4);
  EXPECT_EQ(RegionVolume(inFront->GetRightChild()), 9);
  EXPECT_EQ(RegionVolume(inFront->GetLeftChild()->GetLeftChild()), 3);
  EXPECT_EQ(RegionVolume(inFront->GetLeftChild()->GetRightChild()), 6);
  mpq_class total = 0;
  for (Node* leaf : KIVDUXTestRegionLeaves(tree->GetRootNode())) total += RegionVolume(leaf);
  EXPECT_EQ(total, 24);
  // Every inner node's sub-hyperplane is its plane's section of its cell.
  EXPECT_EQ(KIVDUXTestRegionArea(*cell->GetSubHyperplane()), 6);
  EXPECT_EQ(KIVDUXTestRegionArea(*inFront->GetLeftChild()->GetSubHyperplane()), 3);

  std::vector<KIVDUXBSPPolyhedron*> in, out, inner;
  ASSERT_EQ(tree->GatherRegionForAllNodes(nullptr, in, out, inner), KIVDUXNoError);
  mpq_class inVolume = 0;
  for (KIVDUXBSPPolyhedron* region : in) inVolume += KIVDUXTestRegionVolume(*region);
  EXPECT_EQ(in.size(), 2u);
  EXPECT_EQ(inVolume, 8);
  EXPECT_EQ(out.size(), 3u);  // chain OUT leaves have no region and are left out
  EXPECT_EQ(inner.size(), 10u);
  for (auto* list : {&in, &out, &inner})
    for (KIVDUXBSPPolyhedron* region : *list) region->Release();
}

TEST_F(RegionTest, GathersLeaveOutOpenLeavesAndAddReferences) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Grow(cell, 1, 0, 0, -1, Node::OpenSide, Node::InSide);
  KIVDUXErrorTypes err = KIVDUXFailure;
  std::vector<KIVDUXBSPPolyhedron*> inside = tree->GatherRegionForAllInternalLeafs(err, nullptr);
  ASSERT_EQ(err, KIVDUXNoError);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(KIVDUXTestRegionVolume(*inside[0]), 18);
  EXPECT_EQ(inside[0]->GetRefCount(), 1);  // the leaf and the list
  inside[0]->Release();
  std::vector<KIVDUXBSPPolyhedron*> in, out, inner;
  ASSERT_EQ(tree->GatherRegionForAllNodes(nullptr, in, out, inner), KIVDUXNoError);
  EXPECT_EQ(in.size() + out.size(), 1u);  // the open leaf's cell is in no list
  for (auto* list : {&in, &out, &inner})
    for (KIVDUXBSPPolyhedron* region : *list) region->Release();
}

// Wide levels take the parallel road (at least 10 stale entries); recomputing the cells
// of one node at a time takes the serial road. Both must give the analytic cells, the
// same polygons, and the same cells as the on-demand computation of each leaf.
TEST_F(RegionTest, SerialAndParallelRoadsGiveTheSameCells) {
  Node* top = nullptr;
  TreeRef tree = GridTree(&top);
  KIVDUXBSPNodeRegionBuilder builder(tree.Get());
  builder.SetObjectFactory(m_Factory.get());
  ASSERT_EQ(builder.Run(), KIVDUXNoError);
  ASSERT_EQ(tree->AreNodesRegionsUpToDate(), 1);
  std::vector<Node*> leaves = KIVDUXTestRegionLeaves(top);
  ASSERT_EQ(leaves.size(), 32u);
  std::vector<int> parallelFaces;
  for (Node* leaf : leaves) {
    EXPECT_EQ(RegionVolume(leaf), mpq_class(3, 4));
    parallelFaces.push_back(leaf->GetBoundaryPolyhedron()->GetNbPolygons());
  }

  // Serial road: one node's two leaves stale at a time.
  for (Node* leaf : leaves) {
    if (leaf != leaf->GetMother()->GetLeftChild()) continue;
    for (Node* child : {leaf->GetMother()->GetLeftChild(), leaf->GetMother()->GetRightChild()}) {
      child->SetBoundaryPolyhedron(nullptr);
      child->SetRegionIsUpToDate(false);
    }
    KIVDUXBSPNodeRegionBuilder serial(tree.Get());
    serial.SetObjectFactory(m_Factory.get());
    serial.SetForceUpdate(false);
    ASSERT_EQ(serial.Run(), KIVDUXNoError);
  }
  // On demand, from the root's region down each leaf's path.
  Node* other = nullptr;
  TreeRef fresh = GridTree(&other);
  std::vector<Node*> freshLeaves = KIVDUXTestRegionLeaves(other);
  for (size_t k = 0; k < leaves.size(); ++k) {
    EXPECT_EQ(RegionVolume(leaves[k]), mpq_class(3, 4));
    EXPECT_EQ(leaves[k]->GetBoundaryPolyhedron()->GetNbPolygons(), parallelFaces[k]);
    ASSERT_EQ(freshLeaves[k]->ComputeRegionAtNode(fresh->GetRootNode()->GetBoundaryPolyhedron(), m_Factory.get()),
              KIVDUXNoError);
    EXPECT_EQ(RegionVolume(freshLeaves[k]), RegionVolume(leaves[k]));
    EXPECT_EQ(freshLeaves[k]->GetBoundaryPolyhedron()->GetNbPolygons(), parallelFaces[k]);
  }
}

// A node that cannot be cut is an error on both roads; the parallel road used to skip it
// and report success.
TEST_F(RegionTest, BothRoadsReportANodeThatCannotBeCut) {
  struct Case {
    bool wide;
    const char* roadMessage;
  };
  for (const Case& c : {Case{true, "ComputeOneNodeRegion : error in PolyhedronSplitter.Run !!!"},
                        Case{false, "PolyhedronSplitter Failed"}}) {
    Node* top = nullptr;
    TreeRef tree = c.wide ? GridTree(&top) : BoxTree(&top);
    if (!c.wide) Grow(top, 1, 0, 0, -1, Node::InSide, Node::InSide);
    // A node without plane, on the last level of the grid (treated on the parallel road).
    Node* broken = c.wide ? top->GetRightChild()->GetRightChild()->GetRightChild()->GetRightChild() : top;
    broken->SetPlane(nullptr);
    KIVPYXRecordingSink sink;
    KIVPYXOutput::GetOut().SetSink(&sink);
    KIVDUXBSPNodeRegionBuilder builder(tree.Get());
    builder.SetObjectFactory(m_Factory.get());
    const KIVDUXErrorTypes err = builder.Run();
    KIVPYXOutput::GetOut().SetSink(nullptr);
    EXPECT_NE(err, KIVDUXNoError) << c.wide;
    EXPECT_NE(Recorded(sink).find(c.roadMessage), std::string::npos) << c.wide << Recorded(sink);
    EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 0);
  }
}

// The parallel road writes what it finds: a node whose plane misses its cell, with matter
// on the empty side, is removed after its line 256, and a node without cell ends the
// computation with line 235.
TEST_F(RegionTest, ParallelRoadWritesItsRemovalAndMissingCellLines) {
  {
    Node* top = nullptr;
    TreeRef tree = GridTree(&top);
    // On the last level (16 stale nodes, the parallel road): y = -10 leaves the cell in
    // front, and the IN leaf behind has nothing.
    Node* missing = top->GetRightChild()->GetRightChild()->GetRightChild()->GetRightChild();
    missing->SetPlane(Plane(0, 1, 0, 10).Get());
    KIVPYXScopedRecording recording;
    KIVDUXBSPNodeRegionBuilder builder(tree.Get());
    builder.SetObjectFactory(m_Factory.get());
    EXPECT_EQ(builder.Run(), KIVDUXNoError);
    EXPECT_NE(recording.sink.Text().find("[E] CC Region Unsuppported yet in SimplifyMode... ( Error happened in function "
                                         "KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions"),
              std::string::npos)
        << recording.sink.Text();
    EXPECT_NE(recording.sink.Text().find("Line : 256)"), std::string::npos);
    EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);
  }
  {
    Node* top = nullptr;
    TreeRef tree = GridTree(&top);
    KIVDUXBSPNodeRegionBuilder first(tree.Get());
    first.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(first.Run(), KIVDUXNoError);
    std::vector<Node*> last;
    for (Node* a : {top->GetLeftChild(), top->GetRightChild()})
      for (Node* b : {a->GetLeftChild(), a->GetRightChild()})
        for (Node* c : {b->GetLeftChild(), b->GetRightChild()})
          for (Node* d : {c->GetLeftChild(), c->GetRightChild()}) last.push_back(d);
    ASSERT_EQ(last.size(), 16u);
    // Twelve stale nodes of the last level, and a fresh node above the others that lost
    // its cell: the stale ones bring it into the list that the parallel road cuts.
    for (size_t k = 0; k < 12; ++k) last[k]->SetRegionIsUpToDate(false);
    last[13]->GetMother()->SetBoundaryPolyhedron(nullptr);
    KIVPYXScopedRecording recording;
    KIVDUXBSPNodeRegionBuilder builder(tree.Get());
    builder.SetObjectFactory(m_Factory.get());
    builder.SetForceUpdate(false);
    EXPECT_EQ(builder.Run(), KIVDUXFailure);
    KIVPYXOutput::GetOut().Flush();
    const std::string text = recording.sink.Text();
    EXPECT_NE(text.find("Null pMotherPolyhedron in KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions at 163\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[E] KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions ( Error happened in function "
                        "KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions"),
              std::string::npos);
    EXPECT_NE(text.find("Line : 235)"), std::string::npos);
  }
}

// A plane that misses its cell: the node goes and its child on the occupied side takes
// the whole cell, also at the root.
TEST_F(RegionTest, NodesWhosePlaneMissesTheirCellAreRemoved) {
  {
    Node* cell = nullptr;
    TreeRef tree = BoxTree(&cell);
    Node* mother = cell->GetMother();
    // x = -1 leaves the cell wholly in front; behind, a subtree that can hold no matter.
    Grow(cell, 1, 0, 0, 1, Node::OpenSide, Node::OpenSide);
    Node* keep = cell->GetRightChild();
    Grow(keep, 0, 0, 1, -1, Node::InSide, Node::OutSide);
    Grow(cell->GetLeftChild(), 0, 1, 0, -1, Node::InSide, Node::OutSide);
    // Someone else holds the dropped subtree: it is taken apart without recursion and
    // survives stripped.
    KIVDUXScopedRef<Node> dropped = KIVDUXScopedRef<Node>::Share(cell->GetLeftChild());
    KIVDUXBSPNodeRegionBuilder builder(tree.Get());
    builder.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(builder.Run(), KIVDUXNoError);
    EXPECT_TRUE(dropped->IsALeaf());
    EXPECT_EQ(dropped->GetMother(), nullptr);
    EXPECT_EQ(dropped->GetRefCount(), 0);
    EXPECT_EQ(mother->GetLeftChild(), keep);
    EXPECT_EQ(keep->GetMother(), mother);
    EXPECT_EQ(RegionVolume(keep), 24);
    EXPECT_EQ(RegionVolume(keep->GetLeftChild()), 12);
    EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);
  }
  {
    // The root's plane x = 10 leaves the box behind; an IN leaf in front.
    Node* cell = nullptr;
    TreeRef tree = BoxTree(&cell);
    KIVDUXScopedRef<Node> chain = KIVDUXScopedRef<Node>::Share(tree->GetRootNode());
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> box =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(chain->GetBoundaryPolyhedron());
    KIVDUXScopedRef<Node> root = KIVDUXScopedRef<Node>::Adopt(new Node(Node::InnerNode));
    root->SetPlane(Plane(1, 0, 0, -10).Get());
    root->SetLeftChild(chain.Get());
    KIVDUXScopedRef<Node> in = KIVDUXScopedRef<Node>::Adopt(new Node(Node::InSide));
    root->SetRightChild(in.Get());
    tree->SetRootNode(root.Get());
    root->SetBoundaryPolyhedron(box.Get());
    chain->SetBoundaryPolyhedron(nullptr);
    in.Reset();
    KIVDUXBSPNodeRegionBuilder builder(tree.Get());
    builder.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(builder.Run(), KIVDUXNoError);
    EXPECT_EQ(tree->GetRootNode(), chain.Get());
    EXPECT_EQ(chain->GetMother(), nullptr);
    EXPECT_EQ(chain->GetBoundaryPolyhedron(), box.Get());
    EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);
    EXPECT_EQ(RegionVolume(cell), 24);
    EXPECT_EQ(root->GetRefCount(), 0);  // only this test holds the old root
    EXPECT_TRUE(root->IsALeaf());
  }
}

// A spatial-partition node is never removed: its subtree in the empty cell is known to
// be empty. And a stale inner node whose children are fresh is recomputed, so that a
// successful run always leaves every region up to date.
TEST_F(RegionTest, SpatialPartitionNodesStayAndStaleNodesAreRecomputed) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Grow(cell, 1, 0, 0, 1, Node::OpenSide, Node::InSide);
  Grow(cell->GetLeftChild(), 0, 1, 0, -1, Node::InSide, Node::OutSide);
  cell->SetSpatialPartionFlag(true);
  Node* mother = cell->GetMother();
  KIVDUXBSPNodeRegionBuilder builder(tree.Get());
  builder.SetObjectFactory(m_Factory.get());
  ASSERT_EQ(builder.Run(), KIVDUXNoError);
  EXPECT_EQ(mother->GetLeftChild(), cell);
  EXPECT_EQ(cell->GetLeftChild()->GetBoundaryPolyhedron(), nullptr);
  EXPECT_EQ(RegionVolume(cell->GetRightChild()), 24);
  EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);

  mother->SetRegionIsUpToDate(false);
  KIVDUXBSPNodeRegionBuilder again(tree.Get());
  again.SetObjectFactory(m_Factory.get());
  again.SetForceUpdate(false);
  ASSERT_EQ(again.Run(), KIVDUXNoError);
  EXPECT_EQ(tree->AreNodesRegionsUpToDate(), 1);
}

// A plane that misses its cell with void on the empty side: the node stays, without
// sub-hyperplane; below the empty side there is no cell to compute.
TEST_F(RegionTest, OnDemandRegionsBelowAPlaneThatMissesItsCell) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Node* miss = cell;
  Grow(miss, 1, 0, 0, -10, Node::OpenSide, Node::OpenSide);
  Grow(miss->GetLeftChild(), 0, 1, 0, -1, Node::InSide, Node::OutSide);
  Grow(miss->GetRightChild(), 0, 0, 1, -1, Node::InSide, Node::OutSide);
  KIVDUXBSPPolyhedron* box = tree->GetRootNode()->GetBoundaryPolyhedron();

  // A node whose flag says its region is known computes nothing.
  Node* flagged = miss->GetLeftChild()->GetRightChild();
  flagged->SetRegionIsUpToDate(true);
  EXPECT_EQ(flagged->ComputeRegionAtNode(box, m_Factory.get()), KIVDUXNoError);
  EXPECT_EQ(flagged->GetBoundaryPolyhedron(), nullptr);
  flagged->SetRegionIsUpToDate(false);

  Node* below = miss->GetLeftChild()->GetLeftChild();
  ASSERT_EQ(below->ComputeRegionAtNode(box, m_Factory.get()), KIVDUXNoError);
  EXPECT_EQ(miss->GetSubHyperplane(), nullptr);
  EXPECT_EQ(RegionVolume(below), 8);

  // In front of x = 10 the cell is empty: nothing there may get the box as its cell.
  Node* empty = miss->GetRightChild()->GetLeftChild();
  EXPECT_NE(empty->ComputeRegionAtNode(box, m_Factory.get()), KIVDUXNoError);
  EXPECT_EQ(miss->GetRightChild()->GetBoundaryPolyhedron(), nullptr);
  EXPECT_EQ(empty->GetBoundaryPolyhedron(), nullptr);

}

TEST_F(RegionTest, SubHyperplaneWithRegions) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Grow(cell, 1, 0, 0, -1, Node::OpenSide, Node::OutSide);
  Node* node = cell->GetLeftChild();
  Grow(node, 0, 1, 0, -1, Node::InSide, Node::OutSide);
  node->SetAttribute(KIVDUXBSPExtraAttribute(1, 2, 3, 4, 7));
  KIVDUXBSPPolygon* polygon = nullptr;
  ASSERT_EQ(KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*tree, node, polygon, nullptr, m_Factory.get()),
            KIVDUXNoError);
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon, node->GetSubHyperplane());
  EXPECT_EQ(KIVDUXTestRegionArea(*polygon), 2);
  EXPECT_EQ(polygon->GetAttribute(), node->GetAttribute());
  KIVDUXBSPPolygon* again = nullptr;
  EXPECT_EQ(KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*tree, node, again, nullptr, m_Factory.get()),
            KIVDUXNoError);
  EXPECT_EQ(again, polygon);

  KIVDUXBSPPolygon* none = nullptr;
  EXPECT_EQ(KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*tree, node->GetLeftChild(), none, nullptr, m_Factory.get()),
            KIVDUXFailure);
  EXPECT_EQ(KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*tree, nullptr, none, nullptr, m_Factory.get()),
            KIVDUXFailure);
  EXPECT_EQ(none, nullptr);
}

TEST_F(RegionTest, SubHyperplaneWithoutRegions) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  KIVDUXBSPPolyhedron* box = tree->GetRootNode()->GetBoundaryPolyhedron();
  Grow(cell, 1, 0, 0, -1, Node::OpenSide, Node::OutSide);
  Node* node = cell->GetLeftChild();
  Grow(node, 0, 1, 0, -1, Node::InSide, Node::OutSide);

  struct Case {
    KIVDUXBSPPlane* plane;
    bool found;
    int area;
  };
  PlaneRef beyond = Plane(1, 0, 0, -3);  // x = 3 lies in front of x = 1: outside the cell
  const Case cases[] = {{nullptr, true, 2}, {cell->GetPlane(), true, 6}, {beyond.Get(), false, 0}};
  for (const Case& c : cases) {
    KIVDUXBSPPolygon* polygon = nullptr;
    const KIVDUXErrorTypes err =
        KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNodeWithoutRegions(*box, node, polygon, c.plane, m_Factory.get());
    EXPECT_EQ(err == KIVDUXNoError, c.found);
    ASSERT_EQ(polygon != nullptr, c.found);
    if (!polygon) continue;
    EXPECT_EQ(KIVDUXTestRegionArea(*polygon), c.area);
    EXPECT_EQ(polygon->GetRefCount(), 0);  // the caller's reference only
    polygon->Release();
  }
  EXPECT_EQ(node->GetSubHyperplane(), nullptr);
  EXPECT_EQ(node->GetBoundaryPolyhedron(), nullptr);
}

// Nothing stale and no forced update: nothing is recomputed, and leaves of one kind are
// folded only on request.
TEST_F(RegionTest, UpToDateTreeIsLeftAloneUnlessSimplificationIsAsked) {
  Node* cell = nullptr;
  TreeRef tree = BoxTree(&cell);
  Grow(cell, 1, 0, 0, -1, Node::InSide, Node::InSide);
  tree->IterateOverNodeAndCallFunction([](Node* node, bool&) { node->SetRegionIsUpToDate(true); });
  KIVDUXBSPNodeRegionBuilder builder(tree.Get());
  builder.SetForceUpdate(false);
  ASSERT_EQ(builder.Run(), KIVDUXNoError);
  EXPECT_FALSE(cell->IsALeaf());
  EXPECT_EQ(cell->GetBoundaryPolyhedron(), nullptr);
  KIVDUXBSPNodeRegionBuilder folding(tree.Get());
  folding.SetForceUpdate(false);
  folding.SetSimplifySameMatterLeaves();
  ASSERT_EQ(folding.Run(), KIVDUXNoError);
  EXPECT_TRUE(cell->IsALeaf());
  EXPECT_EQ(cell->GetMatterSide(), Node::InSide);
}
