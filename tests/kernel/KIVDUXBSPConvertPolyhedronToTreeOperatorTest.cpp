/*
 * Checks the operator that turns a polyhedron into a BSP tree by converting small solids built
 * from grid cells and examining the trees that come out. Most tests go through Convert, which sets
 * the operator's switches, runs it and hands back the result code with the tree. The tree is then
 * walked, described as text or asked to classify points whose answer is known from the cells.
 * Tests that grow an existing tree, plug in a plane selector or examine the handing over of the
 * tree drive the operator directly, because Convert offers no parameter for these.
 */
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPlaneSelector.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVDUXTestTree.h"
#include "KIVGetEnv.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;
// The tests rely on a count of 0 meaning one owner. Adopt takes over the reference that a new
// object or a getter already carries, so a freshly adopted object still reads 0.
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

// Owns the factory that a test's planes, polygons and trees are made with. Each test declares it
// first: locals are destroyed in reverse order, so the factory goes after the solids and trees
// that were built through it.
struct FactoryHolder {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory{KIVDUXCreateObjectFactory(false)};
  KIVDUXBSPObjectFactory* Get() const { return factory.get(); }
};

// Names the settings under which a solid is converted. Chain declares the solid convex and so
// suits convex solids only; the two general roads differ just in whether the polygons are sorted.
enum class Road { Chain, General, GeneralUnsorted };

const char* RoadName(Road road) {
  return road == Road::Chain ? "chain" : road == Road::General ? "general" : "general-unsorted";
}

struct Conversion {
  // Starts as a failure, so a Conversion that was never filled in cannot pass for a success.
  KIVDUXErrorTypes code = KIVDUXFailure;
  TreeRef tree;
};

// Runs one conversion without a plane selector. The tree is returned whatever the code says,
// because the failure tests need to look at what a refused conversion leaves behind. A caller must
// therefore check the code before trusting the shape of the tree.
Conversion Convert(KIVDUXBSPPolyhedron& solid, Road road, KIVDUXBSPObjectFactory* factory,
                   KIVDUXBSPVisuCallback* listener = nullptr, bool computeVisu = false, bool reverseVisu = false,
                   bool checkInput = true, bool balance = true) {
  KIVDUXBSPConvertPolyhedronToTreeOperator op(solid, nullptr);
  op.m_CheckInput = checkInput;
  // Zero switches the balancing cuts off, so that face planes alone split the solid. Otherwise the
  // operator's own default stays in force.
  if (!balance) op.m_BalancingCutFrom = 0;
  op.m_ObjectFactory = factory;
  op.m_IsConvex = road == Road::Chain;
  // The chain road sorts too; only GeneralUnsorted clears this switch.
  op.m_SortPolygons = road != Road::GeneralUnsorted;
  op.m_VisuCallback = listener;
  op.m_ComputeVisu = computeVisu;
  op.m_ReverseVisu = reverseVisu;
  Conversion result;
  result.code = op.Run();
  // GetTree hands out a reference of its own, hence Adopt. The operator drops its share when it
  // goes out of scope at the return, and the tree lives on through the result.
  result.tree = TreeRef::Adopt(op.GetTree());
  return result;
}

// Number of grid points where the tree disagrees with the analytic classification.
int CountMisclassified(const KIVDUXBSPTree& tree, const std::vector<KIVDUXTestConvCell>& cells, std::string& first) {
  // Asks the tree about each grid point and compares the answer with the one worked out from the
  // cells. All disagreements are counted, but only the first is put into words, which keeps the
  // failure message short.
  int wrong = 0;
  for (const KIVMathPoint& p : KIVDUXTestConvGrid(cells)) {
    const KIVDUXExtendedBool expected = KIVDUXTestConvClassifyInCells(cells, p);
    const KIVDUXExtendedBool got = tree.ClassifyPoint(p, false);
    if (got == expected) continue;
    // The increment comes after the comparison, so the text is written just for the first wrong
    // point, and first stays as it was when there is none.
    if (wrong++ == 0) {
      std::ostringstream text;
      text << "(" << p.x << ", " << p.y << ", " << p.z << ") expected " << int(expected) << " got " << int(got);
      first = text.str();
    }
  }
  return wrong;
}

// Every inner node has a plane and two children; every leaf is a leaf kind.
bool IsWellFormed(const KIVDUXBSPTree& tree) {
  bool ok = true;
  tree.IterateOverNodeAndCallFunction([&ok](Node* node, bool&) {
    const bool inner = node->GetMatterSide() == Node::InnerNode;
    // Comparing for inequality tests both directions: an inner node that lacks a child or its
    // plane fails, and so does a leaf that has both children and a plane.
    if (inner != (node->GetLeftChild() && node->GetRightChild() && node->GetPlane())) ok = false;
    // Open leaves pass as well, which lets the failure tests use this check on trees that were
    // left undecided.
    if (!inner && !node->IsALeaf()) ok = false;
  });
  return ok;
}

// Counts how often each polygon is announced to the display callback. The lock allows the callback
// to be entered from several threads at once. The map itself is read without it, so a test may
// look at it only after Run has returned. The keys are plain pointers and keep no polygon alive.
class RecordingListener : public KIVDUXBSPVisuCallback {
public:
  void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A new key starts at 0, so one announcement gives 1 and a repeated one gives 2, which no
    // longer matches the expected count.
    for (KIVDUXBSPPolygon* p : polygons) ++added[p];
  }
  std::map<KIVDUXBSPPolygon*, int> added;

private:
  std::mutex m_Mutex;
};

// Always answers the same index, in range or not.
class FixedIndexSelector : public KIVDUXBSPPlaneSelector {
public:
  // Both overloads below give the same answer, so the index reaches the operator whether it asks
  // with a polyhedron or with a list of polygons.
  explicit FixedIndexSelector(int index) : m_Index(index) {}
  int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron&) const override { return m_Index; }
  int SelectNextPolygonIndexByPlane(const PolygonAndOrientationList&) const override { return m_Index; }

private:
  int m_Index;
};

// Runs body(solid, road, polyhedron) for every solid of the table on every given road
// that suits it (the chain road for convex solids only), with a fresh polyhedron each time.
template <class Body>
void ForEachSolidAndRoad(KIVDUXBSPObjectFactory* factory, std::initializer_list<Road> roads, Body&& body) {
  for (const KIVDUXTestConvSolid& solid : KIVDUXTestConvSolids()) {
    for (Road road : roads) {
      if (road == Road::Chain && !solid.convex) continue;
      SCOPED_TRACE(solid.name + " on the " + RoadName(road) + " road");
      PolyhedronRef polyhedron =
          PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron(solid.cells, factory, solid.inwardPlanes));
      // The polyhedron is released at the end of this pass, so a body must not keep the reference.
      // A failed ASSERT inside a lambda body leaves that lambda only, and the loop goes on with
      // the next road or solid.
      body(solid, road, *polyhedron);
    }
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, SolidsAgreeWithAnalyticClassificationOnEveryRoad) {
  FactoryHolder factory;
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial switch set" : "parallel levels allowed");
    // Must stay a named local: it lives to the end of the loop body and so is in place for all
    // conversions of this pass.
    KIVDUXTestConvSerialSwitch parallelism(serial);
    ForEachSolidAndRoad(factory.Get(), {Road::Chain, Road::General, Road::GeneralUnsorted},
                        [&](const KIVDUXTestConvSolid& solid, Road road, KIVDUXBSPPolyhedron& polyhedron) {
                          Conversion conversion = Convert(polyhedron, road, factory.Get());
                          ASSERT_EQ(conversion.code, KIVDUXNoError);
                          ASSERT_TRUE(conversion.tree);
                          EXPECT_TRUE(IsWellFormed(*conversion.tree));
                          std::string first;
                          EXPECT_EQ(CountMisclassified(*conversion.tree, solid.cells, first), 0) << "first: " << first;
                        });
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, SerialAndParallelLevelsGiveTheSameTree) {
  FactoryHolder factory;
  for (const KIVDUXTestConvSolid& solid : KIVDUXTestConvSolids()) {
    SCOPED_TRACE(solid.name);
    // Index 0 holds the tree built with parallel levels allowed, index 1 the one built serially.
    // The trees come from separately built polyhedra and share no planes or nodes to compare by
    // address, so their descriptions are compared as text.
    std::string described[2];
    for (int serial = 0; serial < 2; ++serial) {
      KIVDUXTestConvSerialSwitch parallelism(serial == 1);
      PolyhedronRef polyhedron =
          PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron(solid.cells, factory.Get(), solid.inwardPlanes));
      Conversion conversion = Convert(*polyhedron, Road::General, factory.Get());
      ASSERT_EQ(conversion.code, KIVDUXNoError);
      described[serial] = KIVDUXTestTreeDescribe(conversion.tree->GetRootNode());
    }
    EXPECT_EQ(described[0], described[1]);
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, CubeBecomesAChainOnBothRoads) {
  FactoryHolder factory;
  for (bool reversed : {false, true}) {
    for (Road road : {Road::Chain, Road::General}) {
      SCOPED_TRACE(std::string(RoadName(road)) + (reversed ? ", orientations -1" : ""));
      PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), reversed));
      Conversion conversion = Convert(*cube, road, factory.Get());
      ASSERT_EQ(conversion.code, KIVDUXNoError);
      // Six inner nodes in a line, each with one OUT leaf, ending in one IN leaf.
      EXPECT_EQ(conversion.tree->GetNbNodes(), 13u);
      // The thirteen nodes are six inner ones, six OUT leaves and the closing IN leaf, which puts
      // the deepest leaves six steps below the root.
      EXPECT_EQ(conversion.tree->GetDepth(), 6u);
      const Node* node = conversion.tree->GetRootNode();
      for (int level = 0; level < 6; ++level) {
        ASSERT_EQ(node->GetMatterSide(), Node::InnerNode);
        // Takes the left child if it is OUT and the right one otherwise. The check that follows
        // catches a level where neither is OUT, and the walk goes on into the other child.
        const Node* out = node->GetLeftChild()->GetMatterSide() == Node::OutSide ? node->GetLeftChild()
                                                                                 : node->GetRightChild();
        EXPECT_EQ(out->GetMatterSide(), Node::OutSide);
        EXPECT_TRUE(out->IsALeaf());
        node = node->GetOtherChild(out);
      }
      EXPECT_EQ(node->GetMatterSide(), Node::InSide);
      // A face oriented -1 has its outside behind its plane: the OUT leaf is on the left.
      const Node* root = conversion.tree->GetRootNode();
      EXPECT_EQ((reversed ? root->GetLeftChild() : root->GetRightChild())->GetMatterSide(), Node::OutSide);
    }
  }
}

// Area of a polygon from its approximate points.
double ApproximateArea(const KIVDUXBSPPolygon& polygon) {
  // Adds the cross products of successive points and takes half the length of the sum. For the
  // unit square (0,0), (1,0), (1,1), (0,1) the z terms are 0, 1, 1 and 0, so the sum is 2 and the
  // area 1. The length has no sign, so the direction of the corners is lost and callers have to
  // keep orientation apart.
  KIVMathVector sum;
  const int n = polygon.GetNbPoints();
  for (int i = 0; i < n; ++i) {
    const KIVMathPoint a = polygon.GetCachedPoint(i)->GetApproximatedPoint();
    // The remainder closes the outline by pairing the last point with the first.
    const KIVMathPoint b = polygon.GetCachedPoint((i + 1) % n)->GetApproximatedPoint();
    sum += KIVMathVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }
  return 0.5 * std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
}

// On the face-plane road every face reaches the node of its plane whole; a large solid cut
// by balancing planes shows its faces in parts, which on every face plane cover what the
// faces of that plane and orientation cover.
TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, EveryFaceBecomesOneDisplayPolygon) {
  FactoryHolder factory;
  for (bool balance : {false, true}) {
    SCOPED_TRACE(balance ? "with balancing cuts" : "face planes only");
    ForEachSolidAndRoad(factory.Get(), {Road::Chain, Road::General}, [&](const KIVDUXTestConvSolid&, Road road,
                                                                         KIVDUXBSPPolyhedron& solid) {
      KIVDUXBSPPolyhedron* polyhedron = &solid;
      std::map<KIVDUXBSPPolygon*, KIVDUXOrientation> input;
      // Keyed by the address of the plane together with the orientation, so faces on one shared
      // plane add up. It also expects the pieces of a cut face to keep the supporting plane object
      // of that face, or their area would land under another key.
      std::map<std::pair<const KIVDUXBSPPlane*, int>, double> inputArea;
      for (int k = 0; k < polyhedron->GetNbPolygons(); ++k) {
        input[polyhedron->GetPolygon(k)] = polyhedron->GetPolygonOrientation(k);
        inputArea[{polyhedron->GetPolygon(k)->GetSupportingPlane(), polyhedron->GetPolygonOrientation(k)}] +=
            ApproximateArea(*polyhedron->GetPolygon(k));
      }
      RecordingListener listener;
      // The three true values ask for display polygons, reverse them and keep the input check on.
      // The last argument decides whether balancing planes may cut the faces.
      Conversion conversion = Convert(*polyhedron, road, factory.Get(), &listener, true, true, true, balance);
      ASSERT_EQ(conversion.code, KIVDUXNoError);

      std::map<KIVDUXBSPPolygon*, int> shown;
      std::map<std::pair<const KIVDUXBSPPlane*, int>, double> shownArea;
      bool split = false;
      conversion.tree->IterateOverNodeAndCallFunction([&](Node* node, bool&) {
        const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
        if (!display) return;
        for (int k = 0; k < display->GetNbPolygons(); ++k) {
          KIVDUXBSPPolygon* polygon = display->GetPolygon(k);
          // Counts the nodes that show this polygon; more than one would mean that a face is
          // displayed twice.
          ++shown[polygon];
          // Faces of opposite orientation on one plane (cells touching along an edge) meet there too.
          EXPECT_EQ(KIVDUXBSPPredicates::ArePlanesCoincident(polygon->GetSupportingPlane(), node->GetPlane()), KIVDUXTrue);
          // The display is reversed, so negating its orientation leads back to the key of the
          // input: a face entered with 1 is shown with -1 and is filed under 1 again.
          shownArea[{polygon->GetSupportingPlane(), -display->GetPolygonOrientation(k)}] += ApproximateArea(*polygon);
          // A polygon that is not in the input is a piece made by a cut. It has no orientation of
          // its own to compare with, and looking it up through input[polygon] would add an entry
          // and spoil the size comparison further down.
          if (!input.count(polygon)) {
            split = true;
            continue;
          }
          EXPECT_EQ(display->GetPolygonOrientation(k), -input[polygon]);  // reversed display
        }
      });
      // Unit faces are never cut by the planes of other unit faces.
      if (!balance || road == Road::Chain) {
        EXPECT_FALSE(split);
        EXPECT_EQ(shown.size(), input.size());
      }
      // Has to come before the loop, because shownArea[...] creates a zero entry for a key that is
      // not there. With equal sizes, a plane that went missing shows up as an area of 0.
      ASSERT_EQ(shownArea.size(), inputArea.size());
      for (const auto& entry : inputArea) EXPECT_NEAR(shownArea[entry.first], entry.second, 1e-9);
      for (const auto& entry : shown) EXPECT_EQ(entry.second, 1);
      // Compares keys and counts at once: the listener must have heard of each displayed polygon
      // exactly once, pieces included, and of nothing else.
      EXPECT_EQ(listener.added, shown);
      // The caller's orientations are untouched by the reversed display.
      for (int k = 0; k < polyhedron->GetNbPolygons(); ++k)
        EXPECT_EQ(polyhedron->GetPolygonOrientation(k), input[polyhedron->GetPolygon(k)]);
    });
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, TwoFacesOnOnePlaneShareTheirNode) {
  FactoryHolder factory;
  // Two cells side by side: four planes carry two faces each.
  PolyhedronRef box = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}, {1, 0, 0}}, factory.Get(), false));
  Conversion conversion = Convert(*box, Road::General, factory.Get(), nullptr, true, false);
  ASSERT_EQ(conversion.code, KIVDUXNoError);
  // The box has ten faces on six planes. The planes of y and z carry two faces each, the two end
  // planes of x one each, so four nodes must show two polygons.
  int nodesWithTwo = 0;
  conversion.tree->IterateOverNodeAndCallFunction([&](Node* node, bool&) {
    if (node->GetVisuPolyhedron() && node->GetVisuPolyhedron()->GetNbPolygons() == 2) ++nodesWithTwo;
  });
  EXPECT_EQ(nodesWithTwo, 4);
  EXPECT_EQ(conversion.tree->GetNbNodes(), 13u);  // still one plane per node: a chain of six
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, ReversedDisplayNeverReversesTheCallersPolyhedron) {
  FactoryHolder factory;
  // A lone face: the split finds every polygon in the plane and gives the caller's own
  // polyhedron back as the coplanar one.
  KIVDUXScopedRef<KIVDUXBSPPlane> support =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXTestConvPlane(factory.Get(), 0, 0, 1, 0));
  KIVDUXScopedRef<KIVDUXBSPPolygon> face = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      KIVDUXTestConvPolygon(factory.Get(), support.Get(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  PolyhedronRef sheet = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  sheet->AddAPolygon(face.Get(), 1);
  // An open sheet is no solid: the road is tested without the input check.
  Conversion conversion = Convert(*sheet, Road::General, factory.Get(), nullptr, true, true, false);
  ASSERT_EQ(conversion.code, KIVDUXNoError);
  EXPECT_EQ(sheet->GetPolygonOrientation(0), 1);
  const KIVDUXBSPPolyhedron* display = conversion.tree->GetRootNode()->GetVisuPolyhedron();
  ASSERT_NE(display, nullptr);
  // Orientation is stored in the polyhedron's list and not in the polygon. Reversing the display
  // in place would turn the caller's face as well, so the node needs a polyhedron of its own,
  // while the polygon inside may be the same object.
  EXPECT_NE(display, sheet.Get());
  ASSERT_EQ(display->GetNbPolygons(), 1);
  EXPECT_EQ(display->GetPolygon(0), face.Get());
  EXPECT_EQ(display->GetPolygonOrientation(0), -1);
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, GrowthAtALeafKeepsSiblingAndBox) {
  FactoryHolder factory;
  const std::vector<KIVDUXTestConvCell> cells = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  KIVDUXScopedRef<KIVDUXBSPPlane> cut = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
      KIVDUXTestConvPlane(factory.Get(), 1, 0, 0, -10));  // x = 10, far right of the L-shape
  KIVDUXScopedRef<KIVDUXBSPPlane> inner =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXTestConvPlane(factory.Get(), 0, 1, 0, -20));
  // IN lies behind y = 20 and OUT in front of it. The point (15, 5, 0) tested at the end is beyond
  // x = 10, so it reaches this subtree, and with y = 5 it ends in the IN leaf.
  Node* sibling = KIVDUXTestTreeInner(inner.Get(), KIVDUXTestTreeLeaf(Node::InSide), KIVDUXTestTreeLeaf(Node::OutSide));
  Node* leaf = KIVDUXTestTreeLeaf(Node::OutSide);
  // The left child is the side behind x = 10, where the L-shape lies, so that is the leaf that may
  // grow.
  Node* root = KIVDUXTestTreeInner(cut.Get(), leaf, sibling);
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(factory.Get()));
  tree->SetRootNode(root);
  // The tree keeps the root alive from here on, so the reference from its creation is given back.
  // root, leaf and sibling are then borrowed pointers, valid as long as the tree holds these
  // nodes.
  root->Release();
  tree->SetOBB(KIVMathOBB(KIVMathBox(-50, -50, -50, 50, 50, 50)));
  const KIVMathOBB boxBefore = tree->GetOBB();
  // The address is compared later, which also catches a region that was rebuilt with equal
  // contents.
  const KIVDUXBSPPolyhedron* regionBefore = tree->GetOBBAsPolyhedron();
  // Taken as text before the run, since a change made inside the subtree would leave the sibling
  // pointer the same.
  const std::string siblingBefore = KIVDUXTestTreeDescribe(sibling);

  PolyhedronRef lShape = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron(cells, factory.Get(), false));
  KIVDUXBSPConvertPolyhedronToTreeOperator op(*lShape, nullptr);
  op.m_ObjectFactory = factory.Get();
  // Has to be called before Run. Without a tree the operator builds one of its own, and the
  // caller's leaf would stay as it is.
  op.SetTree(tree.Get(), leaf);
  ASSERT_EQ(op.Run(), KIVDUXNoError);
  TreeRef same = TreeRef::Adopt(op.GetTree());
  EXPECT_EQ(same.Get(), tree.Get());

  EXPECT_EQ(tree->GetRootNode(), root);
  EXPECT_EQ(root->GetRightChild(), sibling);
  EXPECT_EQ(KIVDUXTestTreeDescribe(sibling), siblingBefore);
  EXPECT_EQ(root->GetLeftChild(), leaf);
  // The leaf is turned into an inner node in place. It remains the same object under the same
  // parent, so pointers to it stay valid.
  EXPECT_EQ(leaf->GetMatterSide(), Node::InnerNode);
  EXPECT_EQ(tree->GetOBBAsPolyhedron(), regionBefore);
  for (int i = 0; i < 3; ++i) {
    // Compared without tolerance on purpose: the box must be left alone, and even a recomputed box
    // that differs by rounding would fail.
    EXPECT_EQ(tree->GetOBB().GetCenter()[i], boxBefore.GetCenter()[i]);
    EXPECT_EQ(tree->GetOBB().GetHalfExtent(i), boxBefore.GetHalfExtent(i));
  }
  std::string first;
  EXPECT_EQ(CountMisclassified(*tree, cells, first), 0) << "first: " << first;
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(15, 5, 0), false), KIVDUXTrue);  // the sibling's IN side
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, GrowthAtTheRootOfACallersTreeKeepsItsBox) {
  FactoryHolder factory;
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree(factory.Get()));
  tree->BuildRootNode();
  tree->SetOBB(KIVMathOBB(KIVMathBox(-5, -5, -5, 5, 5, 5)));
  const KIVDUXBSPPolyhedron* regionBefore = tree->GetOBBAsPolyhedron();
  for (Road road : {Road::Chain, Road::General}) {
    SCOPED_TRACE(RoadName(road));
    Node* root = tree->GetRootNode();
    // Both roads use the same tree, so the result of the previous road is cut back to a single OUT
    // leaf before the next solid is grown.
    root->SetLeaf(Node::OutSide);
    PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), false));
    KIVDUXBSPConvertPolyhedronToTreeOperator op(*cube, nullptr);
    op.m_ObjectFactory = factory.Get();
    op.m_IsConvex = road == Road::Chain;
    // A null node together with a tree means growth at the root of that tree.
    op.SetTree(tree.Get(), nullptr);
    ASSERT_EQ(op.Run(), KIVDUXNoError);
    EXPECT_EQ(tree->GetRootNode(), root);
    EXPECT_EQ(tree->GetOBBAsPolyhedron(), regionBefore);
    // The caller's box runs from -5 to 5. Had the operator put in the box of the unit cube, the
    // half extent would be 0.5.
    EXPECT_EQ(tree->GetOBB().GetHalfExtent(0), 5.0);
    EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(0.5, 0.5, 0.5), false), KIVDUXTrue);
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, OwnTreeGetsTheBoxOfThePolyhedron) {
  FactoryHolder factory;
  PolyhedronRef lShape =
      PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, factory.Get(), false));
  Conversion conversion = Convert(*lShape, Road::General, factory.Get());
  ASSERT_EQ(conversion.code, KIVDUXNoError);
  const KIVMathOBB box = lShape->GetOBB();
  // Two boxes that contain each other within the tolerance are equal, however their axes are
  // ordered.
  EXPECT_TRUE(conversion.tree->GetOBB().IsContaining(box, 1e-12));
  EXPECT_TRUE(box.IsContaining(conversion.tree->GetOBB(), 1e-12));
  EXPECT_NE(conversion.tree->GetOBBAsPolyhedron(), nullptr);
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, ReferencesBalanceAfterConversionAndRelease) {
  FactoryHolder factory;
  ForEachSolidAndRoad(factory.Get(), {Road::Chain, Road::General}, [&](const KIVDUXTestConvSolid&, Road road,
                                                                       KIVDUXBSPPolyhedron& solid) {
      KIVDUXBSPPolyhedron* polyhedron = &solid;
      // Every counted object of the input, with its count before the conversion.
      std::map<const KIVDUXBSPRefCounted*, int> counts;
      auto record = [&counts](const KIVDUXBSPRefCounted* object) {
        if (object) counts[object] = object->GetRefCount();
      };
      for (const KIVDUXBSPPolygon* polygon : polyhedron->GetPolygons()) {
        record(polygon);
        record(polygon->GetSupportingPlane());
        for (int e = 0; e < polygon->GetNbEdges(); ++e) record(polygon->GetEdgePlane(e));
        for (const KIVDUXBSPPoint* point : polygon->GetPoints()) record(point);
      }
      RecordingListener listener;
      {
        // The inner scope destroys the tree before the counts are read. Only then must the
        // references taken by nodes, pieces and display polyhedra all be gone.
        Conversion conversion = Convert(*polyhedron, road, factory.Get(), &listener, true, road == Road::General);
        ASSERT_EQ(conversion.code, KIVDUXNoError);
        // Guards against an empty success: if nothing had been built, the counts would balance
        // without proving anything.
        EXPECT_GT(conversion.tree->GetNbNodes(), 1u);
      }
      EXPECT_EQ(polyhedron->GetRefCount(), 0);
      for (const auto& entry : counts) EXPECT_EQ(entry.first->GetRefCount(), entry.second);
  });
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, SelectorIndexOutOfRangeIsRefused) {
  FactoryHolder factory;
  // The cube has six faces with indices 0 to 5. So -1 is just below the range, 6 is the first
  // value past it and 1000 is far outside.
  for (int index : {-1, 6, 1000}) {
    for (Road road : {Road::Chain, Road::GeneralUnsorted}) {
      SCOPED_TRACE(std::string(RoadName(road)) + " index " + std::to_string(index));
      PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), false));
      FixedIndexSelector selector(index);
      KIVDUXBSPConvertPolyhedronToTreeOperator op(*cube, &selector);
      op.m_ObjectFactory = factory.Get();
      op.m_IsConvex = road == Road::Chain;
      // Sorting is off on both roads here, unlike in Convert, where the chain road sorts.
      op.m_SortPolygons = false;
      KIVPYXScopedRecording recording;
      EXPECT_EQ(op.Run(), KIVDUXBadIndexRange);
      // Even a refused conversion hands out a tree. Its root is an open leaf, so no point is
      // declared inside or outside on the strength of a failed run.
      TreeRef tree = TreeRef::Adopt(op.GetTree());
      EXPECT_TRUE(IsWellFormed(*tree));
      EXPECT_EQ(tree->GetRootNode()->GetMatterSide(), Node::OpenSide);
      EXPECT_NE(recording.sink.Text().find("[E] "), std::string::npos);
    }
  }
}

// Chooses the first face of the whole polyhedron, and an index out of range below it.
class RefusingBelowTheRootSelector : public KIVDUXBSPPlaneSelector {
public:
  explicit RefusingBelowTheRootSelector(int rootSize) : m_RootSize(rootSize) {}
  // Tells the whole solid from a piece by the number of polygons alone, so it works only while the
  // pieces below the root have a different number from the root. The overload for lists is not
  // replaced and stays with the base class.
  int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const override {
    return piece.GetNbPolygons() == m_RootSize ? 0 : 1000;
  }

private:
  int m_RootSize;
};

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, FailedElementsLeaveOpenLeaves) {
  FactoryHolder factory;
  PolyhedronRef lShape =
      PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, factory.Get(), false));
  RefusingBelowTheRootSelector selector(lShape->GetNbPolygons());
  KIVDUXBSPConvertPolyhedronToTreeOperator op(*lShape, &selector);
  op.m_ObjectFactory = factory.Get();
  op.m_SortPolygons = false;
  KIVPYXScopedRecording recording;
  // The root itself is split without trouble; the code comes from an element below it and must
  // still reach the caller.
  EXPECT_EQ(op.Run(), KIVDUXBadIndexRange);
  TreeRef tree = TreeRef::Adopt(op.GetTree());
  EXPECT_TRUE(IsWellFormed(*tree));
  const Node* root = tree->GetRootNode();
  ASSERT_EQ(root->GetMatterSide(), Node::InnerNode);
  // The children that were to be partitioned are open leaves: undecided, never OUT.
  int open = 0;
  for (const Node* child : {root->GetLeftChild(), root->GetRightChild()})
    if (child->GetMatterSide() == Node::OpenSide) {
      ++open;
      EXPECT_EQ(child->GetPlane(), nullptr);
    }
  // One is enough, because a side of the first plane that has nothing left to partition may
  // rightly be a decided leaf.
  EXPECT_GE(open, 1);
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, PlanelessFaceIsNeverANodePlane) {
  FactoryHolder factory;
  for (Road road : {Road::Chain, Road::General}) {
    SCOPED_TRACE(RoadName(road));
    PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), false));
    KIVDUXScopedRef<KIVDUXBSPPolygon> planeless =
        KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(nullptr, 0));
    cube->AddAPolygon(planeless.Get(), 1);
    // First in the list, where the chain and the unsorted general road look first.
    std::swap(cube->GetPolygons()[0], cube->GetPolygons()[6]);
    KIVPYXScopedRecording recording;
    Conversion conversion = Convert(*cube, road, factory.Get());
    // Only the presence of an error is required, not which code it is. The tree may have stopped
    // at any stage, as long as each inner node it does have owns a plane.
    EXPECT_NE(conversion.code, KIVDUXNoError);
    ASSERT_TRUE(conversion.tree);
    EXPECT_TRUE(IsWellFormed(*conversion.tree));
    conversion.tree->IterateOverNodeAndCallFunction([](Node* node, bool&) {
      if (node->GetMatterSide() == Node::InnerNode) {
        EXPECT_NE(node->GetPlane(), nullptr);
      }
    });
  }
}

// A polyhedron from outside the kernel that bounds no solid is refused with a code and the
// polygon named, and no tree grows from it: a face whose vertex leaves its planes, an open
// surface, a face of two edges. The sound cube it was made from converts.
TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, InputThatBoundsNoSolidIsRefused) {
  FactoryHolder factory;
  // A null message marks the sound cube, the control case: it shows that the refusals come from
  // the changed face and not from the way the cube is built.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"sound", nullptr},
               {"vertex off its planes", "has vertex 0 off its planes"},
               {"open", "the surface is not closed"},
               {"two edges", "has fewer than three edges"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), false));
    KIVDUXBSPPolygon* face = cube->GetPolygon(0);
    // Orientation, edges and points are read before the face is removed, since the removal may
    // drop the last reference to it.
    const int orientation = cube->GetPolygonOrientation(0);
    std::vector<KIVDUXBSPPlane*> edges;
    std::vector<KIVDUXBSPPoint*> points = face->GetPoints();
    for (int e = 0; e < face->GetNbEdges(); ++e) edges.push_back(face->GetEdgePlane(e));
    // The edge planes keep their order while two opposite corners of the square change places, so
    // vertex 0 no longer lies on the planes of the edges that should meet there.
    if (c.message && std::string(c.name) == "vertex off its planes") std::swap(points[0], points[2]);
    if (c.message && std::string(c.name) == "two edges") {
      edges.resize(2);
      points.resize(2);
    }
    KIVDUXScopedRef<KIVDUXBSPPolygon> changed = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        new KIVDUXBSPPolygon(face->GetSupportingPlane(), edges, points));
    if (c.message) cube->RemovePolygon(face);
    // In the open case nothing replaces the removed face, and five faces remain. In the others the
    // changed face goes to the end of the list, so the checks below look for the word polygon
    // without an index.
    if (c.message && std::string(c.name) != "open") cube->AddAPolygon(changed.Get(), orientation);
    KIVPYXScopedRecording recording;
    Conversion conversion = Convert(*cube, Road::General, factory.Get());
    if (!c.message) {
      EXPECT_EQ(conversion.code, KIVDUXNoError) << recording.sink.Text();
      continue;
    }
    // All three refusals share this code; only the message tells them apart.
    EXPECT_EQ(conversion.code, KIVDUXImpossibleCase);
    EXPECT_NE(recording.sink.Text().find(std::string("KIVDUXBSPConvertPolyhedronToTreeOperator::CheckInput : polygon ")),
              std::string::npos);
    EXPECT_NE(recording.sink.Text().find(c.message), std::string::npos) << recording.sink.Text();
    ASSERT_TRUE(conversion.tree);
    EXPECT_TRUE(conversion.tree->GetRootNode()->IsALeaf());
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, EmptyPolyhedron) {
  FactoryHolder factory;
  for (Road road : {Road::Chain, Road::General}) {
    SCOPED_TRACE(RoadName(road));
    PolyhedronRef empty = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
    KIVPYXScopedRecording recording;
    Conversion conversion = Convert(*empty, road, factory.Get());
    // The chain of no face is nothing to do; the general road reports its failed element.
    EXPECT_EQ(conversion.code, road == Road::Chain ? KIVDUXNoError : KIVDUXFailure);
    // Although the codes differ, both roads leave the same tree behind: a single undecided leaf,
    // not an OUT one.
    EXPECT_EQ(conversion.tree->GetRootNode()->GetMatterSide(), Node::OpenSide);
    EXPECT_TRUE(conversion.tree->GetRootNode()->IsALeaf());
  }
}

TEST(KIVDUXBSPConvertPolyhedronToTreeOperator, TreeHandOver) {
  FactoryHolder factory;
  PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.Get(), false));
  KIVDUXScopedRef<Node> stray = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeLeaf(Node::OutSide));
  KIVDUXBSPConvertPolyhedronToTreeOperator op(*cube, nullptr);
  EXPECT_EQ(op.GetTree(), nullptr);
  // The count read next must still be 0, with the test as sole owner. The OUT side checked after
  // Run shows that the operator grew a tree of its own and left this node alone.
  op.SetTree(nullptr, stray.Get());  // no tree: the node is not taken either
  EXPECT_EQ(stray->GetRefCount(), 0);
  ASSERT_EQ(op.Run(), KIVDUXNoError);
  EXPECT_EQ(stray->GetMatterSide(), Node::OutSide);
  TreeRef first = TreeRef::Adopt(op.GetTree());
  TreeRef second = TreeRef::Adopt(op.GetTree());
  EXPECT_EQ(first.Get(), second.Get());
  // Three owners read as 2, because the count of a sole owner is 0.
  EXPECT_EQ(first->GetRefCount(), 2);  // the operator's and the two handed out
}

}  // namespace
