/*
 * Checks the BSP tree built directly from an oriented box: first its structure, node by node, then
 * its answers for points inside, outside and on the faces. The tree is a chain of six inner nodes,
 * one for each face, each with an OUT leaf on one side, ending in a leaf that carries the
 * requested side. A constructor cannot return a status, so failure is read from the tree
 * afterwards. In each test the factory is declared before the tree and therefore outlives it.
 */
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

TEST(KIVDUXBSPBoxTree, ChainWithRegionsForEverySide) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  const KIVMathOBB box(KIVMathBox(0, 0, 0, 2, 3, 4));
  for (Node::MatterSide side : {Node::OpenSide, Node::InSide, Node::OutSide}) {
    SCOPED_TRACE(int(side));
    // The counter is static and shared with other tests, so only its difference is meaningful.
    const uint32_t treesBefore = KIVDUXBSPTree::m_GID.load();
    TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(box, factory.get(), side));
    EXPECT_EQ(KIVDUXBSPTree::m_GID.load(), treesBefore + 1);
    EXPECT_EQ(tree->GetBoxTreeStatus(), KIVDUXNoError);
    EXPECT_EQ(tree->GetRefCount(), 0);
    EXPECT_EQ(tree->GetFactory(), factory.get());
    EXPECT_EQ(tree->GetOBB().GetHalfExtent(2), 2.0);
    // Six inner nodes, six OUT leaves and the final leaf make 13.
    EXPECT_EQ(tree->GetNbNodes(), 13u);

    const Node* node = tree->GetRootNode();
    const KIVDUXBSPPolyhedron* region = node->GetBoundaryPolyhedron();
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->GetNbPolygons(), 6);
    std::set<const KIVDUXBSPPolygon*> faces;
    for (int level = 0; level < 6; ++level) {
      ASSERT_EQ(node->GetMatterSide(), Node::InnerNode);
      // The pointer itself is compared: all levels share one region, the whole box, and not copies
      // of it.
      EXPECT_EQ(node->GetBoundaryPolyhedron(), region);
      EXPECT_TRUE(node->IsRegionUpToDate());
      const KIVDUXBSPPolygon* face = node->GetSubHyperplane();
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->GetSupportingPlane(), node->GetPlane());
      faces.insert(face);
      // The chain goes on through the child that knows its region (with side 2 the final
      // leaf is an OUT leaf too).
      const Node* out = node->GetLeftChild()->IsRegionAvailable() ? node->GetRightChild() : node->GetLeftChild();
      EXPECT_TRUE(out->IsALeaf());
      EXPECT_EQ(out->GetMatterSide(), Node::OutSide);
      EXPECT_EQ(out->GetBoundaryPolyhedron(), nullptr);
      EXPECT_FALSE(out->IsRegionUpToDate());
      node = node->GetOtherChild(out);
    }
    // A set drops duplicates, so a size of 6 proves that no face was used by two levels.
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_TRUE(node->IsALeaf());
    EXPECT_EQ(node->GetMatterSide(), side);
    EXPECT_EQ(node->GetBoundaryPolyhedron(), region);
    EXPECT_TRUE(node->IsRegionUpToDate());
    // The six inner nodes and the final leaf have a region; the six OUT leaves have none.
    EXPECT_EQ(tree->GetNbPolyhedralRegions(), 7u);

    const KIVDUXExtendedBool inside = side == Node::InSide ? KIVDUXTrue : KIVDUXFalse;
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(1, 1.5, 2), false), inside);
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(1, 1.5, 4.5), false), KIVDUXFalse);
    // A point only 1e-9 beyond the face must already be outside, so no tolerance may absorb it.
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(-1e-9, 1, 1), false), KIVDUXFalse);
    // A face is a border only where matter meets emptiness. With an OUT or open final leaf there
    // is no matter on either side, so the answer is plain false.
    const KIVDUXExtendedBool onFace = side == Node::InSide ? KIVDUXNeither : KIVDUXFalse;
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(1, 0, 2), false), onFace);
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(2, 3, 4), false), onFace);  // a corner
  }
}

TEST(KIVDUXBSPBoxTree, EmptyBoxIsReported) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // The recording must exist before the tree is built, because the message is emitted during
  // construction.
  KIVPYXScopedRecording recording;
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(KIVMathOBB(), factory.get(), Node::InSide));
  EXPECT_EQ(tree->GetBoxTreeStatus(), KIVDUXFailure);
  // Even a failed build leaves a root, a lone open leaf, so callers can still walk the tree.
  ASSERT_NE(tree->GetRootNode(), nullptr);
  EXPECT_TRUE(tree->GetRootNode()->IsALeaf());
  EXPECT_EQ(tree->GetRootNode()->GetMatterSide(), Node::OpenSide);
  EXPECT_TRUE(tree->IsEmpty());
  EXPECT_NE(recording.sink.Text().find("empty box"), std::string::npos);
}

TEST(KIVDUXBSPBoxTree, RotatedBox) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  const double r = std::sqrt(0.5);
  // The first two axes are turned 45 degrees about z and have length 1, since r * r + r * r = 1.
  const KIVMathVector axes[3] = {{r, r, 0}, {-r, r, 0}, {0, 0, 1}};
  const double half[3] = {2, 1, 0.5};
  const KIVMathOBB box(KIVMathPoint(10, -4, 3), axes, half);
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(box, factory.get(), Node::InSide));
  ASSERT_EQ(tree->GetBoxTreeStatus(), KIVDUXNoError);
  for (double u : {-2.1, -1.9, 0.0, 1.9, 2.1})
    for (double v : {-1.1, -0.9, 0.0, 0.9, 1.1}) {
      const KIVMathPoint p = KIVMathPoint(10, -4, 3) + axes[0] * u + axes[1] * v;
      // u and v are distances along the box's own axes, so the half extents 2 and 1 decide
      // directly. For example u = 1.9, v = -1.1 is outside through v alone. The samples stay 0.1
      // away from the faces, so rounding in r cannot change an answer.
      const bool inside = std::fabs(u) < 2 && std::fabs(v) < 1;
      EXPECT_EQ(tree->ClassifyPoint(p, false), inside ? KIVDUXTrue : KIVDUXFalse) << u << " " << v;
    }
}

}  // namespace
