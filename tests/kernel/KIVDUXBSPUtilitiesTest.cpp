/*
 * Exercises the BSP helper functions that grow a tree plane by plane, measure polygon areas, merge
 * oriented boxes and collect polygons from several polyhedra. Expected values come from small
 * solids built of unit cells or boxes, whose areas and face counts can be worked out by hand.
 * Reference counts are checked next to the geometry, because AddAPlane takes over the caller's
 * reference and the copying calls hand a new polyhedron to the caller. Summing areas and gathering
 * polygons are run both in parallel and serially, and must give the same answer.
 */
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVGetEnv.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;
// Adopt takes over the reference that new or a Create call hands out, without adding another.
// Counts start at zero, so a reading of 0 means one holder and 1 means two.
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

TEST(KIVDUXBSPUtilities, AddAPlaneDropsATooSmallNormal) {
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(nullptr));
  Node* root = tree->BuildRootNode();
  const double tiny[4] = {3e-5, 0, 0, 1};  // squared normal 9e-10, below 1e-8
  KIVDUXBSPPlane* created = KIVDUXBSPPlaneNS::CreateCartesianPlane(tiny);
  created->AddRef();  // a second holder, to watch the call give up the caller's reference
  KIVDUXBSPPlane* plane = created;
  // AddAPlane changes both arguments: the plane pointer is nulled and the node pointer moves on
  // when a plane is accepted. Working on copies keeps root and created available for the checks.
  KIVDUXBSPTreeNode* node = root;
  KIVPYXScopedRecording recording;
  KIVDUXBSPUtilities::AddAPlane(plane, node, true, 1e-8);
  EXPECT_EQ(recording.sink.Text(), "KIVDUXBSPUtilities::AddAPlane : remove plane with pitchoun normal !!\n");
  EXPECT_EQ(plane, nullptr);
  EXPECT_EQ(node, root);
  EXPECT_TRUE(root->IsALeaf());
  EXPECT_EQ(root->GetPlane(), nullptr);
  // Zero is one remaining holder, the extra one taken above; the Release that follows gives up
  // that last reference.
  EXPECT_EQ(created->GetRefCount(), 0);
  created->Release();

  // Also without a node the reference is consumed.
  KIVDUXBSPPlane* kept = KIVDUXBSPPlaneNS::CreateCartesianPlane(tiny);
  // Without this second reference the plane would be gone after the call and its count could not
  // be read.
  kept->AddRef();
  KIVDUXBSPPlane* given = kept;
  KIVDUXBSPTreeNode* noNode = nullptr;
  KIVDUXBSPUtilities::AddAPlane(given, noNode, true, 1e-8);
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(kept->GetRefCount(), 0);
  kept->Release();
}

// Builds a convex solid as a chain: each plane turns the current leaf into an inner node with an
// OUT leaf on one side and an open leaf on the other, where the next plane goes.
TEST(KIVDUXBSPUtilities, AddAPlaneChains) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  for (bool continueInFront : {true, false}) {
    SCOPED_TRACE(continueInFront ? "continue in front" : "continue behind");
    // The unit cube as six half-spaces: planes facing into the cube when the chain goes
    // on in front, facing out of it otherwise.
    const double s = continueInFront ? 1 : -1;
    // With s = 1 the first two rows read x >= 0 and 1 - x >= 0, so the cube is on the positive
    // side of both. With s = -1 they read -x and x - 1, both negative inside the cube, so the
    // chain must continue behind.
    const double faces[6][4] = {{s, 0, 0, 0}, {-s, 0, 0, s}, {0, s, 0, 0},
                                {0, -s, 0, s}, {0, 0, s, 0}, {0, 0, -s, s}};
    TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(factory.get()));
    KIVDUXBSPTreeNode* node = tree->BuildRootNode();
    std::vector<KIVDUXBSPPlane*> planes;
    for (const auto& f : faces) {
      KIVDUXBSPPlane* plane = KIVDUXTestConvPlane(factory.get(), f[0], f[1], f[2], f[3]);
      // A plain pointer without a reference of its own, since the call nulls plane; the tree's
      // node keeps the object alive for the later comparisons.
      planes.push_back(plane);
      const int before = plane->GetRefCount();
      // Remembers the node that receives the plane, because node is moved to its open child by the
      // call.
      KIVDUXBSPTreeNode* mother = node;
      KIVDUXBSPUtilities::AddAPlane(plane, node, continueInFront, 1e-8);
      EXPECT_EQ(plane, nullptr);
      EXPECT_EQ(planes.back()->GetRefCount(), before);  // the node's reference replaced the caller's
      EXPECT_EQ(mother->GetMatterSide(), Node::InnerNode);
      EXPECT_EQ(mother->GetPlane(), planes.back());
      const Node* out = continueInFront ? mother->GetLeftChild() : mother->GetRightChild();
      EXPECT_EQ(out->GetMatterSide(), Node::OutSide);
      EXPECT_EQ(node, continueInFront ? mother->GetRightChild() : mother->GetLeftChild());
      EXPECT_EQ(node->GetMatterSide(), Node::OpenSide);
      EXPECT_EQ(out->GetAttribute().id, -1);
    }
    // Starting from one root leaf, each of the six planes adds two nodes: 1 + 6 * 2 = 13, made of
    // 6 inner nodes, 6 OUT leaves and the last open leaf.
    EXPECT_EQ(tree->GetNbNodes(), 13u);
    // The last open leaf is the intersection of all six half-spaces; marking it IN completes the
    // cube, so the tree can be compared with the cell classification.
    node->SetMatterSide(Node::InSide);
    for (const KIVMathPoint& p : KIVDUXTestConvGrid({{0, 0, 0}}))
      EXPECT_EQ(tree->ClassifyPoint(p, false), KIVDUXTestConvClassifyInCells({{0, 0, 0}}, p))
          << p.x << " " << p.y << " " << p.z;
  }
}

TEST(KIVDUXBSPUtilities, PolygonAreas) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  struct Case {
    const char* name;
    double origin;
    double side;
  };
  // Far origins bring out cancellation. At 1e7, products of coordinates are near 1e14, where
  // doubles are 1/64 apart, which is the whole area 0.125 * 0.125. Summing such products directly
  // could not meet the relative tolerance below.
  const Case cases[] = {{"unit square at the origin", 0, 1}, {"far from the origin", 1e6, 1},
                        {"small far away", 1e7, 0.125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double o = c.origin, s = c.side;
    PlaneRef support = PlaneRef::Adopt(KIVDUXTestConvPlane(factory.get(), 0, 0, 1, -o));
    PolygonRef square = PolygonRef::Adopt(
        KIVDUXTestConvPolygon(factory.get(), support.Get(), {{o, o, o}, {o + s, o, o}, {o + s, o + s, o}, {o, o + s, o}}));
    double area = 0;
    ASSERT_EQ(KIVDUXBSPUtilities::ComputePolygonArea(*square, area), KIVDUXNoError);
    EXPECT_NEAR(area, s * s, 1e-9 * s * s);
    square->ReverseLoop();  // now clockwise about the normal
    ASSERT_EQ(KIVDUXBSPUtilities::ComputePolygonArea(*square, area), KIVDUXNoError);
    EXPECT_NEAR(area, -s * s, 1e-9 * s * s);
  }
  PolygonRef planeless = PolygonRef::Adopt(new KIVDUXBSPPolygon(nullptr, 0));
  // Starts non-zero to show that a failing call still resets the result to 0.
  double area = 5;
  KIVPYXScopedRecording recording;
  EXPECT_NE(KIVDUXBSPUtilities::ComputePolygonArea(*planeless, area), KIVDUXNoError);
  EXPECT_EQ(area, 0.0);
}

TEST(KIVDUXBSPUtilities, SeveralPolygonsAreaOnBothRoads) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // Three cells have 18 faces; the first cell shares one face with each of the other two, which
  // removes 2 * 2 and leaves 14.
  const std::vector<KIVDUXTestConvCell> lShape = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (bool serial : {false, true}) {
    KIVDUXTestConvSerialSwitch parallelism(serial);
    for (bool inward : {false, true}) {
      SCOPED_TRACE(std::string(inward ? "inward" : "outward") + (serial ? ", serial" : ""));
      PolyhedronRef solid = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron(lShape, factory.get(), inward));
      double weighted = 0, plain = 0;
      // The last argument weights each polygon's area by its orientation in the polyhedron, so an
      // inward solid gives a negative total; passing false ignores the orientation.
      ASSERT_EQ(KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*solid, weighted, true), KIVDUXNoError);
      ASSERT_EQ(KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*solid, plain, false), KIVDUXNoError);
      EXPECT_EQ(plain, 14.0);  // 14 unit faces, each counter-clockwise about its own plane
      EXPECT_EQ(weighted, inward ? -14.0 : 14.0);
    }
    // The box polyhedron of the primitives: 2 x 3 x 4, surface 52.
    PolyhedronRef box =
        PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 2, 3, 4)), factory.get()));
    double area = 0;
    ASSERT_EQ(KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*box, area, true), KIVDUXNoError);
    EXPECT_NEAR(area, 52.0, 1e-9);
  }
}

TEST(KIVDUXBSPUtilities, UnionEnclosesRotatedBoxes) {
  const double r = std::sqrt(0.5);
  const KIVMathVector rotated[3] = {{r, r, 0}, {-r, r, 0}, {0, 0, 1}};
  const KIVMathVector tilted[3] = {{1, 0, 0}, {0, r, r}, {0, -r, r}};
  const double halfA[3] = {1, 2, 0.5}, halfB[3] = {3, 0.25, 1};
  const KIVMathOBB a(KIVMathPoint(0, 0, 0), rotated, halfA);
  const KIVMathOBB b(KIVMathPoint(4, -1, 2), tilted, halfB);
  // Both orders are tried because the result takes its axes from the first box, so swapping the
  // operands gives a different box.
  for (const auto& [first, second] : {std::make_pair(a, b), std::make_pair(b, a)}) {
    KIVMathOBB result;
    ASSERT_EQ(KIVDUXBSPUtilities::ComputeUnion(first, second, result), KIVDUXNoError);
    // Eight corners per box. Boxes are convex, so a result containing all the corners contains
    // both boxes entirely, up to the tolerance.
    KIVMathPoint corners[16];
    first.GetCorners(corners);
    second.GetCorners(corners + 8);
    for (const KIVMathPoint& p : corners) EXPECT_TRUE(result.IsContaining(p, 1e-9)) << p.x << " " << p.y << " " << p.z;
    // Grown in the first box's frame.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(result.GetAxis(i).Dot(first.GetAxis(i))), 1.0, 1e-12);
  }
  KIVMathOBB result;
  // A default-built box as first operand must not keep the union from enclosing the second.
  ASSERT_EQ(KIVDUXBSPUtilities::ComputeUnion(KIVMathOBB(), b, result), KIVDUXNoError);
  EXPECT_TRUE(result.IsContaining(b, 1e-9));
}

TEST(KIVDUXBSPUtilities, CopyAndGatherFaces) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.get(), false));
  PolyhedronRef lShape =
      PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, factory.get(), true));
  PolyhedronRef empty = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());

  // The target is created only when there are polygons to put in it: an empty source succeeds and
  // leaves the pointer null.
  KIVDUXBSPPolyhedron* target = nullptr;
  EXPECT_EQ(KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*empty, target, false), KIVDUXNoError);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*cube, target, true), KIVDUXNoError);
  ASSERT_NE(target, nullptr);
  PolyhedronRef copied = PolyhedronRef::Adopt(target);
  ASSERT_EQ(copied->GetNbPolygons(), 6);
  for (int k = 0; k < 6; ++k) {
    // The polygon objects themselves are shared, not duplicated; the reversal requested by the
    // last argument shows only in the orientation stored by the polyhedron.
    EXPECT_EQ(copied->GetPolygon(k), cube->GetPolygon(k));
    EXPECT_EQ(copied->GetPolygonOrientation(k), -cube->GetPolygonOrientation(k));
  }

  std::vector<KIVDUXBSPPolyhedron*> none;
  KIVDUXBSPPolyhedron* stillNull = nullptr;
  EXPECT_EQ(KIVDUXBSPUtilities::PutPolygonsInOnePolyhedron(none, stillNull), KIVDUXNoError);
  EXPECT_EQ(stillNull, nullptr);
  // Null entries and empty polyhedra are accepted and contribute nothing, so a list of only these
  // also creates no polyhedron.
  const std::vector<KIVDUXBSPPolyhedron*> onlyEmpty = {nullptr, empty.Get()};
  EXPECT_EQ(KIVDUXBSPUtilities::PutPolygonsInOnePolyhedron(onlyEmpty, stillNull), KIVDUXNoError);
  EXPECT_EQ(stillNull, nullptr);

  const std::vector<KIVDUXBSPPolyhedron*> sources = {lShape.Get(), nullptr, empty.Get(), cube.Get()};
  // The expected order is that of the sources, the L-shape's polygons before the cube's, whatever
  // thread copies them.
  KIVDUXVector<KIVDUXBSPPolygon*> expected = lShape->GetPolygons();
  expected.insert(expected.end(), cube->GetPolygons().begin(), cube->GetPolygons().end());
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    KIVDUXTestConvSerialSwitch parallelism(serial);
    KIVDUXBSPPolyhedron* gathered = nullptr;
    ASSERT_EQ(KIVDUXBSPUtilities::PutPolygonsInOnePolyhedron(sources, gathered), KIVDUXNoError);
    PolyhedronRef held = PolyhedronRef::Adopt(gathered);
    ASSERT_NE(gathered, nullptr);
    // Compares the pointers position by position, so a parallel gathering that kept the right
    // polygons in another order would fail. The orientations must follow too: -1 for the inward
    // L-shape, then 1 for the cube.
    EXPECT_EQ(gathered->GetPolygons(), expected);
    for (int k = 0; k < gathered->GetNbPolygons(); ++k)
      EXPECT_EQ(gathered->GetPolygonOrientation(k), k < lShape->GetNbPolygons() ? -1 : 1);
  }
}

}  // namespace
