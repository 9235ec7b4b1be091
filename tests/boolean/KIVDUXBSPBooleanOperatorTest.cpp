#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestPlanePrism.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXBSPVisuOperator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

KIVDUXScopedRef<KIVDUXBSPPolyhedron> Box(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  return KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(factory, box));
}

double Volume(KIVDUXBSPTree& tree) {
  bool ok = false;
  const double volume = KIVDUXTestBooleanVolume(tree, ok);
  EXPECT_TRUE(ok);
  return volume;
}

// The stock sequence: holes, a hole filled again, a cut through a side, and a bump
// that sticks out of the stock's box.
TEST(KIVDUXBSPBooleanOperator, BoxStockSequence) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox stockBox(0, 0, 0, 10, 10, 10);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  ASSERT_DOUBLE_EQ(Volume(*stock.Get()), 1000.0);
  struct Step {
    KIVDUXBSPBooleanOperationType operation;
    KIVMathBox box;
    double volume;
  };
  const Step steps[] = {{KIVDUXBSPBooleanDifference, {2, 2, 2, 4, 4, 4}, 992.0},
                        {KIVDUXBSPBooleanDifference, {1, 1, 1, 5, 5, 5}, 936.0},
                        {KIVDUXBSPBooleanUnion, {1, 1, 1, 5, 5, 5}, 1000.0},
                        {KIVDUXBSPBooleanDifference, {8, 0, 0, 12, 10, 10}, 800.0}};
  KIVDUXBSPTreeNode* cell = nullptr;
  stock.Get()->IterateOverNodeAndCallFunction([&cell](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) cell = node;
  });
  ASSERT_TRUE(cell);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.volume);
    auto operand = Box(factory.get(), step.box);
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), operand.Get(), step.operation), KIVDUXNoError);
    // The cell grown by the first hole has new nodes below it without regions.
    if (cell) {
      EXPECT_FALSE(cell->IsRegionUpToDate());
    }
    cell = nullptr;
    EXPECT_DOUBLE_EQ(Volume(*stock.Get()), step.volume);
  }
  KIVDUXScopedRef<KIVDUXBSPTree> fresh = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  auto bump = Box(factory.get(), {2, 2, 10, 4, 4, 12});
  ASSERT_EQ(KIVDUXTestBooleanRun(*fresh.Get(), factory.get(), bump.Get(), KIVDUXBSPBooleanUnion), KIVDUXNoError);
  EXPECT_DOUBLE_EQ(Volume(*fresh.Get()), 1008.0);
  EXPECT_TRUE(fresh.Get()->GetOBB().IsContaining(KIVMathOBB(KIVMathBox(2, 2, 10, 4, 4, 12)), 1e-9));
}

}  // namespace

namespace {

// Boxes on a coarse integer lattice share faces and edges with the stock and with each
// other; some stick out of the stock. Volume and cell centres against the grid oracle.
// A pre-partitioned stock puts many elements in a level, many empty children and many
// leaves to grow in one run: the parallel loops are taken.
std::string RunRandomBoxSequence(unsigned seed, int count, bool partitioned) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox stockBox(0, 0, 0, 10, 10, 10);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = partitioned
                                              ? KIVDUXTestBooleanPartitionedStock(factory.get(), stockBox, 0.2)
                                              : KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> coordinate(-1, 6);
  std::uniform_int_distribution<int> size(1, 3);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<KIVDUXTestBooleanBoxStep> steps;
  for (int k = 0; k < count; ++k) {
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = 2.0 * coordinate(random);
      high[axis] = low[axis] + 2.0 * size(random);
    }
    const int draw = kind(random);
    const KIVDUXBSPBooleanOperationType operation = draw < 5   ? KIVDUXBSPBooleanDifference
                                                    : draw < 9 ? KIVDUXBSPBooleanUnion
                                                               : KIVDUXBSPBooleanIntersection;
    // An intersection keeps little: it takes a large box.
    if (operation == KIVDUXBSPBooleanIntersection)
      for (int axis = 0; axis < 3; ++axis) low[axis] = -2.0, high[axis] = 8.0 + 2.0 * size(random);
    const KIVMathBox box(low[0], low[1], low[2], high[0], high[1], high[2]);
    steps.push_back({operation, box});
    SCOPED_TRACE(testing::Message() << "step " << k << " operation " << operation);
    auto operand = Box(factory.get(), box);
    EXPECT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), operand.Get(), operation), KIVDUXNoError);
    EXPECT_DOUBLE_EQ(Volume(*stock.Get()), KIVDUXTestBooleanGridVolume(stockBox, steps));
  }
  // Every cell of the lattice (odd coordinates are off every face).
  for (int x = -3; x <= 19; x += 2)
    for (int y = -3; y <= 19; y += 2)
      for (int z = -3; z <= 19; z += 2) {
        const KIVMathPoint p(x, y, z);
        const bool inside = KIVDUXTestBooleanGridInside(stockBox, steps, p);
        EXPECT_EQ(stock.Get()->ClassifyPoint(p, false), inside ? KIVDUXTrue : KIVDUXFalse) << x << " " << y << " " << z;
      }
  return KIVDUXTestTreeDescribe(stock.Get()->GetRootNode());
}

TEST(KIVDUXBSPBooleanOperator, RandomBoxSequencesMatchTheGrid) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    RunRandomBoxSequence(seed, 25, seed == 3);
  }
}

// The serial switch gives the same tree, node for node.
TEST(KIVDUXBSPBooleanOperator, RandomBoxSequencesSerialRoad) {
  std::string trees[2];
  for (bool serial : {false, true}) {
    KIVDUXTestConvSerialSwitch road(serial);
    trees[serial] = RunRandomBoxSequence(4, 20, true);
  }
  EXPECT_EQ(trees[0], trees[1]);
}

// Rotated boxes (integer planes, no face parallel to the stock's) removed and added:
// random points against the analytic inside test of the whole sequence.
TEST(KIVDUXBSPBooleanOperator, RotatedConvexSequenceMatchesAnalyticSide) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox stockBox(0, 0, 0, 10, 10, 10);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> centre(1, 9);
  std::uniform_int_distribution<int> half(1, 2);
  std::vector<std::pair<KIVDUXBSPBooleanOperationType, KIVDUXTestBooleanConvex>> steps;
  for (int k = 0; k < 12; ++k) {
    const KIVDUXTestBooleanConvex solid =
        KIVDUXTestBooleanRotatedBox({centre(random), centre(random), centre(random)}, {half(random), half(random), half(random)});
    const KIVDUXBSPBooleanOperationType operation = k % 3 == 2 ? KIVDUXBSPBooleanUnion : KIVDUXBSPBooleanDifference;
    auto operand = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(solid.Build());
    ASSERT_TRUE(operand.Get());
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), operand.Get(), operation), KIVDUXNoError) << k;
    steps.emplace_back(operation, solid);
  }
  std::uniform_real_distribution<double> coordinate(-1.0, 13.0);
  int checked = 0;
  for (int k = 0; k < 4000; ++k) {
    const KIVMathPoint p(coordinate(random), coordinate(random), coordinate(random));
    const KIVDUXExtendedBool inStock = KIVDUXTestOperandBoxSide(stockBox, p);
    bool nearFace = inStock == KIVDUXNeither;
    bool inside = inStock == KIVDUXTrue;
    for (const auto& step : steps) {
      const KIVDUXExtendedBool side = step.second.Side(p, 1e-6);
      if (side == KIVDUXNeither) nearFace = true;
      if (step.first == KIVDUXBSPBooleanUnion) inside = inside || side == KIVDUXTrue;
      if (step.first == KIVDUXBSPBooleanDifference) inside = inside && side != KIVDUXTrue;
    }
    if (nearFace) continue;
    ++checked;
    EXPECT_EQ(stock.Get()->ClassifyPoint(p, false), inside ? KIVDUXTrue : KIVDUXFalse) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(checked, 3500);
}

}  // namespace

namespace {

typedef KIVDUXBSPBooleanOperator::DispatcherElem Element;

struct CountingListeners : KIVDUXBSPVisuCallback, KIVDUXBSPBooleanOperator::ClassificationCallBack {
  std::atomic<int> displayCalls{0};
  std::vector<KIVDUXBSPTreeNode::MatterSide> kinds;
  void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>&) override { ++displayCalls; }
  void OnPolygonRemoved(KIVDUXBSPPolygon*) override { ++displayCalls; }
  void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>&) override { ++displayCalls; }
  void OnLeafClassified(KIVDUXBSPTreeNode*, KIVDUXBSPPolyhedron*, KIVDUXBSPTreeNode::MatterSide side) override {
    kinds.push_back(side);
  }
};

// No node may stay marked as inner node without plane and children, nor undecided.
bool IsWellFormed(const KIVDUXBSPTree& tree) {
  bool ok = true;
  tree.IterateOverNodeAndCallFunction([&ok](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf()) {
      if (node->GetMatterSide() != KIVDUXBSPTreeNode::InSide && node->GetMatterSide() != KIVDUXBSPTreeNode::OutSide)
        ok = false;
    } else if (!node->GetPlane() || !node->GetLeftChild() || !node->GetRightChild()) {
      ok = false;
    }
  });
  return ok;
}

oneapi::tbb::concurrent_vector<Element> OneElement(KIVDUXBSPObjectFactory* factory, const std::vector<KIVMathBox>& boxes) {
  Element element;
  for (const KIVMathBox& box : boxes) {
    auto polyhedron = Box(factory, box);
    element.m_Pieces.emplace_back(polyhedron.Get(), KIVDUXBSPConvex, KIVMathOBB(box), nullptr);
  }
  oneapi::tbb::concurrent_vector<Element> elements;
  elements.push_back(std::move(element));
  return elements;
}

KIVDUXErrorTypes RunPieces(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory, KIVDUXBSPBooleanOperationType operation,
                           oneapi::tbb::concurrent_vector<Element>&& elements, KIVDUXBSPBooleanOperator* reuse = nullptr) {
  KIVDUXBSPBooleanOperator local;
  KIVDUXBSPBooleanOperator& boolean = reuse ? *reuse : local;
  boolean.SetObjectFactory(factory);
  boolean.SetFirstOperand(&tree, nullptr, nullptr);
  boolean.SetSecondOperand(std::move(elements), true);
  switch (operation) {
    case KIVDUXBSPBooleanIntersection: return boolean.RunIntersection(1, nullptr);
    case KIVDUXBSPBooleanUnion: return boolean.RunUnion(1, nullptr);
    default: return boolean.RunSubstract(1, nullptr);
  }
}

// Several pieces in one run, also several pieces reaching one leaf: the result is the
// operation with the union of the pieces.
TEST(KIVDUXBSPBooleanOperator, SeveralPiecesActAsTheirUnion) {
  struct Case {
    const char* name;
    KIVDUXBSPBooleanOperationType operation;
    std::vector<KIVMathBox> boxes;
    double volume;
  };
  const Case cases[] = {
      {"two overlapping holes in one cell", KIVDUXBSPBooleanDifference, {{2, 2, 2, 4, 4, 4}, {3, 3, 3, 5, 5, 5}}, 985.0},
      {"two overlapping bumps in one outer cell", KIVDUXBSPBooleanUnion, {{12, 0, 0, 14, 2, 2}, {13, 0, 0, 15, 2, 2}}, 1012.0},
      {"three holes sharing faces", KIVDUXBSPBooleanDifference,
       {{0, 0, 0, 2, 10, 10}, {2, 0, 0, 4, 2, 2}, {2, 2, 2, 4, 4, 4}}, 784.0},
      {"intersection with two overlapping boxes", KIVDUXBSPBooleanIntersection, {{2, 2, 2, 4, 4, 4}, {3, 3, 3, 5, 5, 5}}, 15.0},
      {"intersection with boxes crossing the stock", KIVDUXBSPBooleanIntersection,
       {{-2, -2, -2, 4, 4, 12}, {2, 2, 2, 6, 6, 6}}, 208.0},
  };
  for (bool serial : {false, true}) {
    KIVDUXTestConvSerialSwitch road(serial);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (serial ? " serial" : " parallel"));
      KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
      KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
      ASSERT_EQ(RunPieces(*stock.Get(), factory.get(), c.operation, OneElement(factory.get(), c.boxes)), KIVDUXNoError);
      EXPECT_TRUE(IsWellFormed(*stock.Get()));
      EXPECT_DOUBLE_EQ(Volume(*stock.Get()), c.volume);
    }
  }
}

// Display upkeep goes off for good with two pieces; the tree's display is then marked
// stale, and the refresh rebuilds it from the tree.
TEST(KIVDUXBSPBooleanOperator, SeveralPiecesLeaveTheDisplayStale) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
  KIVDUXBSPBooleanOperator boolean;
  EXPECT_TRUE(boolean.IsUpdateVisuOn());
  ASSERT_EQ(RunPieces(*stock.Get(), factory.get(), KIVDUXBSPBooleanDifference,
                      OneElement(factory.get(), {{2, 2, 2, 4, 4, 4}, {3, 3, 3, 5, 5, 5}}), &boolean),
            KIVDUXNoError);
  EXPECT_FALSE(boolean.IsUpdateVisuOn());
  EXPECT_TRUE(stock.Get()->IsVisuStale());
  ASSERT_EQ(RunPieces(*stock.Get(), factory.get(), KIVDUXBSPBooleanDifference,
                      OneElement(factory.get(), {{6, 6, 6, 7, 7, 7}}), &boolean),
            KIVDUXNoError);
  EXPECT_FALSE(boolean.IsUpdateVisuOn());
  ASSERT_EQ(KIVDUXBSPBooleanOperator::RefreshStaleVisu(*stock.Get(), factory.get()), KIVDUXNoError);
  EXPECT_FALSE(stock.Get()->IsVisuStale());
  double area = 0.0;
  ASSERT_EQ(KIVDUXBSPUtilities::ComputeVisuPolyhedronArea(*stock.Get(), area), KIVDUXNoError);
  EXPECT_NEAR(area, 600.0 + 42.0 + 6.0, 1e-9);
}

// A piece without polyhedron is skipped alone: the others are applied and the run
// reports the failure.
TEST(KIVDUXBSPBooleanOperator, NullPieceIsSkippedAndReported) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
  oneapi::tbb::concurrent_vector<Element> elements = OneElement(factory.get(), {{2, 2, 2, 4, 4, 4}});
  elements[0].m_Pieces.emplace_back(nullptr, KIVDUXBSPConvex, KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr);
  EXPECT_NE(RunPieces(*stock.Get(), factory.get(), KIVDUXBSPBooleanDifference, std::move(elements)), KIVDUXNoError);
  EXPECT_TRUE(IsWellFormed(*stock.Get()));
  EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 992.0);
}

TEST(KIVDUXBSPBooleanOperator, MissingOperandsAreRefused) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  auto operand = Box(factory.get(), {2, 2, 2, 4, 4, 4});
  {
    KIVDUXBSPBooleanOperator boolean;
    EXPECT_EQ(boolean.SetSecondOperand(nullptr, nullptr, true, nullptr), KIVDUXFailure);
    ASSERT_EQ(boolean.SetSecondOperand(operand.Get(), nullptr, true, nullptr), KIVDUXNoError);
    EXPECT_EQ(boolean.RunUnion(1, nullptr), KIVDUXFailure);  // no tree
  }
  {
    KIVDUXScopedRef<KIVDUXBSPTree> empty = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory.get()));
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetFirstOperand(empty.Get(), nullptr, nullptr);
    ASSERT_EQ(boolean.SetSecondOperand(operand.Get(), nullptr, true, nullptr), KIVDUXNoError);
    EXPECT_EQ(boolean.RunSubstract(1, nullptr), KIVDUXFailure);  // no root to start from
  }
  {
    // A tree without region at its root: the empty side cannot be decided by points.
    KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXTestTreePlane(1, 0, 0, -5);
    KIVDUXScopedRef<KIVDUXBSPTree> halves = KIVDUXTestTreeWithRoot(KIVDUXTestTreeInner(
        plane.Get(), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide)));
    ASSERT_EQ(halves.Get()->GetOBBAsPolyhedron(), nullptr);
    auto right = Box(factory.get(), {6, 6, 6, 7, 7, 7});
    EXPECT_NE(KIVDUXTestBooleanRun(*halves.Get(), factory.get(), right.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
    EXPECT_TRUE(IsWellFormed(*halves.Get()));
    EXPECT_EQ(halves.Get()->GetRootNode()->GetLeftChild()->GetMatterSide(), KIVDUXBSPTreeNode::InSide);
  }
  {
    // Nothing to push: the tree stays as it is.
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
    const std::string before = KIVDUXTestTreeDescribe(stock.Get()->GetRootNode());
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
    EXPECT_EQ(boolean.RunIntersection(1, nullptr), KIVDUXNoError);
    EXPECT_EQ(KIVDUXTestTreeDescribe(stock.Get()->GetRootNode()), before);
  }
}

// The box line and the growth of the tree's box, unless the test is switched off.
TEST(KIVDUXBSPBooleanOperator, UnionOutsideTheBoxGrowsTheTreeBox) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathOBB outside(KIVMathBox(2, 2, 10, 4, 4, 12));
  for (bool disabled : {false, true}) {
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
    auto bump = Box(factory.get(), {2, 2, 10, 4, 4, 12});
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(factory.get());
    boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
    ASSERT_EQ(boolean.SetSecondOperand(bump.Get(), nullptr, true, nullptr), KIVDUXNoError);
    if (disabled) boolean.DisableOBBInclusionTest();
    std::string out;
    {
      KIVPYXScopedRecording recording;
      boolean.RunUnion(1, nullptr);
      out = recording.sink.TextWithColors();
    }
    EXPECT_EQ(out.find("Tree OBB does not contain second operand one !") != std::string::npos, !disabled);
    EXPECT_EQ(stock.Get()->GetOBB().IsContaining(outside, 1e-9), !disabled);
  }
}

// With the test off, a large piece beyond the box is cut to it first, by the parallel split
// on the parallel road: only its part in the box counts. A hole of z 2..8, then a plug of
// z 6..12 inside it: the plug adds its part between 6 and 8, on both roads.
TEST(KIVDUXBSPBooleanOperator, LargeUnionBeyondTheBoxIsCutToIt) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const int sides = 1100;
  const double expected = 1000 - KIVDUXTestPrismVolume(sides, 3, 6) + KIVDUXTestPrismVolume(sides, 2, 2);
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    KIVDUXTestConvSerialSwitch road(serial);
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> hole = KIVDUXTestPlanePrism(factory.get(), sides, {5, 5, 5}, 3, 6, 0, true);
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), hole.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> plug = KIVDUXTestPlanePrism(factory.get(), sides, {5, 5, 9}, 2, 6, 0, true);
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(factory.get());
    boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
    ASSERT_EQ(boolean.SetSecondOperand(plug.Get(), nullptr, true, nullptr), KIVDUXNoError);
    boolean.DisableOBBInclusionTest();
    ASSERT_EQ(boolean.RunUnion(1, nullptr), KIVDUXNoError);
    EXPECT_NEAR(Volume(*stock.Get()), expected, 1e-9 * expected);
  }
}

// Simplification folds the siblings that end with one kind; without it they stay.
TEST(KIVDUXBSPBooleanOperator, SimplifyFoldsSameKindSiblings) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  uint32_t nodes[2] = {0, 0};
  for (unsigned char simplify : {0, 1}) {
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
    auto hole = Box(factory.get(), {2, 2, 2, 4, 4, 4});
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), hole.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
    ASSERT_EQ(stock.Get()->GetNbNodes(), 25u);
    auto filling = Box(factory.get(), {1, 1, 1, 5, 5, 5});
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), filling.Get(), KIVDUXBSPBooleanUnion, true, simplify),
              KIVDUXNoError);
    // Before the volume: the region builder folds such siblings too.
    nodes[simplify] = stock.Get()->GetNbNodes();
    EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 1000.0);
  }
  EXPECT_EQ(nodes[0], 25u);
  EXPECT_LT(nodes[1], nodes[0]);
}

// The collection without modification: the tree is left as it was, the piece's faces
// inside the matter are handed out, and the operator releases them when it goes.
TEST(KIVDUXBSPBooleanOperator, IntersectionWithoutModificationLeavesTheTree) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
  auto hole = Box(factory.get(), {2, 2, 2, 4, 4, 4});
  ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), hole.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
  const std::string before = KIVDUXTestTreeDescribe(stock.Get()->GetRootNode());
  const uint32_t nodesBefore = stock.Get()->GetNbNodes();
  auto probe = Box(factory.get(), {8, 6, 6, 12, 8, 8});
  const int referencesBefore = probe.Get()->GetPolygon(0)->GetRefCount();
  CountingListeners listeners;
  {
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetVisuCallback(&listeners);
    boolean.SetObjectFactory(factory.get());
    boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
    ASSERT_EQ(boolean.SetSecondOperand(probe.Get(), nullptr, true, nullptr), KIVDUXNoError);
    ASSERT_EQ(boolean.RunIntersectionNoModification(1, nullptr), KIVDUXNoError);
    EXPECT_EQ(KIVDUXTestTreeDescribe(stock.Get()->GetRootNode()), before);
    EXPECT_EQ(stock.Get()->GetNbNodes(), nodesBefore);
    EXPECT_FALSE(boolean.IsTreeModified());
    EXPECT_EQ(listeners.displayCalls.load(), 0);
    double area = 0.0;
    for (const auto& entry : boolean.GetResultIntersection()) {
      double polygonArea = 0.0;
      ASSERT_EQ(KIVDUXBSPUtilities::ComputePolygonArea(*entry.first, polygonArea), KIVDUXNoError);
      area += std::fabs(polygonArea);
    }
    // The x = 8 face and the four side faces up to x = 10.
    EXPECT_NEAR(area, 4.0 + 4 * 4.0, 1e-9);
  }
  EXPECT_EQ(probe.Get()->GetPolygon(0)->GetRefCount(), referencesBefore);
}

// A cell that one piece leaves empty while another reaches it keeps its matter for
// the other piece: a multi-piece intersection empties only cells that no piece reaches.
TEST(KIVDUXBSPBooleanOperator, IntersectionKeepsCellsReachedByAnotherPiece) {
  for (bool serial : {false, true}) {
    KIVDUXTestConvSerialSwitch road(serial);
    KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
    auto hole = Box(factory.get(), {2, 2, 2, 4, 4, 4});
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), hole.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
    ASSERT_EQ(RunPieces(*stock.Get(), factory.get(), KIVDUXBSPBooleanIntersection,
                        OneElement(factory.get(), {{0, 0, 0, 3, 10, 10}, {5, 0, 0, 10, 10, 10}})),
              KIVDUXNoError);
    EXPECT_TRUE(IsWellFormed(*stock.Get()));
    EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 296.0 + 500.0);
  }
}

// A hole inside the stock leaves the six outer cells of the stock's chain empty: each is
// decided by points (outside the piece) and kept.
TEST(KIVDUXBSPBooleanOperator, EmptyChildrenAreClassifiedByPoints) {
  KIVDUXTestConvSerialSwitch road(true);
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
  auto hole = Box(factory.get(), {2, 2, 2, 4, 4, 4});
  CountingListeners listeners;
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(factory.get());
  boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
  ASSERT_EQ(boolean.SetSecondOperand(hole.Get(), nullptr, true, nullptr), KIVDUXNoError);
  boolean.SetClassificationCallback(&listeners);
  ASSERT_EQ(boolean.RunSubstract(1, nullptr), KIVDUXNoError);
  EXPECT_EQ(listeners.kinds, std::vector<KIVDUXBSPTreeNode::MatterSide>(6, KIVDUXBSPTreeNode::OutSide));
  EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 992.0);
}

// A difference that swallows whole spatial cells keeps the partition: the cells become
// empty leaves, and every spatial leaf the tree lists is still in the tree.
TEST(KIVDUXBSPBooleanOperator, SwallowedSpatialCellsStayInThePartition) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox box(0, 0, 0, 8, 8, 8);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanPartitionedStock(factory.get(), box, 0.25);
  ASSERT_TRUE(stock.Get());
  auto countSpatial = [&stock] {
    size_t count = 0;
    stock.Get()->IterateOverNodeAndCallFunction([&count](KIVDUXBSPTreeNode* node, bool&) {
      if (node->IsSpartialPartitionNode()) ++count;
    });
    return count;
  };
  const size_t spatialBefore = countSpatial();
  ASSERT_GT(spatialBefore, 8u);
  auto big = Box(factory.get(), {-1, -1, -1, 5, 5, 5});
  ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), big.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
  EXPECT_TRUE(IsWellFormed(*stock.Get()));
  EXPECT_EQ(countSpatial(), spatialBefore);
  std::set<const KIVDUXBSPTreeNode*> alive;
  stock.Get()->IterateOverNodeAndCallFunction([&alive](KIVDUXBSPTreeNode* node, bool&) { alive.insert(node); });
  for (const KIVDUXBSPTreeNode* leaf : stock.Get()->GetSpatialPartitionLeaves()) EXPECT_TRUE(alive.count(leaf));
  EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 512.0 - 125.0);
}

// The spatial leaves a run passes are reported to the rebuild, which counts them; a run
// that leaves the display stale does not rebuild (the rebuild starts from the display).
TEST(KIVDUXBSPBooleanOperator, RebuildCountsPassedSpatialLeavesUnlessDisplayStale) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanPartitionedStock(factory.get(), {0, 0, 0, 8, 8, 8}, 0.25);
  ASSERT_TRUE(stock.Get());
  auto totalCount = [&stock] {
    int64_t total = 0;
    for (const auto& entry : stock.Get()->GetRebuildCounters()) total += entry.second;
    return total;
  };
  const int64_t before = totalCount();
  auto hole = Box(factory.get(), {1.5, 1.5, 1.5, 2.5, 2.5, 2.5});
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(factory.get());
  boolean.SetFirstOperand(stock.Get(), nullptr, nullptr);
  ASSERT_EQ(boolean.SetSecondOperand(hole.Get(), nullptr, true, nullptr), KIVDUXNoError);
  boolean.SetRebuildNbSteps(1000);
  ASSERT_EQ(boolean.RunSubstract(1, nullptr), KIVDUXNoError);
  const size_t passed = boolean.GetImpactedSpatialNodes().size();
  EXPECT_GE(passed, 1u);
  EXPECT_EQ(totalCount(), before + static_cast<int64_t>(passed));

  const int64_t afterFirst = totalCount();
  KIVDUXBSPBooleanOperator several;
  several.SetObjectFactory(factory.get());
  several.SetFirstOperand(stock.Get(), nullptr, nullptr);
  several.SetSecondOperand(OneElement(factory.get(), {{5, 5, 5, 6, 6, 6}, {5.5, 5.5, 5.5, 6.5, 6.5, 6.5}}), true);
  several.SetRebuildNbSteps(1000);
  ASSERT_EQ(several.RunSubstract(1, nullptr), KIVDUXNoError);
  EXPECT_TRUE(stock.Get()->IsVisuStale());
  EXPECT_GE(several.GetImpactedSpatialNodes().size(), 1u);
  EXPECT_EQ(totalCount(), afterFirst);
  EXPECT_DOUBLE_EQ(Volume(*stock.Get()), 512.0 - 1.0 - (2.0 - 0.125));
}

// A piece that cannot be grown (no face at all) leaves the leaf it reached as it was,
// never as an inner node without plane, and the run says so.
TEST(KIVDUXBSPBooleanOperator, FailedGrowthRestoresTheLeaf) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  for (KIVDUXBSPBooleanOperationType operation : {KIVDUXBSPBooleanUnion, KIVDUXBSPBooleanDifference}) {
    const KIVDUXBSPTreeNode::MatterSide side =
        operation == KIVDUXBSPBooleanUnion ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::InSide;
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(KIVDUXTestTreeLeaf(side));
    tree.Get()->SetOBB(KIVMathOBB(KIVMathBox(0, 0, 0, 10, 10, 10)));
    auto nothing = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(factory.get());
    boolean.SetFirstOperand(tree.Get(), nullptr, nullptr);
    ASSERT_EQ(boolean.SetSecondOperand(nothing.Get(), nullptr, true, &tree.Get()->GetOBB()), KIVDUXNoError);
    boolean.DisableOBBInclusionTest();
    const KIVDUXErrorTypes err =
        operation == KIVDUXBSPBooleanUnion ? boolean.RunUnion(1, nullptr) : boolean.RunSubstract(1, nullptr);
    EXPECT_NE(err, KIVDUXNoError);
    EXPECT_TRUE(IsWellFormed(*tree.Get()));
    EXPECT_EQ(tree.Get()->GetRootNode()->GetMatterSide(), side);
  }
}

// The collection without modification of what the tree holds inside the probe.
KIVDUXErrorTypes Collect(KIVDUXBSPBooleanOperator& boolean, KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                         KIVDUXBSPPolyhedron* probe) {
  boolean.SetObjectFactory(factory);
  boolean.SetFirstOperand(&tree, nullptr, nullptr);
  const KIVDUXErrorTypes err = boolean.SetSecondOperand(probe, nullptr, true, nullptr);
  return err != KIVDUXNoError ? err : boolean.RunIntersectionNoModification(1, nullptr);
}

// The collection without modification names the spatial leaves it touches: those over
// the cells the probe overlaps, whether its faces cross them or they lie wholly inside.
TEST(KIVDUXBSPBooleanOperator, IntersectionWithoutModificationNamesTouchedCells) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox box(0, 0, 0, 8, 8, 8);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanPartitionedStock(factory.get(), box, 0.25);
  ASSERT_TRUE(stock.Get());
  bool ok = false;
  const std::vector<KIVDUXTestOperandCell> cells = KIVDUXTestOperandLeafCells(stock.Get()->GetRootNode(), box, ok);
  ASSERT_TRUE(ok);
  const std::string before = KIVDUXTestTreeDescribe(stock.Get()->GetRootNode());
  const KIVMathBox probes[] = {{0.5, 0.5, 0.5, 1.5, 1.5, 1.5}, {1.2, 0.5, 0.5, 3.5, 1.5, 1.5}, {-1, -1, -1, 5.5, 5.5, 5.5}};
  for (const KIVMathBox& probeBox : probes) {
    std::set<const KIVDUXBSPTreeNode*> expected;
    for (const KIVDUXTestOperandCell& cell : cells) {
      bool overlaps = true;
      for (int axis = 0; axis < 3; ++axis)
        overlaps = overlaps && cell.box.low[axis] < probeBox.high[axis] && cell.box.high[axis] > probeBox.low[axis];
      if (overlaps) expected.insert(cell.leaf->GetMother());
    }
    auto probe = Box(factory.get(), probeBox);
    KIVDUXBSPBooleanOperator boolean;
    ASSERT_EQ(Collect(boolean, *stock.Get(), factory.get(), probe.Get()), KIVDUXNoError);
    const std::set<const KIVDUXBSPTreeNode*> found(boolean.GetImpactedSpatialLeaves().begin(),
                                                   boolean.GetImpactedSpatialLeaves().end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(KIVDUXTestTreeDescribe(stock.Get()->GetRootNode()), before);
  }
}

// With the display computed, the collection without modification keeps every node's
// display polyhedron object.
TEST(KIVDUXBSPBooleanOperator, IntersectionWithoutModificationKeepsTheDisplay) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), {0, 0, 0, 10, 10, 10});
  auto hole = Box(factory.get(), {2, 2, 2, 4, 4, 4});
  ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), hole.Get(), KIVDUXBSPBooleanDifference), KIVDUXNoError);
  KIVDUXBSPVisuOperator visu(*stock.Get(), nullptr);
  visu.m_ObjectFactory = factory.get();
  ASSERT_EQ(visu.Run(), KIVDUXNoError);
  auto snapshot = [&stock] {
    std::vector<const KIVDUXBSPPolyhedron*> displays;
    stock.Get()->IterateOverNodeAndCallFunction(
        [&displays](KIVDUXBSPTreeNode* node, bool&) { displays.push_back(node->GetVisuPolyhedron()); });
    return displays;
  };
  const std::vector<const KIVDUXBSPPolyhedron*> before = snapshot();
  const std::string tree = KIVDUXTestTreeDescribe(stock.Get()->GetRootNode());
  for (const KIVMathBox& probeBox : {KIVMathBox(1, 1, 1, 3, 3, 3), KIVMathBox(8, 6, 6, 12, 8, 8), KIVMathBox(-1, -1, -1, 11, 11, 11)}) {
    auto probe = Box(factory.get(), probeBox);
    KIVDUXBSPBooleanOperator boolean;
    ASSERT_EQ(Collect(boolean, *stock.Get(), factory.get(), probe.Get()), KIVDUXNoError);
    EXPECT_FALSE(boolean.GetResultIntersection().empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(KIVDUXTestTreeDescribe(stock.Get()->GetRootNode()), tree);
  }
}

static_assert(!std::is_copy_constructible_v<KIVDUXBSPBooleanOperator>);
static_assert(!std::is_copy_assignable_v<KIVDUXBSPBooleanOperator>);

}  // namespace
