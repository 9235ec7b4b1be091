/*
 * Checks a BSP tree on small hand-built trees: reference counts, walks, point classification,
 * stored regions, the bounding box, the text drawing and the creation counters. Helpers build
 * leaves and inner nodes bottom up and hand the root to a tree, which then holds it. CubeTree
 * serves the tests that need a real solid, and two tests compare classification with answers
 * worked out without the tree, one from coordinates and one in rational arithmetic. Printed text
 * is captured through Recorded. The creation counters are process-wide and never fall, so tests
 * compare differences or read the counter instead of expecting fixed totals.
 */
#include "KIVDUXBSPCounterReports.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;

// The cube [-1, 1]^3 as the cell behind its six outward face planes.
struct CubeTree {
  // Declared before the tree and so destroyed after it: the planes are still held here while the
  // tree goes away.
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> planes;
  KIVDUXScopedRef<KIVDUXBSPTree> tree;
  CubeTree() {
    // Coefficients a, b, c, d of a*x + b*y + c*z + d, negative inside. For {1, 0, 0, -1} the
    // centre gives -1, a point with x = 1 gives 0 and one with x = 2 gives 1.
    const double faces[6][4] = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                                {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
    std::vector<KIVDUXBSPPlane*> raw;
    for (const auto& f : faces) {
      planes.push_back(KIVDUXTestTreePlane(f[0], f[1], f[2], f[3]));
      raw.push_back(planes.back().Get());
    }
    tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(KIVDUXTestTreeConvexCell(raw));
  }
};

TEST(KIVDUXBSPTree, ConstructionCountsAndRootOwnership) {
  // Earlier tests in the same process have already raised both counters, so only the increase from
  // here on is checked.
  const uint32_t trees = KIVDUXBSPTree::m_GID.load();
  const uint32_t nodes = Node::m_GID.load();
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
  EXPECT_EQ(KIVDUXBSPTree::m_GID.load() - trees, 1u);
  // A count of 0 means one holder: a new object starts at 0 and each AddRef adds one. The other
  // counts in these tests read the same way.
  EXPECT_EQ(tree->GetRefCount(), 0);
  EXPECT_EQ(tree->GetRootNode(), nullptr);
  EXPECT_EQ(tree->GetFactory(), nullptr);
  EXPECT_FALSE(tree->DoTreeContainSpatialNodes());
  EXPECT_TRUE(tree->GetOBB().IsEmpty());

  Node* root = tree->BuildRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetMatterSide(), Node::OpenSide);
  EXPECT_EQ(root->GetRefCount(), 0);
  // A second call returns the existing root, and the counter below confirms that no second node
  // was created for it.
  EXPECT_EQ(tree->BuildRootNode(), root);
  EXPECT_EQ(Node::m_GID.load() - nodes, 1u);

  // SetRootNode references the new root before the old one goes.
  Node* other = KIVDUXTestTreeLeaf(Node::InSide);
  // The extra reference keeps the old root alive past SetRootNode, so its count can be read
  // afterwards. It goes from 1 to 0 when the tree lets go, and the test then drops the last
  // reference itself.
  root->AddRef();
  tree->SetRootNode(other);
  EXPECT_EQ(other->GetRefCount(), 1);
  EXPECT_EQ(root->GetRefCount(), 0);
  root->Release();
  other->Release();

  // The last release of the tree releases its root.
  other->AddRef();
  // Detach gives up the scoped reference without dropping it, so replacing the slot with null is
  // the tree's last release. The tree then lets go of its root, which leaves the test's own
  // reference to it and a count of 0.
  KIVDUXBSPTree* slot = tree.Detach();
  KIVDUXBSPTree::Replace(slot, nullptr);
  EXPECT_EQ(other->GetRefCount(), 0);
  other->Release();
  KIVDUXBSPTree::ReleaseObject(nullptr);
}

TEST(KIVDUXBSPTree, QueriesWithoutRoot) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
  EXPECT_EQ(tree->GetOBBAsPolyhedron(), nullptr);
  EXPECT_EQ(tree->GetNbNodes(), 0u);
  EXPECT_EQ(tree->GetNbPolyhedralRegions(), 0u);
  EXPECT_EQ(tree->GetDepth(), 0u);
  EXPECT_TRUE(tree->IsEmpty());
  // There is no common code for a missing root: Invert fails, ClassifyPoint is not evaluated and
  // the boundary is an unhandled case. Callers that tell these apart depend on the exact values.
  EXPECT_EQ(tree->Invert(), KIVDUXFailure);
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(0, 0, 0), true), KIVDUXNotEvaluated);
  std::vector<KIVDUXBSPPolyhedron*> boundary;
  EXPECT_EQ(tree->BuildBoundaryRepresentation(boundary), KIVDUXUnhandledCase);
  EXPECT_TRUE(boundary.empty());
  int calls = 0;
  tree->IterateOverNodeAndCallFunction([&calls](Node*, bool&) { ++calls; });
  EXPECT_EQ(calls, 0);
  tree->InvalidateAllRegions();
  tree->SetTreeContainSpatialNodes(true);
  EXPECT_TRUE(tree->GetSpatialPartitionLeaves().empty());
}

TEST(KIVDUXBSPTree, IterationOrderAndStop) {
  Node* leaves[4];
  for (Node*& leaf : leaves) leaf = KIVDUXTestTreeLeaf(Node::OutSide);
  Node* left = KIVDUXTestTreeInner(nullptr, leaves[0], leaves[1]);
  Node* right = KIVDUXTestTreeInner(nullptr, leaves[2], leaves[3]);
  Node* root = KIVDUXTestTreeInner(nullptr, left, right);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(root);

  std::vector<Node*> seen;
  tree->IterateOverNodeAndCallFunction([&seen](Node* n, bool&) { seen.push_back(n); });
  // A node comes before its children, and the whole right subtree before the left one. Other
  // expectations, such as the order of the spatial partition leaves, rest on this order.
  const std::vector<Node*> expected{root, right, leaves[3], leaves[2], left, leaves[1], leaves[0]};
  EXPECT_EQ(seen, expected);

  seen.clear();
  // The second argument starts the walk at that node and keeps it inside its subtree: the root and
  // the right half are not seen.
  tree->IterateOverNodeAndCallFunction([&seen](Node* n, bool&) { seen.push_back(n); }, left);
  EXPECT_EQ(seen, (std::vector<Node*>{left, leaves[1], leaves[0]}));

  seen.clear();
  tree->IterateOverNodeAndCallFunction([&seen](Node* n, bool& stop) {
    seen.push_back(n);
    // The flag is read after the callback returns, so the node that raises it is still visited but
    // nothing after it.
    stop = true;
  });
  EXPECT_EQ(seen, std::vector<Node*>{root});
  EXPECT_EQ(tree->GetNbNodes(), 7u);
  // Depth counts the steps down from the root, not the levels: three levels of nodes give 2, and a
  // lone root would give 0.
  EXPECT_EQ(tree->GetDepth(), 2u);
}

TEST(KIVDUXBSPTree, IsEmptyAndInvert) {
  struct Case {
    KIVDUXTestTreeSide a, b, c;
    bool empty;
  };
  // A tree is empty when no leaf is IN. Open leaves do not count as matter, so the second row is
  // empty although two of its leaves are undecided.
  const Case cases[] = {{Node::OutSide, Node::OutSide, Node::OutSide, true},
                        {Node::OpenSide, Node::OutSide, Node::OpenSide, true},
                        {Node::OutSide, Node::InSide, Node::OutSide, false},
                        {Node::InSide, Node::InSide, Node::InSide, false}};
  for (const Case& c : cases) {
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(KIVDUXTestTreeInner(
        nullptr, KIVDUXTestTreeLeaf(c.a), KIVDUXTestTreeInner(nullptr, KIVDUXTestTreeLeaf(c.b), KIVDUXTestTreeLeaf(c.c))));
    EXPECT_EQ(tree->IsEmpty(), c.empty);
    EXPECT_EQ(tree->Invert(), KIVDUXNoError);
    // Inversion turns OUT leaves into IN ones and leaves open ones without matter. So {Open, OUT,
    // Open} is no longer empty after it, while three IN leaves become an empty tree.
    const bool anyOut = c.a == Node::OutSide || c.b == Node::OutSide || c.c == Node::OutSide;
    EXPECT_EQ(tree->IsEmpty(), !anyOut);
  }
  // An inner node marked IN but with children is not an IN leaf.
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(
      KIVDUXTestTreeInner(nullptr, KIVDUXTestTreeLeaf(Node::OutSide), KIVDUXTestTreeLeaf(Node::OutSide)));
  tree->GetRootNode()->SetMatterSide(Node::InSide);
  EXPECT_TRUE(tree->IsEmpty());
}

TEST(KIVDUXBSPTree, ClassifyPointInACube) {
  CubeTree cube;
  struct Case {
    KIVMathPoint point;
    KIVDUXExtendedBool expected;
  };
  // Lying on a face plane is not enough to be on the boundary: (1, 2, 0) is on x = 1 but beyond y
  // = 1, so it is outside. Edges and corners, on two or three planes at once, do count as
  // boundary.
  const Case cases[] = {{{0, 0, 0}, KIVDUXTrue},    {{0.5, -0.25, 0.75}, KIVDUXTrue}, {{1, 0, 0}, KIVDUXNeither},
                        {{-1, 1, 0}, KIVDUXNeither}, {{1, 1, 1}, KIVDUXNeither},     {{2, 0, 0}, KIVDUXFalse},
                        {{0, 0, -1.5}, KIVDUXFalse}, {{1, 2, 0}, KIVDUXFalse}};
  // The second argument may change how the answer is reached but not the answer, so each point is
  // tried with both values.
  for (const Case& c : cases)
    for (bool fast : {false, true})
      EXPECT_EQ(cube.tree->ClassifyPoint(c.point, fast), c.expected) << c.point.x << " " << c.point.y << " "
                                                                     << c.point.z << " fast " << fast;
}

TEST(KIVDUXBSPTree, ClassifyPointCallbackSequence) {
  CubeTree cube;
  std::vector<std::pair<const Node*, KIVDUXExtendedBool>> seen;
  auto record = [&seen](const Node* n, const KIVDUXExtendedBool& b) { seen.emplace_back(n, b); };

  // On the first face: both children of the root, the right (OUT leaf) taken first.
  EXPECT_EQ(cube.tree->ClassifyPoint(KIVMathPoint(1, 0, 0), false, record), KIVDUXNeither);
  // Inner nodes are reported with the point's side of their plane, leaves with KIVDUXNotEvaluated.
  // Here that makes eight calls: the root, its OUT leaf, five inner nodes the point is behind, and
  // the IN leaf. Reaching both an OUT and an IN leaf is what gives KIVDUXNeither.
  std::vector<std::pair<const Node*, KIVDUXExtendedBool>> expected;
  const Node* node = cube.tree->GetRootNode();
  expected.emplace_back(node, KIVDUXOnPlane);
  expected.emplace_back(node->GetRightChild(), KIVDUXNotEvaluated);
  for (node = node->GetLeftChild(); !node->IsALeaf(); node = node->GetLeftChild())
    expected.emplace_back(node, KIVDUXBehind);
  expected.emplace_back(node, KIVDUXNotEvaluated);
  EXPECT_EQ(seen, expected);

  // Outside through the first plane: one inner node and its OUT leaf.
  seen.clear();
  EXPECT_EQ(cube.tree->ClassifyPoint(KIVMathPoint(3, 0, 0), true, record), KIVDUXFalse);
  ASSERT_EQ(seen.size(), 2u);
  // At x = 3 the first plane gives 3 - 1 = 2, in front, so only the right child is followed and
  // the other five planes are not consulted.
  EXPECT_EQ(seen[0], std::make_pair(static_cast<const Node*>(cube.tree->GetRootNode()), KIVDUXInFront));
  EXPECT_EQ(seen[1].second, KIVDUXNotEvaluated);
  EXPECT_EQ(seen[1].first->GetMatterSide(), Node::OutSide);
}

// Random points on a half-unit grid against the cube's own definition.
TEST(KIVDUXBSPTree, ClassifyPointRandomAgainstCoordinates) {
  CubeTree cube;
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> coordinate(-5, 5);
  for (int k = 0; k < 500; ++k) {
    // Multiples of 0.5 from -2.5 to 2.5 are exact in doubles, so the comparisons with 1 and -1
    // below are exact too and need no tolerance.
    const KIVMathPoint p(coordinate(random) * 0.5, coordinate(random) * 0.5, coordinate(random) * 0.5);
    bool outside = false, onBoundary = false;
    for (double v : {p.x, p.y, p.z}) {
      outside = outside || v > 1 || v < -1;
      onBoundary = onBoundary || v == 1 || v == -1;
    }
    // Outside is tested first, because a point such as (1, 2, 0) sets both flags and must count as
    // outside.
    const KIVDUXExtendedBool expected = outside ? KIVDUXFalse : (onBoundary ? KIVDUXNeither : KIVDUXTrue);
    EXPECT_EQ(cube.tree->ClassifyPoint(p, k % 2 == 0), expected) << p.x << " " << p.y << " " << p.z;
  }
}

// Three-plane points: a corner of the cube, a point inside, a point beyond a face.
TEST(KIVDUXBSPTree, ClassifyExactPoints) {
  CubeTree cube;
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // Builds the point where the planes x, y and z = constant meet. The constant goes in negated: x
  // - 2 = 0 has the coefficients 1, 0, 0, -2.
  auto meet = [&factory](double x, double y, double z) {
    bool flipped = false, ok = false;
    KIVDUXScopedRef<KIVDUXBSPPlane> px = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(1, 0, 0, -x, flipped));
    KIVDUXScopedRef<KIVDUXBSPPlane> py = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(0, 1, 0, -y, flipped));
    KIVDUXScopedRef<KIVDUXBSPPlane> pz = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(0, 0, 1, -z, flipped));
    KIVDUXScopedRef<KIVDUXBSPPoint> point =
        KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(factory->CreatePoint(px.Get(), py.Get(), pz.Get(), ok));
    EXPECT_TRUE(ok);
    return point;
  };
  struct Case {
    double x, y, z;
    KIVDUXExtendedBool expected;
  };
  // The last point is the next double above 1, too close to the face for any tolerance to tell
  // apart. It must still be strictly outside, so this row fails if the exact test is replaced by a
  // rounded one.
  const Case cases[] = {{1, 1, 1, KIVDUXNeither}, {0.5, 0, 0, KIVDUXTrue}, {2, 0, 0, KIVDUXFalse},
                        {0, -1, 0.25, KIVDUXNeither}, {std::nextafter(1.0, 2.0), 0, 0, KIVDUXFalse}};
  for (const Case& c : cases) {
    KIVDUXScopedRef<KIVDUXBSPPoint> point = meet(c.x, c.y, c.z);
    for (bool fast : {false, true})
      EXPECT_EQ(cube.tree->ClassifyPoint(point.Get(), fast), c.expected) << c.x << " " << c.y << " " << c.z;
  }
}

// A cell of planes, some with inexact decimal coefficients, against exact rational evaluation:
// inside when every plane is negative at the point, outside when one is positive.
TEST(KIVDUXBSPTree, ClassifyPointAgainstRationalOracle) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digit(-9, 9);
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> planes;
  std::vector<KIVDUXBSPPlane*> raw;
  // Decimal planes, and dyadic ones that grid points of step 0.25 meet exactly.
  for (int k = 0; k < 8; ++k) {
    const double step = k % 2 ? 0.1 : 0.25;
    // The half step added to c keeps it away from zero whatever the digits are, so no plane can
    // end up with a null normal.
    const double a = digit(random) * step, b = digit(random) * step, c = digit(random) * step + step / 2;
    // The constant term is negative for every plane, so the origin is strictly inside all of them
    // and the cell cannot be empty.
    planes.push_back(KIVDUXTestTreePlane(a, b, c, k % 2 ? -1.3 : -2));
    raw.push_back(planes.back().Get());
  }
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(KIVDUXTestTreeConvexCell(raw));
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < 3000; ++k) {
    // Grid points of step 0.1 meet the decimal planes in the reals, not in doubles.
    const double step = k % 2 ? 0.1 : 0.25;
    const KIVMathPoint p(digit(random) * step, digit(random) * step, digit(random) * step);
    int maximum = -1;
    bool anyZero = false;
    for (const KIVDUXBSPPlane* plane : raw) {
      // The coefficients are read back from the plane, and mpq_class takes a double at its exact
      // binary value. So the oracle judges the numbers the tree really holds: the double nearest
      // 0.1, not one tenth.
      const mpq_class value = mpq_class((*plane)[0]) * mpq_class(p.x) + mpq_class((*plane)[1]) * mpq_class(p.y) +
                              mpq_class((*plane)[2]) * mpq_class(p.z) + mpq_class((*plane)[3]);
      // One positive plane is enough to be outside, whatever the others say. A zero matters only
      // when the maximum is not positive.
      maximum = std::max(maximum, sgn(value));
      anyZero = anyZero || sgn(value) == 0;
    }
    const KIVDUXExtendedBool expected = maximum > 0 ? KIVDUXFalse : (anyZero ? KIVDUXNeither : KIVDUXTrue);
    ++counts[maximum > 0 ? 2 : (anyZero ? 1 : 0)];
    ASSERT_EQ(tree->ClassifyPoint(p, k % 2 == 1), expected) << p.x << " " << p.y << " " << p.z;
  }
  // Guards the test itself: if a change to the seed, the steps or the planes left one of the three
  // outcomes without points, the comparison above would pass without covering it.
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[2], 0);
  EXPECT_GT(counts[1], 0) << "no point on the boundary";
}

TEST(KIVDUXBSPTree, RegionsCountAndInvalidation) {
  CubeTree cube;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub =
      KIVDUXTestTreeLonePolygon();
  Node* root = cube.tree->GetRootNode();
  root->SetBoundaryPolyhedron(region.Get());
  root->SetSubHyperplane(sub.Get());
  root->SetRegionIsUpToDate(true);
  root->GetRightChild()->SetBoundaryPolyhedron(region.Get());
  root->GetLeftChild()->GetLeftChild()->SetBoundaryPolyhedron(region.Get());
  EXPECT_EQ(cube.tree->GetNbNodes(), 13u);
  // Counts the nodes that hold a region, not the distinct regions: the same polyhedron was given
  // to three nodes and counts three times. The 13 nodes are the six inner ones and their seven
  // leaves.
  EXPECT_EQ(cube.tree->GetNbPolyhedralRegions(), 3u);
  EXPECT_EQ(cube.tree->GetOBBAsPolyhedron(), region.Get());

  cube.tree->InvalidateAllRegions();
  EXPECT_EQ(cube.tree->GetNbPolyhedralRegions(), 0u);
  // Back to 0, the test's own reference: the three nodes have dropped theirs. Invalidation also
  // drops the sub-hyperplane and clears the up-to-date flag, as the next lines check.
  EXPECT_EQ(region->GetRefCount(), 0);
  EXPECT_EQ(sub->GetRefCount(), 0);
  EXPECT_FALSE(root->IsRegionUpToDate());
  EXPECT_EQ(cube.tree->GetOBBAsPolyhedron(), nullptr);
}

TEST(KIVDUXBSPTree, OBBAndItsPolyhedron) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
  const KIVMathOBB box(KIVMathBox(0, 0, 0, 2, 4, 6));
  tree->SetOBB(box);  // no root: only the box is stored
  EXPECT_EQ(tree->GetOBB().GetCenter().y, 2);
  EXPECT_EQ(tree->GetOBBAsPolyhedron(), nullptr);

  Node* root = tree->BuildRootNode();
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> stale = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  root->SetBoundaryPolyhedron(stale.Get());
  root->SetRegionIsUpToDate(true);
  // With a root present, the same call also replaces the root's polyhedron by one made from the
  // box and marks the region as out of date.
  tree->SetOBB(box);
  EXPECT_FALSE(root->IsRegionUpToDate());
  EXPECT_EQ(stale->GetRefCount(), 0);
  ASSERT_NE(tree->GetOBBAsPolyhedron(), nullptr);
  // The test still holds the old polyhedron, so its address cannot have been reused and different
  // pointers do mean a new object.
  EXPECT_NE(tree->GetOBBAsPolyhedron(), stale.Get());
  EXPECT_EQ(tree->GetOBBAsPolyhedron()->GetRefCount(), 0);  // the root is its one holder
  EXPECT_EQ(tree->GetOBBAsPolyhedron()->GetNbPolygons(), 6);
  EXPECT_TRUE(tree->GetOBBAsPolyhedron()->GetOBB().IsContaining(box, 1e-9));
  const KIVMathBox back = tree->GetAABoundingBox();
  EXPECT_NEAR(back.high[2], 6, 1e-9);
  EXPECT_NEAR(back.low[0], 0, 1e-9);

  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, -1, -1, 3, 1, 1)), nullptr));
  // The other direction: the box is now derived from the polyhedron. It spans -1 to 1 in y, so it
  // can no longer contain the first box, which reaches y = 4. Null clears both.
  tree->SetOBBAsPolyhedron(region.Get());
  EXPECT_EQ(tree->GetOBBAsPolyhedron(), region.Get());
  EXPECT_TRUE(tree->GetOBB().IsContaining(KIVMathOBB(KIVMathBox(-1, -1, -1, 3, 1, 1)), 1e-9));
  EXPECT_FALSE(tree->GetOBB().IsContaining(box, 1e-9));
  tree->SetOBBAsPolyhedron(nullptr);
  EXPECT_EQ(tree->GetOBBAsPolyhedron(), nullptr);
  EXPECT_TRUE(tree->GetOBB().IsEmpty());
}

// The text is copied into the return value before the recording object is destroyed, so the result
// remains usable after recording has ended.
std::string Recorded(const std::function<void()>& run) {
  KIVPYXScopedRecording recording;
  run();
  return recording.sink.TextWithColors();
}

// Gives the label its fixed width of 8 characters, which the drawing's columns rely on. Address
// 4096 gives " P 4096" and one blank of padding; 140234 would need 9 characters, so it is cut to "
// P 140..".
std::string PlaneLabel(const KIVDUXBSPPlane* plane) {
  const std::string text = " P " + std::to_string(reinterpret_cast<uintptr_t>(plane));
  return text.size() > 8 ? text.substr(0, 6) + ".." : text + std::string(8 - text.size(), ' ');
}

TEST(KIVDUXBSPTree, DumpSmallTrees) {
  KIVDUXScopedRef<KIVDUXBSPTree> empty = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
  EXPECT_EQ(Recorded([&] { empty->Dump(); }), "Empty tree !\n");

  KIVDUXScopedRef<KIVDUXBSPTree> leaf = KIVDUXTestTreeWithRoot(KIVDUXTestTreeLeaf(Node::InSide));
  EXPECT_EQ(Recorded([&] { leaf->Dump(); }), "    IN      \n            \n");
  KIVDUXScopedRef<KIVDUXBSPTree> open = KIVDUXTestTreeWithRoot(KIVDUXTestTreeLeaf(Node::OpenSide));
  EXPECT_EQ(Recorded([&] { open->Dump(); }), "  NO Plane  \n            \n");

  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(1, 0, 0, 0);
  KIVDUXScopedRef<KIVDUXBSPPlane> q = KIVDUXTestTreePlane(0, 1, 0, 0);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(KIVDUXTestTreeInner(
      p.Get(), KIVDUXTestTreeLeaf(Node::InSide),
      KIVDUXTestTreeInner(q.Get(), KIVDUXTestTreeLeaf(Node::OutSide), KIVDUXTestTreeLeaf(Node::InSide))));
  // The tree has depth 2, so each row is 12 << 2 = 48 characters wide. The first is 12 blanks, 8
  // underscores, the 8-character label, 8 underscores and 12 blanks; each further level halves the
  // cell width.
  const std::string s6(6, ' '), s12(12, ' ');
  const std::string expected =
      s12 + std::string(8, '_') + PlaneLabel(p.Get()) + std::string(8, '_') + s12 + "\n" +
      std::string(11, ' ') + "/" + std::string(24, ' ') + "\\" + std::string(11, ' ') + "\n" +
      s6 + "  " + "  IN    " + "  " + s6 + s6 + "__" + PlaneLabel(q.Get()) + "__" + s6 + "\n" +
      std::string(24, ' ') + "     /" + s12 + "\\     " + "\n" +
      s12 + s12 + "    OUT     " + "    IN      " + "\n" + std::string(48, ' ') + "\n";
  EXPECT_EQ(Recorded([&] { tree->Dump(); }), expected);
}

// The drawing doubles with each level: the deepest tree drawn writes under 3 MB, a
// deeper one (as real stocks are) writes only the refusal.
TEST(KIVDUXBSPTree, DumpRefusesDepthsWhoseDrawingWouldPassAFewMegabytes) {
  // Depth 13 draws 2 * 14 * (98304 + 1) = 2752540 characters, and depth 14 would more than double
  // that. From depth 32 on, a 32-bit shift like the one in the size check below would be
  // undefined, so the refusal must not depend on computing the width that way.
  const struct {
    uint32_t depth;
    bool drawn;
  } cases[] = {{13, true}, {14, false}, {23, false}, {32, false}, {1000000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    KIVDUXScopedRef<KIVDUXBSPTree> tree =
        KIVDUXTestTreeWithRoot(KIVDUXTestTreeChain(c.depth, c.depth % 2 == 0, nullptr, Node::OutSide, Node::InSide));
    ASSERT_EQ(tree->GetDepth(), c.depth);
    const std::string text = Recorded([&] { tree->Dump(); });
    if (c.drawn) {
      // Two lines per level, each of 12 << depth characters and its end of line.
      EXPECT_EQ(text.size(), 2u * (c.depth + 1) * ((12u << c.depth) + 1));
    } else {
      EXPECT_EQ(text, "@@@@ Max depth = " + std::to_string(c.depth) + " --> too big to print :-(\n");
    }
    if (c.depth == 1000000) {
      // A chain of a million inner nodes has a million and one leaves. These calls, and the tree's
      // destruction at the end of the loop body, must not use a stack frame per level, which would
      // exhaust an ordinary stack.
      EXPECT_EQ(tree->GetNbNodes(), 2000001u);
      EXPECT_FALSE(tree->IsEmpty());
    }
  }
}

TEST(KIVDUXBSPTree, SpatialPartitionLeavesAreListed) {
  Node* a = KIVDUXTestTreeLeaf(Node::OutSide);
  Node* b = KIVDUXTestTreeInner(nullptr, KIVDUXTestTreeLeaf(Node::InSide), KIVDUXTestTreeLeaf(Node::OutSide));
  Node* inner = KIVDUXTestTreeInner(nullptr, a, b);
  Node* root = KIVDUXTestTreeInner(nullptr, inner, KIVDUXTestTreeLeaf(Node::InSide));
  // Inner nodes are flagged as well, to show which ones get listed: a flagged node without a
  // flagged child. So b is listed although it has children, while inner and root are not.
  for (Node* n : {a, b, inner, root}) n->SetSpatialPartionFlag(true);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(root);

  tree->SetTreeContainSpatialNodes(false);
  EXPECT_FALSE(tree->DoTreeContainSpatialNodes());
  // Walk order: root, its right leaf (unflagged), inner, b, ..., a.
  EXPECT_EQ(tree->GetSpatialPartitionLeaves(), (std::vector<Node*>{b, a}));
  ASSERT_EQ(tree->GetRebuildCounters().size(), 2u);
  EXPECT_EQ(tree->GetRebuildCounters().at(a), 0);

  tree->SetTreeContainSpatialNodes(true);
  EXPECT_TRUE(tree->DoTreeContainSpatialNodes());
  // A second call appends to the list without clearing it, so each node now stands there twice.
  // The counters are keyed by node and stay at two.
  EXPECT_EQ(tree->GetSpatialPartitionLeaves(), (std::vector<Node*>{b, a, b, a}));
  EXPECT_EQ(tree->GetRebuildCounters().size(), 2u);
}

TEST(KIVDUXBSPTree, CounterReportsGiveCreations) {
  // Trees and nodes that are gone still count.
  for (int k = 0; k < 3; ++k) {
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
    tree->BuildRootNode();
  }
  // The boolean counters come first: unload order boolean, sweep, tree, node.
  std::string booleanLines;
  // These values are the fixed text 0, unlike the tree and node lines below, which read the live
  // counters.
  for (const char* name :
       {"NbRegionClassified", "NbPointsClassified", "NbPointsTotal", "NbCoplanarPolygon", "NbSplittingSetOfPolygon"})
    booleanLines += std::string("*** KIVDUXBSPBooleanOperatorDumper ") + name + " :\t0\t ***\n";
  const std::string expected = "*** KIVDUXBSPBSPTree Counter :\t" + std::to_string(KIVDUXBSPTree::m_GID.load()) +
                               "\t ***\n" + "*** KIVDUXBSPBSPTreeNode Counter :\t" +
                               std::to_string(Node::m_GID.load()) + "\t ***\n";
  // The sweep's reports stand between the boolean's and the tree's.
  const std::string recorded = Recorded([] { KIVDUXBSPGetCounterReports().RunNow(); });
  // Must stop the test when it fails: with a shorter text the subtraction below would wrap around
  // and substr would throw.
  ASSERT_GE(recorded.size(), booleanLines.size() + expected.size());
  // Only the head and the tail are compared, so the lines between them may change without breaking
  // this test.
  EXPECT_EQ(recorded.substr(0, booleanLines.size()), booleanLines);
  EXPECT_EQ(recorded.substr(recorded.size() - expected.size()), expected);
}

}  // namespace

namespace {

// The reports run when the library unloads, here at the exit of a child process; both
// lines come out although the exiting thread's own trace buffer is already gone.
TEST(KIVDUXBSPCounterReportsDeathTest, PrintedAtUnload) {
  // In this style the child runs the test program afresh up to this test, instead of continuing
  // from a fork of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's standard error. It asks for counts that do not
  // start with 0, which also shows that the tree released before exit is still counted.
  EXPECT_EXIT(
      {
        KIVDUXBSPTree* tree = new KIVDUXBSPTree();
        tree->BuildRootNode();
        tree->Release();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\*\\*\\* KIVDUXBSPBSPTree Counter :\t[1-9][0-9]*\t \\*\\*\\*\n"
      "\\*\\*\\* KIVDUXBSPBSPTreeNode Counter :\t[1-9][0-9]*\t \\*\\*\\*\n");
}

}  // namespace
