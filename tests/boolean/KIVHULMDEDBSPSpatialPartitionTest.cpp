/*
 * Exercises the halving of a box into cells by a BSP tree: how the side to cut is chosen, when the
 * halving stops, which inputs are refused and which references are held. Most tests build a
 * factory, a tree with an open root and a partition over that root, then call Subdivide and read
 * the tree itself. ExpectTiling is the shared judge: it derives the cells from the planes and
 * compares them with point classification, so cuts are judged by where they lie. The last test
 * carries on to the region computation over the same cells.
 */
#include "KIVHULMDEDBSPSpatialPartition.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestOperand.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* f) const { delete f; }
};
// Tests declare the holder ahead of their trees and partitions, so the factory is destroyed after
// them.
typedef std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> FactoryHolder;

// A tree whose root is an open leaf, to be partitioned.
struct PartitionedTree {
  // new gives the tree its first reference, and the destructor gives back exactly that one.
  explicit PartitionedTree(KIVDUXBSPObjectFactory* factory) : tree(new KIVDUXBSPTree(factory)) {
    tree->BuildRootNode();
  }
  ~PartitionedTree() { tree->Release(); }
  KIVDUXBSPTreeNode* Root() const { return tree->GetRootNode(); }
  KIVDUXBSPTree* tree;
};

// Checks that the leaves of the partition tile box: every cell is an OUT leaf of the
// expected sizes, found from the planes alone, and random points reach exactly the
// one leaf whose cell contains them.
void ExpectTiling(const KIVDUXBSPTree& tree, const KIVMathBox& box, size_t expectedCells, const double cellSize[3]) {
  bool ok = false;
  const std::vector<KIVDUXTestOperandCell> cells = KIVDUXTestOperandLeafCells(tree.GetRootNode(), box, ok);
  // ASSERT leaves this helper only, so the calling test runs on after a failure here.
  ASSERT_TRUE(ok) << "a cut plane is not axis-aligned";
  ASSERT_EQ(cells.size(), expectedCells);
  double volume = 0.0;
  for (const KIVDUXTestOperandCell& cell : cells) {
    EXPECT_EQ(cell.leaf->GetMatterSide(), KIVDUXBSPTreeNode::OutSide);
    EXPECT_FALSE(cell.leaf->IsSpartialPartitionNode());
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(cell.box.GetSize(axis), cellSize[axis], 1e-9);
    volume += cell.box.GetVolume();
  }
  // The tolerance scales with the box: for a volume of 120000 it is 1.2e-4. A gap and an overlap
  // of equal size would cancel out in this sum, which is why the points below are needed as well.
  EXPECT_NEAR(volume, box.GetVolume(), 1e-9 * box.GetVolume());

  // A constant seed gives the same 300 draws on each run. A point on a face shared by two cells
  // would be counted twice below, but a random draw practically never lands there.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int sample = 0; sample < 300; ++sample) {
    KIVMathPoint p;
    for (int axis = 0; axis < 3; ++axis) p[axis] = box.low[axis] + unit(random) * box.GetSize(axis);
    std::set<const KIVDUXBSPTreeNode*> reached;
    // Inner nodes are filtered out, and the set counts a leaf once however often it is reported.
    tree.ClassifyPoint(p, false, [&](const KIVDUXBSPTreeNode* node, const KIVDUXExtendedBool&) {
      if (node->IsALeaf()) reached.insert(node);
    });
    ASSERT_EQ(reached.size(), 1u);
    const KIVDUXBSPTreeNode* leaf = *reached.begin();
    size_t containing = 0;
    for (const KIVDUXTestOperandCell& cell : cells)
      if (cell.box.IsInside(p)) {
        ++containing;
        EXPECT_EQ(cell.leaf, leaf);
      }
    EXPECT_EQ(containing, 1u);
  }
}

}  // namespace

TEST(KIVHULMDEDBSPSpatialPartition, LongestSideAndHalves) {
  const KIVMathBox box(0, 0, 0, 4, 4, 2);
  // x and y tie: the earlier axis wins.
  EXPECT_EQ(KIVHULMDEDBSPSpatialPartition::GetLongestSide(box), std::make_pair(4.0, static_cast<unsigned char>(0)));
  EXPECT_EQ(KIVHULMDEDBSPSpatialPartition::GetLongestSide(KIVMathBox(0, 0, 0, 1, 2, 3)).second, 2);

  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPTreeNode* node = new KIVDUXBSPTreeNode();
  KIVHULMDEDBSPSpatialPartition partition(node, factory.get(), box);
  node->Release();  // the partition's reference keeps it
  KIVDUXBSPPlane* plane = nullptr;
  KIVMathBox positive, negative;
  // Axis 1 is asked for although x is just as long, so the split has to obey its argument. The
  // plane is y = 2, read back below as -d / b from its coefficients.
  partition.SplitABoxAlongLongestSide(box, 1, plane, positive, negative);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->GetCoefficient(0), 0.0);
  EXPECT_GT(plane->GetCoefficient(1), 0.0);
  EXPECT_EQ(-plane->GetCoefficient(3) / plane->GetCoefficient(1), 2.0);
  EXPECT_TRUE(positive.IsSet() && negative.IsSet());
  EXPECT_EQ(positive.low[1], 2.0);
  EXPECT_EQ(positive.high[1], 4.0);
  EXPECT_EQ(negative.low[1], 0.0);
  EXPECT_EQ(negative.high[1], 2.0);
  // The split hands a plane reference to its caller, who has to release it.
  plane->Release();

  KIVHULMDEDBSPSpatialPartition withoutFactory(nullptr, nullptr, box);
  // plane still holds the pointer released above, so a null afterwards proves that the split
  // writes it even with no factory.
  withoutFactory.SplitABoxAlongLongestSide(box, 0, plane, positive, negative);
  EXPECT_EQ(plane, nullptr);
}

TEST(KIVHULMDEDBSPSpatialPartition, CellsTileTheBox) {
  // Only the longest side of a cell is compared, each with the extent of its own axis.
  struct Case {
    KIVMathBox box;
    size_t cells;
    double size[3];
  };
  // For 100 x 60 x 20 at ratio 0.1 the halving ends at 6.25 x 3.75 x 5, where the longest side,
  // 6.25, is under a tenth of 100. z stays at a quarter of its extent, because it is not the
  // longest side there. That makes 16 x 16 x 4 = 1024 cells. The 100 x 10 x 1 box gets 16 x 2 x 1
  // = 32.
  const Case cases[] = {
      {KIVMathBox(0, 0, 0, 100, 60, 20), 1024, {6.25, 3.75, 5.0}},
      {KIVMathBox(-5, 2, 7, 95, 12, 8), 32, {6.25, 5.0, 1.0}},
      {KIVMathBox(0, 0, 0, 1, 1, 1), 4096, {0.0625, 0.0625, 0.0625}},
  };
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  for (const Case& c : cases) {
    PartitionedTree tree(factory.get());
    // The counter goes up with each node made, so the difference taken after Subdivide is the
    // number of new nodes.
    const uint32_t nodesBefore = KIVDUXBSPTreeNode::m_GID.load();
    KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), c.box);
    ASSERT_EQ(partition.Subdivide(0.1), KIVDUXNoError);
    // Each cut turns a leaf into an inner node with two new children: 32 cells take 31 cuts and 62
    // nodes, the root being there already.
    EXPECT_EQ(KIVDUXBSPTreeNode::m_GID.load() - nodesBefore, 2 * (c.cells - 1));
    ExpectTiling(*tree.tree, c.box, c.cells, c.size);

    // Every inner node is flagged; the spatial-partition leaves are the last cuts,
    // each over two final cells.
    size_t inner = 0;
    tree.tree->IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
      if (node->IsALeaf()) return;
      ++inner;
      EXPECT_TRUE(node->IsSpartialPartitionNode());
      EXPECT_EQ(node->GetMatterSide(), KIVDUXBSPTreeNode::InnerNode);
    });
    EXPECT_EQ(inner, c.cells - 1);
    tree.tree->SetTreeContainSpatialNodes(true);
    const std::vector<KIVDUXBSPTreeNode*>& listed = tree.tree->GetSpatialPartitionLeaves();
    // Both halves of a cut are equal, so the cells lie at one depth and pair up under the last
    // cuts: 1024 cells give 512 listed nodes.
    EXPECT_EQ(listed.size(), c.cells / 2);
    for (const KIVDUXBSPTreeNode* node : listed) {
      EXPECT_TRUE(node->GetLeftChild()->IsALeaf());
      EXPECT_TRUE(node->GetRightChild()->IsALeaf());
    }
  }
}

TEST(KIVHULMDEDBSPSpatialPartition, RightChildIsInFrontOfItsPlane) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  PartitionedTree tree(factory.get());
  const KIVMathBox box(0, 0, 0, 8, 1, 1);
  KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), box);
  // 8 halves to 4 and then to 2; 2 / 8 = 0.25 is below 0.3, so there are two levels of cuts and
  // four cells.
  ASSERT_EQ(partition.Subdivide(0.3), KIVDUXNoError);
  const KIVDUXBSPPlane* plane = tree.Root()->GetPlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->GetCoefficient(0), 1.0);
  // The plane reads x - 4 = 0 with its normal towards +x, which makes the right child the half x >
  // 4.
  EXPECT_EQ(plane->GetCoefficient(3), -4.0);
  // Two more halvings below each child: x = 6 in front, x = 2 behind.
  EXPECT_EQ(tree.Root()->GetRightChild()->GetPlane()->GetCoefficient(3), -6.0);
  EXPECT_EQ(tree.Root()->GetLeftChild()->GetPlane()->GetCoefficient(3), -2.0);
  const double size[3] = {2.0, 1.0, 1.0};
  ExpectTiling(*tree.tree, box, 4, size);
}

TEST(KIVHULMDEDBSPSpatialPartition, FlippedPlanesSwapTheHalves) {
  // The factory already holds the middle planes facing -x and -y: in mode 3 it hands
  // them back flipped, and the cells below them must still be the right ones.
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  bool flipped = false;
  // These are the planes x = 50, y = 30 and x = 75 with normals towards the low side. The test
  // keeps its references until the end, so they stay alive all through Subdivide.
  KIVDUXBSPPlane* facingDown[] = {factory->CreatePlane(-1, 0, 0, 50, flipped, 0),
                                  factory->CreatePlane(0, -1, 0, 30, flipped, 0),
                                  factory->CreatePlane(-1, 0, 0, 75, flipped, 0)};
  const KIVMathBox box(0, 0, 0, 100, 60, 20);
  PartitionedTree tree(factory.get());
  KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), box);
  ASSERT_EQ(partition.Subdivide(0.1), KIVDUXNoError);
  // The very same object must be used, not a second plane facing +x. With its normal towards -x,
  // the right child is now the half x < 50.
  EXPECT_EQ(tree.Root()->GetPlane(), facingDown[0]);
  const double size[3] = {6.25, 3.75, 5.0};
  ExpectTiling(*tree.tree, box, 1024, size);
  for (KIVDUXBSPPlane* plane : facingDown) plane->Release();
}

TEST(KIVHULMDEDBSPSpatialPartition, SmallBoxStaysOneEmptyLeaf) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  PartitionedTree tree(factory.get());
  KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), KIVMathBox(0, 0, 0, 1, 2, 3));
  // A ratio above 1 is never reached by the start box itself.
  ASSERT_EQ(partition.Subdivide(1.5), KIVDUXNoError);
  EXPECT_TRUE(tree.Root()->IsALeaf());
  EXPECT_EQ(tree.Root()->GetMatterSide(), KIVDUXBSPTreeNode::OutSide);
}

TEST(KIVHULMDEDBSPSpatialPartition, RefusedInputsBuildNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    KIVMathBox box;
    double ratio;
  };
  // The last ratio needs 20 halvings per axis, since 2^-19 is still above 1e-6: 60 levels for a
  // cube.
  const Case cases[] = {
      {"flat box", KIVMathBox(0, 0, 0, 10, 10, 0), 0.1},
      {"inverted box", KIVMathBox(0, 0, 0, 10, -10, 10), 0.1},
      {"unbounded box", KIVMathBox(0, 0, 0, 10, inf, 10), 0.1},
      {"box with nan", KIVMathBox(0, 0, nan, 10, 10, 10), 0.1},
      {"unset box", KIVMathBox(), 0.1},
      {"ratio 0", KIVMathBox(0, 0, 0, 10, 10, 10), 0.0},
      {"negative ratio", KIVMathBox(0, 0, 0, 10, 10, 10), -0.5},
      {"nan ratio", KIVMathBox(0, 0, 0, 10, 10, 10), nan},
      {"too deep", KIVMathBox(0, 0, 0, 10, 10, 10), 1e-6},
  };
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartitionedTree tree(factory.get());
    const uint32_t nodesBefore = KIVDUXBSPTreeNode::m_GID.load();
    KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), c.box);
    EXPECT_EQ(partition.Subdivide(c.ratio), KIVDUXFailure);
    // The counter must stand still: a refusal has to come before the first cut, not after a
    // partial partition.
    EXPECT_EQ(KIVDUXBSPTreeNode::m_GID.load(), nodesBefore);
    EXPECT_TRUE(tree.Root()->IsALeaf());
  }

  // 2^24 cells of a cube would take gigabytes: refused with its own code, before any cut.
  {
    PartitionedTree tree(factory.get());
    const uint32_t nodesBefore = KIVDUXBSPTreeNode::m_GID.load();
    KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), KIVMathBox(0, 0, 0, 10, 10, 10));
    KIVPYXScopedRecording recording;
    // 1 / 128 is still above 0.005 and 1 / 256 is below it, so each axis takes 8 halvings and the
    // cube 24 levels.
    EXPECT_EQ(partition.Subdivide(0.005), KIVDUXImpossibleCase);
    EXPECT_NE(recording.sink.Text().find("16777216 cells would not fit in memory"), std::string::npos);
    EXPECT_EQ(KIVDUXBSPTreeNode::m_GID.load(), nodesBefore);
    EXPECT_TRUE(tree.Root()->IsALeaf());
  }
  // The limit has to let through the 4096-cell cube of the tiling test, 12 levels deep, and stop
  // the 24-level one.
  EXPECT_GE(KIVHULMDEDBSPSpatialPartition::GetMaxDepthInMemory(), 12u);
  EXPECT_LT(KIVHULMDEDBSPSpatialPartition::GetMaxDepthInMemory(), 24u);

  // No node, a node that is already cut, no factory to make planes with.
  const KIVMathBox box(0, 0, 0, 10, 10, 10);
  KIVHULMDEDBSPSpatialPartition noNode(nullptr, factory.get(), box);
  EXPECT_EQ(noNode.Subdivide(0.1), KIVDUXFailure);

  PartitionedTree cut(factory.get());
  KIVHULMDEDBSPSpatialPartition first(cut.Root(), factory.get(), box);
  // One halving per axis gives 0.5, under 0.6, so this makes 8 cells and a root that is no longer
  // a leaf.
  ASSERT_EQ(first.Subdivide(0.6), KIVDUXNoError);
  const uint32_t nodes = cut.tree->GetNbNodes();
  KIVHULMDEDBSPSpatialPartition again(cut.Root(), factory.get(), box);
  EXPECT_EQ(again.Subdivide(0.1), KIVDUXFailure);
  EXPECT_EQ(cut.tree->GetNbNodes(), nodes);

  PartitionedTree noPlanes(factory.get());
  KIVHULMDEDBSPSpatialPartition withoutFactory(noPlanes.Root(), nullptr, box);
  EXPECT_EQ(withoutFactory.Subdivide(0.1), KIVDUXFailure);
  // Never an inner node without a plane.
  EXPECT_TRUE(noPlanes.Root()->IsALeaf());
  EXPECT_EQ(noPlanes.Root()->GetPlane(), nullptr);
  EXPECT_EQ(noPlanes.Root()->GetMatterSide(), KIVDUXBSPTreeNode::OutSide);
}

TEST(KIVHULMDEDBSPSpatialPartition, CopiesHoldTheirOwnNodeReference) {
  KIVDUXBSPTreeNode* node = new KIVDUXBSPTreeNode();
  node->AddRef();  // the test's own hold, to look at the count
  {
    KIVHULMDEDBSPSpatialPartition partition(node, nullptr, KIVMathBox(0, 0, 0, 1, 1, 1));
    // The count reads one less than the number of holds: creator, test and partition are three,
    // and it shows 2.
    EXPECT_EQ(node->GetRefCount(), 2);
    KIVHULMDEDBSPSpatialPartition copy(partition);
    EXPECT_EQ(node->GetRefCount(), 3);
    KIVDUXBSPTreeNode* other = new KIVDUXBSPTreeNode();
    KIVHULMDEDBSPSpatialPartition assigned(other, nullptr, KIVMathBox(0, 0, 0, 1, 1, 1));
    // From here on, assigned alone keeps other alive.
    other->Release();
    assigned = copy;  // releases (and destroys) other
    EXPECT_EQ(node->GetRefCount(), 4);
    // Self-assignment must leave the count as it is: neither a reference too many nor one dropped.
    assigned = assigned;
    EXPECT_EQ(node->GetRefCount(), 4);
  }
  EXPECT_EQ(node->GetRefCount(), 1);
  // A count of 1 stands for the two holds that are left, from new and from AddRef, hence two
  // releases.
  node->Release();
  node->Release();
}

TEST(KIVHULMDEDBSPSpatialPartition, RegionsOfTheCellsAreTheCells) {
  // With a flipped middle plane, the regions that the region builder cuts out of the
  // box are exactly the cells, and the spatial flags keep the simplification that
  // follows every region computation from folding the empty cells together.
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  bool flipped = false;
  KIVDUXBSPPlane* facingDown = factory->CreatePlane(0, -1, 0, 30, flipped, 0);
  const KIVMathBox box(0, 0, 0, 100, 60, 20);
  PartitionedTree tree(factory.get());
  KIVHULMDEDBSPSpatialPartition partition(tree.Root(), factory.get(), box);
  ASSERT_EQ(partition.Subdivide(0.1), KIVDUXNoError);
  // The regions are cut out of this box, so it has to be set before they are computed.
  tree.tree->SetOBB(KIVMathOBB(box));
  ASSERT_EQ(tree.tree->ComputeAllRegionOfTree(), KIVDUXNoError);

  bool ok = false;
  std::vector<KIVDUXTestOperandCell> cells = KIVDUXTestOperandLeafCells(tree.Root(), box, ok);
  ASSERT_TRUE(ok);
  // Still 1024 after the region computation: no pair of empty cells was merged.
  ASSERT_EQ(cells.size(), 1024u);
  double volume = 0.0;
  for (const KIVDUXTestOperandCell& cell : cells) {
    const KIVDUXBSPPolyhedron* region = cell.leaf->GetBoundaryPolyhedron();
    ASSERT_NE(region, nullptr);
    KIVMathBox hull;
    // hull grows to the bounding box of the region's corners, which is then compared with the cell
    // on all six sides.
    for (const KIVDUXBSPPoint* point : region->GetAllPoints()) hull.AddInside(point->GetApproximatedPoint());
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(hull.low[axis], cell.box.low[axis], 1e-9);
      EXPECT_NEAR(hull.high[axis], cell.box.high[axis], 1e-9);
    }
    volume += hull.GetVolume();
  }
  EXPECT_NEAR(volume, box.GetVolume(), 1e-6);
  facingDown->Release();
}
