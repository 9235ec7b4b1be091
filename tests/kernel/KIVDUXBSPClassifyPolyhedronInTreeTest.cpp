#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSplitPolyhedronByPolyhedronOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestRegionTrees.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;

// [0,4] x [0,3] x [0,2].
const KIVMathBox kBox(0, 0, 0, 4, 3, 2);

int Count(const KIVDUXBSPPolyhedron* part) { return part ? part->GetNbPolygons() : 0; }

mpq_class Area(const KIVDUXBSPPolyhedron* part) {
  mpq_class area = 0;
  for (int k = 0; k < Count(part); ++k) area += KIVDUXTestRegionArea(*part->GetPolygon(k));
  return area;
}

class ClassifyTest : public ::testing::Test {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();

  PolygonRef Rectangle(int axis, int sign, double value, double lo0, double hi0, double lo1, double hi1) {
    return PolygonRef::Adopt(
        KIVDUXTestRegionRectangle(m_Factory.get(), axis, sign, value, lo0, hi0, lo1, hi1));
  }
  PolyhedronRef Piece(const std::vector<KIVDUXBSPPolygon*>& polygons, const std::vector<KIVDUXOrientation>& o) {
    return PolyhedronRef::Adopt(KIVDUXTestRegionPolyhedron(polygons, o));
  }
  void Grow(Node* leaf, double a, double b, double c, double d, Node::MatterSide left, Node::MatterSide right) {
    PlaneRef plane = PlaneRef::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), a, b, c, d));
    KIVDUXTestRegionGrow(leaf, plane.Get(), left, right);
  }
  TreeRef BoxTree(Node** end, Node::MatterSide side = Node::InSide) {
    return TreeRef::Adopt(KIVDUXTestRegionBoxTree(m_Factory.get(), kBox, side, end));
  }
};
}  // namespace

// A square inside the top face of the box: on the border, with the boundary's
// orientation when its outward normal points out of the box.
TEST_F(ClassifyTest, SquareOnTheTopFaceOfABox) {
  Node* end = nullptr;
  TreeRef tree = BoxTree(&end);
  struct Case {
    int sign;                     // the supporting plane's normal along z
    KIVDUXOrientation orientation;
    bool same;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, -1, false}, Case{-1, -1, true}, Case{-1, 1, false}}) {
    PolygonRef square = Rectangle(2, c.sign, 2, 1, 2, 1, 2);
    PolyhedronRef piece = Piece({square.Get()}, {c.orientation});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    EXPECT_EQ(classifier.GetInParts(), nullptr);
    EXPECT_EQ(classifier.GetOutParts(), nullptr);
    KIVDUXBSPPolyhedron* border = c.same ? classifier.GetOnBorderWithSameOrientationParts()
                                         : classifier.GetOnBorderWithOppositeOrientationParts();
    KIVDUXBSPPolyhedron* other = c.same ? classifier.GetOnBorderWithOppositeOrientationParts()
                                        : classifier.GetOnBorderWithSameOrientationParts();
    EXPECT_EQ(Area(border), 1) << c.sign << " " << int(c.orientation);
    EXPECT_EQ(other, nullptr);
    ASSERT_NE(border, nullptr);
    for (int k = 0; k < border->GetNbPolygons(); ++k) EXPECT_EQ(border->GetPolygonOrientation(k), c.orientation);
  }
}

// A square on the inner plane x = 1 of the box: boundary only with matter on one side.
TEST_F(ClassifyTest, SquareOnAnInnerPlane) {
  struct Case {
    Node::MatterSide behind, inFront;
    int expected;  // 0 in, 1 out, 2 same orientation, 3 opposite
  };
  const Case cases[] = {{Node::InSide, Node::OutSide, 2},
                        {Node::OutSide, Node::InSide, 3},
                        {Node::InSide, Node::InSide, 0},
                        {Node::OutSide, Node::OutSide, 1}};
  for (const Case& c : cases) {
    Node* end = nullptr;
    TreeRef tree = BoxTree(&end);
    Grow(end, 1, 0, 0, -1, c.behind, c.inFront);
    PolygonRef square = Rectangle(0, 1, 1, 1, 2, 0.5, 1.5);
    PolyhedronRef piece = Piece({square.Get()}, {1});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron* parts[4] = {classifier.GetInParts(), classifier.GetOutParts(),
                                     classifier.GetOnBorderWithSameOrientationParts(),
                                     classifier.GetOnBorderWithOppositeOrientationParts()};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Area(parts[k]), k == c.expected ? 1 : 0) << c.expected << " " << k;
  }
}

// Pieces of a polygon cut by node planes are joined again when they end in one part; a
// piece dropped at an undecided leaf is not brought back.
TEST_F(ClassifyTest, MergeRestoresCutPolygonsButNotDroppedPieces) {
  {
    // x = 1 (OUT behind) then x = 3 (OUT behind, IN in front).
    Node* end = nullptr;
    TreeRef tree = BoxTree(&end);
    Grow(end, 1, 0, 0, -1, Node::OutSide, Node::OpenSide);
    Grow(end->GetRightChild(), 1, 0, 0, -3, Node::OutSide, Node::InSide);
    PolygonRef spanning = Rectangle(2, 1, 1, 0.5, 1.5, 1, 2);  // cut by x = 1, both pieces OUT
    PolygonRef inside = Rectangle(2, 1, 1, 3.5, 3.75, 1, 2);
    PolyhedronRef piece = Piece({spanning.Get(), inside.Get()}, {1, 1});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    classifier.SetEnableMergePolygons();
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron* out = classifier.GetOutParts();
    ASSERT_EQ(Count(out), 2);
    EXPECT_EQ(Area(out), 1);
    ASSERT_EQ(classifier.MergePolygons(out), KIVDUXNoError);
    ASSERT_EQ(Count(out), 1);
    EXPECT_EQ(out->GetPolygon(0), spanning.Get());
    EXPECT_EQ(Count(classifier.GetInParts()), 1);
  }
  {
    // x = 1: behind, x = 0.5 (OUT, OUT); in front an undecided leaf drops its piece.
    Node* end = nullptr;
    TreeRef tree = BoxTree(&end);
    Grow(end, 1, 0, 0, -1, Node::OpenSide, Node::OpenSide);
    Grow(end->GetLeftChild(), 1, 0, 0, -0.5, Node::OutSide, Node::OutSide);
    PolygonRef spanning = Rectangle(2, 1, 1, 0.25, 1.5, 1, 2);
    PolyhedronRef piece = Piece({spanning.Get()}, {1});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    classifier.SetEnableMergePolygons();
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron* out = classifier.GetOutParts();
    ASSERT_EQ(Count(out), 2);
    ASSERT_EQ(classifier.MergePolygons(out), KIVDUXNoError);
    // The part behind x = 1 is whole again; the piece in front stays lost.
    ASSERT_EQ(Count(out), 1);
    EXPECT_NE(out->GetPolygon(0), spanning.Get());
    EXPECT_EQ(Area(out), mpq_class(3, 4));
  }
}

// Polygons cut by a long chain of slanted planes (as an old display polygon by a section
// of many faces) come back whole when all their pieces stay, and stay in pieces when the
// chain's end keeps one of them elsewhere.
TEST_F(ClassifyTest, MergeAlongALongChainOfCuts) {
  constexpr int kCuts = 40;
  for (const Node::MatterSide last : {Node::OutSide, Node::InSide}) {
    Node* end = nullptr;
    TreeRef tree = BoxTree(&end);
    Node* node = end;
    for (int k = 0; k < kCuts; ++k) {
      // x + b y = d, b in [0, 0.03]: every plane crosses both rectangles.
      const double b = 0.01 * (k % 4), d = 0.1 + 0.09 * k;
      Grow(node, 1, b, 0, -d, Node::OutSide, k + 1 < kCuts ? Node::OpenSide : last);
      node = node->GetRightChild();
    }
    PolygonRef low = Rectangle(2, 1, 1, 0.05, 3.95, 0.25, 1.25);
    PolygonRef high = Rectangle(2, 1, 1, 0.05, 3.95, 1.5, 2.75);
    PolygonRef beyond = Rectangle(2, 1, 1, 3.9, 3.95, 2.8, 2.9);  // past the last cut
    PolyhedronRef piece = Piece({low.Get(), high.Get(), beyond.Get()}, {1, 1, 1});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    classifier.SetEnableMergePolygons();
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron* out = classifier.GetOutParts();
    const mpq_class before = Area(out);
    ASSERT_EQ(classifier.MergePolygons(out), KIVDUXNoError);
    EXPECT_EQ(Area(out), before);
    if (last == Node::OutSide) {
      ASSERT_EQ(Count(out), 3);
      std::set<const KIVDUXBSPPolygon*> whole;
      for (int k = 0; k < Count(out); ++k) whole.insert(out->GetPolygon(k));
      EXPECT_EQ(whole, (std::set<const KIVDUXBSPPolygon*>{low.Get(), high.Get(), beyond.Get()}));
    } else {
      // The pieces beyond the last cut are inside: no cut polygon is whole again.
      EXPECT_EQ(Count(out), 2 * kCuts);
      EXPECT_EQ(Count(classifier.GetInParts()), 3);
    }
  }
}

// Copies made after a run outlive the original with results and split records of their
// own: the cut polygon can still be merged back, and an assignment to itself keeps them.
TEST_F(ClassifyTest, CopiesKeepTheirResultsAndSplitRecords) {
  Node* end = nullptr;
  TreeRef tree = BoxTree(&end);
  Grow(end, 1, 0, 0, -1, Node::OutSide, Node::OpenSide);
  Grow(end->GetRightChild(), 1, 0, 0, -3, Node::OutSide, Node::InSide);
  PolygonRef spanning = Rectangle(2, 1, 1, 0.5, 1.5, 1, 2);
  PolygonRef inside = Rectangle(2, 1, 1, 3.5, 3.75, 1, 2);
  PolyhedronRef piece = Piece({spanning.Get(), inside.Get()}, {1, 1});
  auto original = std::make_unique<KIVDUXBSPClassifyPolyhedronInTreeOpe>(piece.Get(), tree->GetRootNode());
  original->SetObjectFactory(m_Factory.get());
  original->SetEnableMergePolygons();
  ASSERT_EQ(original->Run(), KIVDUXNoError);
  KIVDUXBSPClassifyPolyhedronInTreeOpe copy(*original);
  KIVDUXBSPClassifyPolyhedronInTreeOpe assigned(nullptr, nullptr);
  assigned = *original;
  assigned = assigned;
  EXPECT_EQ(copy.GetOutParts(), original->GetOutParts());
  EXPECT_EQ(assigned.GetInParts(), original->GetInParts());
  original.reset();
  for (KIVDUXBSPClassifyPolyhedronInTreeOpe* classifier : {&copy, &assigned}) {
    ASSERT_EQ(Count(classifier->GetOutParts()), 2);
    EXPECT_EQ(Area(classifier->GetOutParts()), 1);
    EXPECT_EQ(Count(classifier->GetInParts()), 1);
  }
  // The copies share the result objects, as the fields are copied: one merge serves both.
  KIVDUXBSPPolyhedron* out = copy.GetOutParts();
  ASSERT_EQ(copy.MergePolygons(out), KIVDUXNoError);
  ASSERT_EQ(Count(assigned.GetOutParts()), 1);
  EXPECT_EQ(assigned.GetOutParts()->GetPolygon(0), spanning.Get());
}

TEST_F(ClassifyTest, WholePolyhedronInOneLeafIsTheInputItself) {
  Node* end = nullptr;
  TreeRef tree = BoxTree(&end);
  PolygonRef a = Rectangle(2, 1, 1, 1, 2, 1, 2);
  PolygonRef b = Rectangle(0, -1, 1, 1, 2, 0.5, 1.5);
  PolyhedronRef piece = Piece({a.Get(), b.Get()}, {1, -1});
  KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
  classifier.SetObjectFactory(m_Factory.get());
  classifier.SetEnableMergePolygons();
  ASSERT_EQ(classifier.Run(), KIVDUXNoError);
  KIVDUXBSPPolyhedron* in = classifier.GetInParts();
  ASSERT_EQ(Count(in), 2);
  ASSERT_EQ(classifier.MergePolygons(in), KIVDUXNoError);
  EXPECT_EQ(in->GetPolygon(0), a.Get());
  EXPECT_EQ(in->GetPolygon(1), b.Get());
  EXPECT_EQ(classifier.GetOutParts(), nullptr);

  KIVDUXBSPClassifyPolyhedronInTreeOpe noInput(nullptr, tree->GetRootNode());
  EXPECT_EQ(noInput.Run(), KIVDUXFailure);
}

// A node plane repeated below itself (in either orientation): the nested classification
// of the coplanar piece follows the side it is looking at, and the piece is classified.
TEST_F(ClassifyTest, RepeatedNodePlaneBelowItself) {
  for (int sign : {1, -1}) {
    Node* end = nullptr;
    TreeRef tree = BoxTree(&end);
    Grow(end, 1, 0, 0, -1, Node::OpenSide, Node::OutSide);
    // The same plane, or its opposite (whose behind side is x > 1).
    if (sign > 0)
      Grow(end->GetLeftChild(), 1, 0, 0, -1, Node::InSide, Node::OutSide);
    else
      Grow(end->GetLeftChild(), -1, 0, 0, 1, Node::OutSide, Node::InSide);
    PolygonRef square = Rectangle(0, 1, 1, 1, 2, 0.5, 1.5);
    PolyhedronRef piece = Piece({square.Get()}, {1});
    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), tree->GetRootNode());
    classifier.SetObjectFactory(m_Factory.get());
    ASSERT_EQ(classifier.Run(), KIVDUXNoError);
    EXPECT_EQ(Area(classifier.GetOnBorderWithSameOrientationParts()), 1) << sign;
    EXPECT_EQ(Count(classifier.GetInParts()) + Count(classifier.GetOutParts()), 0);
  }
}

TEST_F(ClassifyTest, PolyhedronAgainstPolyhedron) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(KIVMathOBB(kBox), m_Factory.get()));
  PolygonRef top = Rectangle(2, 1, 2, 1, 2, 1, 2);
  PolygonRef across = Rectangle(2, 1, 1, 3, 5, 1, 2);
  PolyhedronRef piece = Piece({top.Get(), across.Get()}, {1, 1});
  KIVDUXBSPSplitPolyhedronByPolyhedronOpe split(piece.Get(), box.Get());
  split.SetConvexityOperand(false, true);
  ASSERT_EQ(split.Run(), KIVDUXNoError);
  EXPECT_EQ(Area(split.GetResultPolyhedronIn()), 1);
  EXPECT_EQ(Area(split.GetResultPolyhedronOut()), 1);
  EXPECT_EQ(Area(split.GetResultPolyhedronCoplanarSameOrient()), 1);
  EXPECT_EQ(split.GetResultPolyhedronCoplanarOppositeOrient(), nullptr);

  KIVDUXBSPSplitPolyhedronByPolyhedronOpe missing(nullptr, box.Get());
  EXPECT_EQ(missing.Run(), KIVDUXFailure);
}
