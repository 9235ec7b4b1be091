/*
 * Turns polygons into BSP trees and checks both the shape of each tree and the answers it gives
 * for points. The triangle fixture has a prism simple enough to describe by a few linear terms, so
 * point classification can be compared with exact truth. A tree is grown either from nothing or at
 * a leaf handed over with SetRootNode, and GetTree is called after Run. Refused polygons must
 * still yield a one-leaf tree and leave messages in the recording.
 */
#include "KIVDUXBSPPolygonToTreeOperator.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

// Members are initialised in declaration order, so the factory must stay first: the plane and then
// the polygon are built from it. Destruction runs the other way and drops both before the factory
// goes.
struct Triangle {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory{KIVDUXCreateObjectFactory(false)};
  PlaneRef support = PlaneRef::Adopt(KIVDUXTestConvPlane(factory.get(), 0, 0, 1, 0));
  // x >= 0, y >= 0, x + y <= 4 in the plane z = 0.
  PolygonRef polygon =
      PolygonRef::Adopt(KIVDUXTestConvPolygon(factory.get(), support.Get(), {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}));

  // Exact truth for the prism over the triangle, limited by z <= 0 when asked.
  static KIVDUXExtendedBool Truth(const KIVMathPoint& p, bool limited) {
    // Each term is zero on its plane and negative outside it: (1, 1) gives 1, 1 and 2, while (3,
    // 3) gives 4 - 6 = -2. The constant 1 disables the fourth limit because it is neither negative
    // nor zero.
    const double sides[4] = {p.x, p.y, 4 - p.x - p.y, limited ? -p.z : 1};
    bool on = false;
    for (double s : sides) {
      // A negative term must win over an earlier zero: (0, 5, 0) sets `on` at x = 0 but is
      // outside, since 4 - 5 = -1.
      if (s < 0) return KIVDUXFalse;
      if (s == 0) on = true;
    }
    return on ? KIVDUXNeither : KIVDUXTrue;
  }
};

TEST(KIVDUXBSPPolygonToTreeOperator, TriangleBecomesTheCellOfItsPrism) {
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited by the supporting plane" : "open prism");
    Triangle triangle;
    KIVDUXBSPPolygonToTreeOperator op(*triangle.polygon, 1);
    op.m_UseSupportingPlane = limited;
    ASSERT_EQ(op.Run(), KIVDUXNoError);
    TreeRef tree = TreeRef::Adopt(op.GetTree());
    ASSERT_TRUE(tree);
    // The tree is a chain with one more leaf than inner nodes: three planes give 3 + 4 = 7 nodes,
    // four give 4 + 5 = 9.
    EXPECT_EQ(tree->GetDepth(), limited ? 4u : 3u);
    EXPECT_EQ(tree->GetNbNodes(), limited ? 9u : 7u);
    const Node* first = tree->GetRootNode();
    if (limited) {
      EXPECT_EQ(first->GetPlane(), triangle.support.Get());
      EXPECT_EQ(first->GetRightChild()->GetMatterSide(), Node::OutSide);
      first = first->GetLeftChild();
    }
    // Of the three edges, the last one is tested nearest the root, below the supporting plane if
    // that is used.
    EXPECT_EQ(first->GetPlane(), triangle.polygon->GetEdgePlane(2));
    // Every inner node has one OUT leaf; the chain ends in the one IN leaf; no node has
    // an attribute, region or display polygons.
    int inLeaves = 0;
    tree->IterateOverNodeAndCallFunction([&](Node* node, bool&) {
      if (node->GetMatterSide() == Node::InSide) ++inLeaves;
      EXPECT_EQ(node->GetBoundaryPolyhedron(), nullptr);
      EXPECT_EQ(node->GetAttribute(), KIVDUXBSPExtraAttribute());
      if (node->GetMatterSide() != Node::InnerNode) return;
      const int outs = (node->GetLeftChild()->GetMatterSide() == Node::OutSide) +
                       (node->GetRightChild()->GetMatterSide() == Node::OutSide);
      EXPECT_EQ(outs, 1);
    });
    EXPECT_EQ(inLeaves, 1);

    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> coordinate(-4, 12);  // quarters: exact, many on the planes
    for (int k = 0; k < 2000; ++k) {
      // x and y run from -2 to 6 and z from -5 to 3 in steps of 0.5. Doubles hold these values
      // exactly, so a point on a bounding plane gives a true zero.
      const KIVMathPoint p(coordinate(random) / 2.0, coordinate(random) / 2.0, coordinate(random) / 2.0 - 3);
      EXPECT_EQ(tree->ClassifyPoint(p, false), Triangle::Truth(p, limited)) << p.x << " " << p.y << " " << p.z;
    }
  }
}

TEST(KIVDUXBSPPolygonToTreeOperator, GrowsAtAGivenLeaf) {
  Triangle triangle;
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(nullptr));
  PlaneRef cut = PlaneRef::Adopt(KIVDUXTestConvPlane(triangle.factory.get(), 0, 0, 1, -10));
  // The cut is the plane z = 10, so this left leaf covers z < 10 and the sibling covers z > 10.
  Node* leaf = KIVDUXTestTreeLeaf(Node::OutSide);
  Node* sibling = KIVDUXTestTreeLeaf(Node::InSide);
  Node* root = KIVDUXTestTreeInner(cut.Get(), leaf, sibling);
  tree->SetRootNode(root);
  // The tree keeps the root alive from here on, so the creation reference can go while the raw
  // root, leaf and sibling pointers are still used below.
  root->Release();

  KIVDUXBSPPolygonToTreeOperator op(*triangle.polygon, 0);
  op.SetRootNode(tree.Get(), nullptr);  // a node is needed too: nothing is stored
  op.SetRootNode(tree.Get(), leaf);
  ASSERT_EQ(op.Run(), KIVDUXNoError);
  TreeRef same = TreeRef::Adopt(op.GetTree());
  EXPECT_EQ(same.Get(), tree.Get());
  EXPECT_EQ(root->GetRightChild(), sibling);
  // The leaf object itself becomes the inner node, so pointers to it held elsewhere in the tree
  // stay valid.
  EXPECT_EQ(leaf->GetMatterSide(), Node::InnerNode);
  // All three points follow the cut first. At z = 5 they reach the grown part, where 4 - 1 - 1 = 2
  // is inside and 4 - 3 - 3 = -2 is outside.
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(1, 1, 5), false), KIVDUXTrue);
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(3, 3, 5), false), KIVDUXFalse);
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(3, 3, 15), false), KIVDUXTrue);  // the sibling
}

TEST(KIVDUXBSPPolygonToTreeOperator, RefusedPolygonsLeaveTheTreeAlone) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PlaneRef support = PlaneRef::Adopt(KIVDUXTestConvPlane(factory.get(), 0, 0, 1, 0));
  PlaneRef edge = PlaneRef::Adopt(KIVDUXTestConvPlane(factory.get(), 1, 0, 0, 0));
  PolygonRef noEdges = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), 0));
  // Edge planes x = 0 three times: no vertex exists.
  PolygonRef degenerate = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), 3));
  // The supporting plane and two equal edge planes meet in a line, not in a point, so no corner
  // can be computed.
  for (int k = 0; k < 3; ++k) degenerate->AddBoundary(edge.Get(), KIVDUXOrientation(1));
  for (KIVDUXBSPPolygon* polygon : {noEdges.Get(), degenerate.Get()}) {
    KIVPYXScopedRecording recording;
    KIVDUXBSPPolygonToTreeOperator op(*polygon, 1);
    EXPECT_NE(op.Run(), KIVDUXNoError);
    // GetTree is usable even after a failed Run: it hands out a tree whose root is a single leaf.
    TreeRef tree = TreeRef::Adopt(op.GetTree());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->GetRootNode()->IsALeaf());
    EXPECT_EQ(tree->GetRootNode()->GetMatterSide(), Node::OpenSide);
    // The whole space is never IN.
    EXPECT_NE(tree->ClassifyPoint(KIVMathPoint(1, 1, 1), false), KIVDUXTrue);
  }
  KIVPYXScopedRecording recording;
  KIVDUXBSPPolygonToTreeOperator op(*degenerate, 1);
  op.Run();
  EXPECT_NE(recording.sink.Text().find("[E] KIVDUXBSPPolygon::UpdatePoints"), std::string::npos);
  EXPECT_NE(recording.sink.Text().find("KIVDUXBSPPolygonToTreeOperator::Run"), std::string::npos);
  EXPECT_NE(recording.sink.Text().find("Line : 130"), std::string::npos);
}

}  // namespace
