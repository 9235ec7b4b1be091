#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestTree.h"
#include "KIVGetEnv.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

// [0,4] x [0,3] x [0,2]: surface 52.
const KIVMathBox kBox(0, 0, 0, 4, 3, 2);

struct DisplayFigures {
  mpq_class area;
  int nbPolygons = 0;
  int inward = 0;
};

DisplayFigures Display(const KIVDUXBSPTree& tree) {
  DisplayFigures figures;
  figures.area = KIVDUXTestRegionDisplayArea(tree, figures.nbPolygons, figures.inward);
  return figures;
}

void RunVisu(KIVDUXBSPTree& tree, bool removeExisting = true) {
  KIVDUXBSPVisuOperator visu(tree, nullptr);
  visu.m_ObjectFactory = tree.GetFactory();
  if (removeExisting) visu.SetRemoveExistingVisu();
  ASSERT_EQ(visu.Run(), KIVDUXNoError);
}

class VisuTest : public ::testing::Test {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();

  // Box A = [0,2]^3 as a box tree, box B = [1,3]^3 grown into every OUT leaf of A, in a
  // space that holds both: the union, of surface 24 + 24 - 3 - 3 = 42.
  TreeRef UnionOfTwoBoxes() {
    TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(KIVMathOBB(KIVMathBox(0, 0, 0, 2, 2, 2)), m_Factory.get(),
                                                    Node::InSide));
    std::vector<Node*> outLeaves;
    for (Node* leaf : KIVDUXTestRegionLeaves(tree->GetRootNode()))
      if (leaf->GetMatterSide() == Node::OutSide) outLeaves.push_back(leaf);
    for (Node* leaf : outLeaves) KIVDUXTestRegionGrowBox(m_Factory.get(), leaf, KIVMathBox(1, 1, 1, 3, 3, 3));
    tree->SetOBB(KIVMathOBB(KIVMathBox(-1, -1, -1, 4, 4, 4)));
    return tree;
  }
};
}  // namespace

TEST_F(VisuTest, BoxTreeShowsItsSixFacesOutwards) {
  TreeRef converted = TreeRef::Adopt(new KIVDUXBSPTree(KIVMathOBB(kBox), m_Factory.get(), Node::InSide));
  TreeRef byHand = TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, Node::InSide, nullptr));
  for (KIVDUXBSPTree* tree : {converted.Get(), byHand.Get()}) {
    KIVPYXRecordingSink sink;
    KIVPYXOutput::GetOut().SetSink(&sink);
    RunVisu(*tree);
    KIVPYXOutput::GetOut().SetSink(nullptr);
    EXPECT_NE(sink.Text().find("\t--> Passage dans KIVDUXBSPVisuOperator::Run"), std::string::npos);
    const DisplayFigures figures = Display(*tree);
    EXPECT_EQ(figures.nbPolygons, 6);
    EXPECT_EQ(figures.area, 52);
    EXPECT_EQ(figures.inward, 0);
    double area = 0;
    ASSERT_EQ(KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(*tree, area), KIVDUXNoError);
    EXPECT_NEAR(area, 52, 1e-9);
    std::vector<KIVDUXBSPPolyhedron*> displays;
    ASSERT_EQ(KIVDUXBSPUtilities::CollectVisuPolyhedrons(*tree, displays), KIVDUXNoError);
    EXPECT_EQ(displays.size(), 6u);
  }
}

TEST_F(VisuTest, UnionOfTwoOverlappingBoxesTasksAndSerial) {
  TreeRef tasks = UnionOfTwoBoxes();
  RunVisu(*tasks);
  const DisplayFigures withTasks = Display(*tasks);
  EXPECT_EQ(withTasks.area, 42);
  EXPECT_EQ(withTasks.inward, 0);

  KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
  KIVDUXResetParallelismSwitch();
  TreeRef serial = UnionOfTwoBoxes();
  RunVisu(*serial);
  KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
  KIVDUXResetParallelismSwitch();
  const DisplayFigures inline_ = Display(*serial);
  EXPECT_EQ(inline_.area, 42);
  EXPECT_EQ(inline_.nbPolygons, withTasks.nbPolygons);
  EXPECT_EQ(inline_.inward, 0);
  // Node by node, the same number of display polygons.
  std::vector<Node*> a, b;
  tasks->IterateOverNodeAndCallFunction([&a](Node* n, bool&) { a.push_back(n); });
  serial->IterateOverNodeAndCallFunction([&b](Node* n, bool&) { b.push_back(n); });
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    const int na = a[k]->GetVisuPolyhedron() ? a[k]->GetVisuPolyhedron()->GetNbPolygons() : -1;
    const int nb = b[k]->GetVisuPolyhedron() ? b[k]->GetVisuPolyhedron()->GetNbPolygons() : -1;
    EXPECT_EQ(na, nb) << k;
  }
}

// The root's plane x = 10 misses the box: the root shows nothing, and the surface below
// it is still found.
TEST_F(VisuTest, NodeWithoutSubHyperplaneKeepsTheSurfaceBelow) {
  TreeRef tree = TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, Node::InSide, nullptr));
  KIVDUXScopedRef<Node> chain = KIVDUXScopedRef<Node>::Share(tree->GetRootNode());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(chain->GetBoundaryPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPlane> plane =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), 1, 0, 0, -10));
  Node* root = KIVDUXTestTreeInner(plane.Get(), chain.Detach(), KIVDUXTestTreeLeaf(Node::OutSide));
  tree->SetRootNode(root);
  root->Release();
  root->SetBoundaryPolyhedron(box.Get());
  root->GetLeftChild()->SetBoundaryPolyhedron(nullptr);

  RunVisu(*tree);
  EXPECT_EQ(root->GetSubHyperplane(), nullptr);
  EXPECT_EQ(root->GetVisuPolyhedron(), nullptr);
  const DisplayFigures figures = Display(*tree);
  EXPECT_EQ(figures.nbPolygons, 6);
  EXPECT_EQ(figures.area, 52);
  EXPECT_EQ(figures.inward, 0);
}

// Surface that is gone leaves no ghost faces: a second run without clearing first drops
// the old display polygons of nodes that show nothing any more, and display polyhedra
// left on nodes that became leaves are not collected.
TEST_F(VisuTest, NoGhostFaces) {
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(KIVMathOBB(kBox), m_Factory.get(), Node::InSide));
  RunVisu(*tree);
  ASSERT_EQ(Display(*tree).nbPolygons, 6);
  Node* top = tree->GetRootNode();
  ASSERT_NE(top->GetVisuPolyhedron(), nullptr);

  // An empty solid: no surface at all.
  for (Node* leaf : KIVDUXTestRegionLeaves(top))
    if (leaf->GetMatterSide() == Node::InSide) leaf->SetMatterSide(Node::OutSide);
  RunVisu(*tree, false);
  EXPECT_EQ(Display(*tree).nbPolygons, 0);
  double area = -1;
  KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(*tree, area);
  EXPECT_EQ(area, 0);

  TreeRef other = TreeRef::Adopt(new KIVDUXBSPTree(KIVMathOBB(kBox), m_Factory.get(), Node::InSide));
  RunVisu(*other);
  Node* second = other->GetRootNode()->GetLeftChild();
  ASSERT_NE(second->GetVisuPolyhedron(), nullptr);
  second->SetLeaf(Node::OutSide);  // keeps its display polyhedron
  std::vector<KIVDUXBSPPolyhedron*> displays;
  other->CollectVisuPolygon(displays, nullptr);
  EXPECT_EQ(displays.size(), 1u);  // the root's face only
}

TEST_F(VisuTest, LeafRootAndEmptyTree) {
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(m_Factory.get()));
  RunVisu(*tree);
  tree->BuildRootNode()->SetMatterSide(Node::InSide);
  RunVisu(*tree);
  EXPECT_EQ(tree->GetRootNode()->GetVisuPolyhedron(), nullptr);
  double area = -1;
  KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(*tree, area);
  EXPECT_EQ(area, 0);
}

// A node on the plane object of an ancestor lies on the boundary of its cell: it gets no
// new display polyhedron, and keeps an old one unless the run clears them first.
TEST_F(VisuTest, NodeRepeatingAnAncestorsPlane) {
  TreeRef tree = TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, Node::InSide, nullptr));
  Node* top = tree->GetRootNode();
  Node* end = KIVDUXTestRegionLeaves(top).front();  // pre-order: the right-most leaf first
  for (Node* leaf : KIVDUXTestRegionLeaves(top))
    if (leaf->GetMatterSide() == Node::InSide) end = leaf;
  KIVDUXTestRegionGrow(end, top->GetPlane(), Node::InSide, Node::OutSide);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> old = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  end->SetVisuPolyhedron(old.Get());
  RunVisu(*tree, false);
  EXPECT_EQ(end->GetVisuPolyhedron(), old.Get());
  EXPECT_EQ(Display(*tree).area, 52);
  RunVisu(*tree, true);
  EXPECT_EQ(end->GetVisuPolyhedron(), nullptr);
  EXPECT_EQ(Display(*tree).area, 52);
}

// Without the root's cell no node's surface can be found: the run reports it.
TEST_F(VisuTest, TreeWithoutRootCellFailsTheRun) {
  TreeRef tree = TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, Node::InSide, nullptr));
  KIVDUXScopedRef<Node> chain = KIVDUXScopedRef<Node>::Share(tree->GetRootNode());
  KIVDUXScopedRef<KIVDUXBSPPlane> plane =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), 1, 0, 0, -10));
  Node* root = KIVDUXTestTreeInner(plane.Get(), chain.Detach(), KIVDUXTestTreeLeaf(Node::OutSide));
  tree->SetRootNode(root);
  root->Release();
  ASSERT_EQ(root->GetBoundaryPolyhedron(), nullptr);

  KIVDUXBSPVisuOperator visu(*tree, nullptr);
  visu.m_ObjectFactory = tree->GetFactory();
  visu.SetRemoveExistingVisu();
  EXPECT_NE(visu.Run(), KIVDUXNoError);
}

// A node whose sub-hyperplane cannot be computed (its plane has no equation) above a
// cube: the run reports the failure, which is not taken for an empty cell below. A cube
// that knows its own cell is still shown.
TEST_F(VisuTest, FailedSubHyperplaneAboveACubeFailsTheRun) {
  const double noEquation[4] = {0, 0, 0, 1};
  for (bool cubeKnowsItsCell : {false, true}) {
    SCOPED_TRACE(cubeKnowsItsCell ? "cube with its cell" : "cube without cell");
    TreeRef tree = TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), KIVMathBox(0, 0, 0, 1, 1, 1), Node::InSide,
                                                          nullptr));
    KIVDUXScopedRef<Node> chain = KIVDUXScopedRef<Node>::Share(tree->GetRootNode());
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> space = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, -1, -1, 2, 2, 2)), m_Factory.get()));
    KIVDUXScopedRef<KIVDUXBSPPlane> plane =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(noEquation));
    Node* root = KIVDUXTestTreeInner(plane.Get(), chain.Detach(), KIVDUXTestTreeLeaf(Node::OutSide));
    tree->SetRootNode(root);
    root->Release();
    root->SetBoundaryPolyhedron(space.Get());
    if (!cubeKnowsItsCell) root->GetLeftChild()->SetBoundaryPolyhedron(nullptr);

    KIVPYXScopedRecording recording;
    KIVDUXBSPVisuOperator visu(*tree, nullptr);
    visu.m_ObjectFactory = tree->GetFactory();
    visu.SetRemoveExistingVisu();
    EXPECT_NE(visu.Run(), KIVDUXNoError);
    EXPECT_NE(recording.sink.Text().find("KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode"), std::string::npos);
    if (cubeKnowsItsCell) {
      const DisplayFigures figures = Display(*tree);
      EXPECT_EQ(figures.area, 6);
      EXPECT_EQ(figures.nbPolygons, 6);
    }
  }
}
