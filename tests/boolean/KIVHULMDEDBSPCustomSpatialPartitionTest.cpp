#include "KIVHULMDEDBSPCustomSpatialPartition.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestOperand.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* f) const { delete f; }
};
typedef std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> FactoryHolder;

// Unshared planes z = height (facing down when downward), released with the fixture.
struct HorizontalPlanes {
  KIVDUXBSPPlane* Add(double height, bool downward = false, double scale = 1.0) {
    const double c = downward ? -scale : scale;
    planes.push_back(new KIVDUXBSPPlane(0.0, 0.0, c, -c * height));
    return planes.back();
  }
  ~HorizontalPlanes() {
    for (KIVDUXBSPPlane* plane : planes) plane->Release();
  }
  std::vector<KIVDUXBSPPlane*> planes;
};

std::vector<double> Heights(const std::vector<KIVDUXBSPPlane*>& planes) {
  std::vector<double> heights;
  for (const KIVDUXBSPPlane* plane : planes) heights.push_back(KIVHULMDEDBSPCustomSpatialPartition::GetHeight(plane));
  return heights;
}

std::vector<double> ChooseHeights(const KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes& counted) {
  KIVHULMDEDBSPCustomSpatialPartition partition(nullptr, nullptr, counted, KIVMathBox(0, 0, 0, 1, 1, 1));
  return Heights(partition.ChoosePlanes());
}

struct PartitionedTree {
  explicit PartitionedTree(KIVDUXBSPObjectFactory* factory) : tree(new KIVDUXBSPTree(factory)) {
    tree->BuildRootNode();
  }
  ~PartitionedTree() { tree->Release(); }
  KIVDUXBSPTreeNode* Root() const { return tree->GetRootNode(); }
  KIVDUXBSPTree* tree;
};

// The cells of the partition, found from the planes: they tile the box, are OUT
// leaves, none straddles a slice boundary, and random points reach exactly the leaf
// whose cell holds them.
std::vector<KIVDUXTestOperandCell> ExpectSlicedTiling(const KIVDUXBSPTree& tree, const KIVMathBox& box,
                                                      const std::vector<double>& boundaries) {
  bool ok = false;
  std::vector<KIVDUXTestOperandCell> cells = KIVDUXTestOperandLeafCells(tree.GetRootNode(), box, ok);
  EXPECT_TRUE(ok);
  double volume = 0.0;
  for (const KIVDUXTestOperandCell& cell : cells) {
    EXPECT_EQ(cell.leaf->GetMatterSide(), KIVDUXBSPTreeNode::OutSide);
    for (int axis = 0; axis < 3; ++axis) EXPECT_GT(cell.box.GetSize(axis), 0.0);
    for (double z : boundaries) EXPECT_FALSE(cell.box.low[2] < z && z < cell.box.high[2]) << "cell across z = " << z;
    volume += cell.box.GetVolume();
  }
  EXPECT_NEAR(volume, box.GetVolume(), 1e-9 * box.GetVolume());
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int sample = 0; sample < 200; ++sample) {
    KIVMathPoint p;
    for (int axis = 0; axis < 3; ++axis) p[axis] = box.low[axis] + unit(random) * box.GetSize(axis);
    std::set<const KIVDUXBSPTreeNode*> reached;
    tree.ClassifyPoint(p, false, [&](const KIVDUXBSPTreeNode* node, const KIVDUXExtendedBool&) {
      if (node->IsALeaf()) reached.insert(node);
    });
    EXPECT_EQ(reached.size(), 1u);
    for (const KIVDUXTestOperandCell& cell : cells)
      if (cell.box.IsInside(p)) {
        EXPECT_EQ(reached.count(cell.leaf), 1u);
      }
  }
  return cells;
}

}  // namespace

TEST(KIVHULMDEDBSPCustomSpatialPartition, SplitABoxByAPlaneUsesTheLargestCoefficient) {
  HorizontalPlanes planes;
  const KIVMathBox box(0, 0, 0, 10, 10, 10);
  for (bool downward : {false, true}) {
    KIVMathBox upper, lower;
    KIVHULMDEDBSPCustomSpatialPartition::SplitABoxByAPlane(box, planes.Add(4.0, downward), upper, lower);
    EXPECT_EQ(upper.low[2], 4.0);
    EXPECT_EQ(upper.high[2], 10.0);
    EXPECT_EQ(lower.low[2], 0.0);
    EXPECT_EQ(lower.high[2], 4.0);
    EXPECT_EQ(upper.low[0], 0.0);
    EXPECT_EQ(upper.high[0], 10.0);
  }
  EXPECT_EQ(KIVHULMDEDBSPCustomSpatialPartition::GetMaxNbCuttingPlanes(), 7);
}

TEST(KIVHULMDEDBSPCustomSpatialPartition, ChoiceOfPlanes) {
  HorizontalPlanes planes;
  // Up to 7 planes: all, in the counted list's order.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes five;
  for (double z : {5.0, 1.0, 4.0, 2.0, 3.0}) five.push_back({planes.Add(z), 10});
  EXPECT_EQ(ChooseHeights(five), (std::vector<double>{5, 1, 4, 2, 3}));

  // 10 planes of distinct counts: the 7 most counted, sorted by height, in the
  // balanced order; no regrouping below 15 planes.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes ten;
  const double tenHeights[] = {60, 10, 40, 0, 30, 50, 20, 70, 80, 90};
  for (int k = 0; k < 10; ++k) ten.push_back({planes.Add(tenHeights[k]), 100 - k});
  EXPECT_EQ(ChooseHeights(ten), (std::vector<double>{30, 10, 0, 20, 50, 40, 60}));

  // 20 planes, the first 9 tied: 10 candidates (heights 0 to 9 once sorted), seeds 0, 1,
  // 2, 4, 5, 7, 8; the groups of 4 and 7 hold {3, 4} and {6, 7} and move to 3 and 6.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes twenty;
  const double candidateHeights[] = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};
  for (int k = 0; k < 10; ++k) twenty.push_back({planes.Add(candidateHeights[k]), k < 9 ? 50 : 40});
  for (int k = 0; k < 10; ++k) twenty.push_back({planes.Add(100.0 + k), 30 - k});
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(ChooseHeights(twenty), (std::vector<double>{3, 1, 0, 2, 6, 5, 8}));
    EXPECT_EQ(recording.sink.Text(), "KIVHULMDEDBSPCustomSpatialPartition::Subdivide, choice of 7 planes among 20\n");
  }

  // Two candidates of one height: the earlier centre loses every plane to the later
  // one, has no mean and cuts nothing.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes tied;
  const double tiedHeights[] = {0, 1, 1, 3, 4, 5, 6, 7, 8, 9};
  for (int k = 0; k < 10; ++k) tied.push_back({planes.Add(tiedHeights[k]), k < 9 ? 50 : 40});
  for (int k = 0; k < 10; ++k) tied.push_back({planes.Add(100.0 + k), 30 - k});
  EXPECT_EQ(ChooseHeights(tied), (std::vector<double>{3, 0, 1, 6, 5, 8}));
}

TEST(KIVHULMDEDBSPCustomSpatialPartition, ThreeHeightsGiveFourLayers) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  HorizontalPlanes planes;
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes counted = {
      {planes.Add(5.0), 12}, {planes.Add(2.0), 7}, {planes.Add(7.5), 3}};
  const KIVMathBox box(0, 0, 0, 10, 10, 10);
  PartitionedTree tree(factory.get());
  KIVPYXOutput::GetOut().SetPrecision(6);
  KIVPYXScopedRecording recording;
  KIVHULMDEDBSPCustomSpatialPartition partition(tree.Root(), factory.get(), counted, box);
  ASSERT_EQ(partition.Subdivide(0.1), KIVDUXNoError);
  EXPECT_EQ(recording.sink.Text(),
            "KIVHULMDEDBSPCustomSpatialPartition::Subdivide, m_GlobalBox zMin = 0, zMax = 10\n"
            "KIVHULMDEDBSPCustomSpatialPartition::Subdivide, Plan #1 z = 5\n"
            "KIVHULMDEDBSPCustomSpatialPartition::Subdivide, Plan #2 z = 2\n"
            "KIVHULMDEDBSPCustomSpatialPartition::Subdivide, Plan #3 z = 7.5\n");
  EXPECT_EQ(KIVPYXOutput::GetOut().GetPrecision(), 6);

  // The slices are cut in the list's order, then each along its own longest sides,
  // measured against its own extents: x and y always in 16, z in 4, 8, 4 and 4.
  const KIVDUXBSPTreeNode* root = tree.Root();
  EXPECT_EQ(root->GetPlane(), counted[0].first);
  EXPECT_TRUE(root->IsSpartialPartitionNode());
  EXPECT_EQ(root->GetLeftChild()->GetPlane(), counted[1].first);
  EXPECT_EQ(root->GetRightChild()->GetPlane(), counted[2].first);
  const std::vector<KIVDUXTestOperandCell> cells = ExpectSlicedTiling(*tree.tree, box, {2.0, 5.0, 7.5});
  struct Slice {
    double bottom, top;
    size_t layers, cells;
  };
  Slice slices[] = {{0, 2, 4, 0}, {2, 5, 8, 0}, {5, 7.5, 4, 0}, {7.5, 10, 4, 0}};
  for (const KIVDUXTestOperandCell& cell : cells) {
    EXPECT_NEAR(cell.box.GetSize(0), 0.625, 1e-12);
    EXPECT_NEAR(cell.box.GetSize(1), 0.625, 1e-12);
    for (Slice& slice : slices)
      if (cell.box.low[2] >= slice.bottom && cell.box.high[2] <= slice.top) {
        ++slice.cells;
        EXPECT_NEAR(cell.box.GetSize(2), (slice.top - slice.bottom) / slice.layers, 1e-12);
      }
  }
  for (const Slice& slice : slices) EXPECT_EQ(slice.cells, 256 * slice.layers) << slice.bottom;
}

TEST(KIVHULMDEDBSPCustomSpatialPartition, DownwardAndRepeatedPlanes) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  HorizontalPlanes planes;
  const KIVMathBox box(0, 0, 0, 4, 4, 3);
  // z = 1 facing down; z = 1/3 (not a double) twice and once facing down at 3 times
  // the scale; z = 2 twice; a plane above the box, which cuts nothing.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes counted = {
      {planes.Add(1.0, true), 9},
      {new KIVDUXBSPPlane(0, 0, 3, -1), 8},
      {new KIVDUXBSPPlane(0, 0, 3, -1), 7},
      {new KIVDUXBSPPlane(0, 0, -9, 3), 6},
      {planes.Add(2.0), 5},
      {planes.Add(2.0), 4},
      {planes.Add(50.0), 3}};
  for (size_t k = 1; k <= 3; ++k) planes.planes.push_back(counted[k].first);
  PartitionedTree tree(factory.get());
  KIVHULMDEDBSPCustomSpatialPartition partition(tree.Root(), factory.get(), counted, box);
  ASSERT_EQ(partition.Subdivide(0.6), KIVDUXNoError);

  // The root's right child stands for the front of its downward plane: below z = 1.
  const KIVDUXBSPTreeNode* root = tree.Root();
  ASSERT_EQ(root->GetPlane(), counted[0].first);
  size_t horizontalCuts = 0;
  tree.tree->IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    if (node->GetPlane() && node->GetPlane()->GetCoefficient(2) != 0.0) ++horizontalCuts;
  });
  // z = 1, z = 1/3 and z = 2 once each; each of the four slices [0, 1/3], [1/3, 1],
  // [1, 2], [2, 3] is then cut in x and y only (its own z extent never drops below
  // 0.6 of itself before x and y do).
  EXPECT_EQ(horizontalCuts, 3u);
  const std::vector<KIVDUXTestOperandCell> cells = ExpectSlicedTiling(*tree.tree, box, {1.0 / 3.0, 1.0, 2.0});
  EXPECT_EQ(cells.size(), 4u * 4);
}

TEST(KIVHULMDEDBSPCustomSpatialPartition, NonHorizontalPlanesAreIgnored) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  HorizontalPlanes planes;
  // Heights are -d / c, so a plane tilted off the horizontal, however little, has none.
  KIVDUXBSPPlane* vertical = new KIVDUXBSPPlane(1, 0, 0, -1);
  KIVDUXBSPPlane* tiltedInX = new KIVDUXBSPPlane(2, 0, 1, -2);
  KIVDUXBSPPlane* tiltedInY = new KIVDUXBSPPlane(0, 1e-3, 1, -2);
  for (KIVDUXBSPPlane* plane : {vertical, tiltedInX, tiltedInY}) planes.planes.push_back(plane);
  const KIVMathBox box(0, 0, 0, 4, 4, 3);
  // The most counted plane is tilted: the choice is made among the horizontal ones.
  KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes counted = {
      {tiltedInY, 9}, {planes.Add(1.0), 8}, {vertical, 7}, {tiltedInX, 6}, {planes.Add(2.0), 5}};
  PartitionedTree tree(factory.get());
  KIVHULMDEDBSPCustomSpatialPartition partition(tree.Root(), factory.get(), counted, box);
  KIVPYXScopedRecording recording;
  ASSERT_EQ(partition.Subdivide(0.6), KIVDUXNoError);
  EXPECT_NE(recording.sink.Text().find("KIVHULMDEDBSPCustomSpatialPartition::Subdivide : 3 non horizontal planes ignored"),
            std::string::npos);
  EXPECT_EQ(tree.Root()->GetPlane(), counted[1].first);
  const std::vector<KIVDUXTestOperandCell> cells = ExpectSlicedTiling(*tree.tree, box, {1.0, 2.0});
  EXPECT_EQ(cells.size(), 3u * 4);
}

TEST(KIVHULMDEDBSPCustomSpatialPartition, RefusedInputs) {
  FactoryHolder factory(KIVDUXCreateObjectFactory(false));
  HorizontalPlanes planes;
  const KIVMathBox box(0, 0, 0, 4, 4, 4);
  struct Case {
    const char* what;
    KIVHULMDEDBSPCustomSpatialPartition::CountedPlanes counted;
    KIVMathBox box;
    double ratio;
  };
  const Case cases[] = {
      {"null plane", {{planes.Add(1.0), 3}, {nullptr, 2}}, box, 0.1},
      {"flat box", {{planes.Add(1.0), 3}}, KIVMathBox(0, 0, 0, 4, 4, 0), 0.1},
      {"ratio 0", {{planes.Add(1.0), 3}}, box, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartitionedTree tree(factory.get());
    KIVHULMDEDBSPCustomSpatialPartition partition(tree.Root(), factory.get(), c.counted, c.box);
    EXPECT_EQ(partition.Subdivide(c.ratio), KIVDUXFailure);
    EXPECT_TRUE(tree.Root()->IsALeaf());
  }
  KIVHULMDEDBSPCustomSpatialPartition noNode(nullptr, factory.get(), {}, box);
  EXPECT_EQ(noNode.Subdivide(0.1), KIVDUXFailure);
}
