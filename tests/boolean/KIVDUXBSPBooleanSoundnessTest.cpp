#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPNodeGrowth.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestBooleanOracle.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem Elem;
typedef oneapi::tbb::concurrent_vector<Elem> Elems;

const KIVMathBox kStock(0, 0, 0, 10, 10, 10);

// A piece of an operand: its polyhedron and, for the oracle, the convex solids it is
// the union of.
struct Piece {
  Piece(PolyhedronRef&& p, const std::vector<KIVDUXTestBooleanConvex>& s) : polyhedron(std::move(p)), solids(s) {}
  Piece(const Piece& o) : polyhedron(PolyhedronRef::Share(o.polyhedron.Get())), solids(o.solids) {}
  Piece(Piece&&) = default;
  PolyhedronRef polyhedron;
  std::vector<KIVDUXTestBooleanConvex> solids;
};

Piece BoxPiece(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  return {PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory)), {KIVDUXTestOracleBox(box)}};
}
Piece SplitFacePiece(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box, int cells) {
  return {PolyhedronRef::Adopt(KIVDUXTestOracleSplitFaceBox(factory, box, cells)), {KIVDUXTestOracleBox(box)}};
}
Piece SolidPiece(const KIVDUXTestBooleanConvex& solid) { return {PolyhedronRef::Adopt(solid.Build()), {solid}}; }

// One element of the operand at node (null: the start node); cell adds the node's cell to
// the oracle's solids, as the boolean applies an element within its node only.
struct Group {
  KIVDUXBSPTreeNode* node = nullptr;
  std::vector<Piece> pieces;
  bool convex = true;
};

// Runs the boolean of the groups and records it in the oracle.
KIVDUXErrorTypes RunGroups(KIVDUXBSPTree& tree, KIVDUXTestBooleanOracle& oracle, KIVDUXBSPBooleanOperationType operation,
                           const std::vector<Group>& groups, KIVDUXTestBooleanVisuListener* listener) {
  Elems elements;
  std::vector<KIVDUXTestBooleanConvex> solids;
  for (const Group& group : groups) {
    std::vector<KIVDUXBSPPolyhedron*> polyhedra;
    for (const Piece& piece : group.pieces) {
      polyhedra.push_back(piece.polyhedron.Get());
      for (KIVDUXTestBooleanConvex solid : piece.solids) {
        KIVDUXTestOracleAddCellOf(group.node, solid);
        solids.push_back(solid);
      }
    }
    elements.push_back(KIVDUXTestOracleElement(group.node, polyhedra, group.convex));
  }
  oracle.Apply(operation, solids);
  return KIVDUXTestOracleRun(tree, operation, std::move(elements), listener);
}

void ExpectMatchesOracle(KIVDUXBSPTree& tree, const KIVDUXTestBooleanOracle& oracle,
                         KIVDUXTestBooleanVisuListener* listener, int samples, unsigned seed, bool display = true) {
  for (const std::string& problem : KIVDUXTestOracleCompare(tree, oracle, samples, seed)) ADD_FAILURE() << problem;
  if (!display) return;
  const bool closed = !tree.GetRootNode()->IsSpartialPartitionNode();
  for (const std::string& problem : KIVDUXTestOracleDisplayProblems(tree, listener, closed)) ADD_FAILURE() << problem;
  bool axisAligned = false;
  const double expected = oracle.AxisAlignedVolume(axisAligned);
  if (axisAligned) {
    bool ok = false;
    EXPECT_NEAR(KIVDUXTestBooleanVolume(*KIVDUXTestBooleanVisuRecomputedCopy(tree), ok), expected, 1e-9 * expected);
    EXPECT_TRUE(ok);
  }
}

// The node levels below the root on the way to p (or the leaf met before).
KIVDUXBSPTreeNode* CellAt(KIVDUXBSPTree& tree, const KIVMathPoint& p, int levels) {
  KIVDUXBSPTreeNode* node = tree.GetRootNode();
  for (int k = 0; k < levels && node && !node->IsALeaf(); ++k) {
    const double* e = node->GetPlane()->GetEquation();
    node = e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3] < 0 ? node->GetLeftChild() : node->GetRightChild();
  }
  return node;
}

class BooleanSoundnessTest : public ::testing::TestWithParam<bool> {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

// A union whose pieces stick out of the box grows subtrees whose cells lie outside it;
// a later boolean that leaves such a cell empty has nothing to decide there, and every
// other cell is still decided: the cavity is filled again.
TEST_P(BooleanSoundnessTest, CellsOutsideTheBoxDecideNothing) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXBSPObjectFactory* factory = m_Factory.get();
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestOracleStock(factory, kStock, false, &listener);
  KIVDUXTestBooleanOracle oracle(kStock);
  KIVPYXScopedRecording quiet;
  ASSERT_EQ(RunGroups(*tree, oracle, KIVDUXBSPBooleanDifference, {{nullptr, {BoxPiece(factory, {4, 4, 4, 6, 6, 6})}}},
                &listener),
            KIVDUXNoError);
  ASSERT_EQ(RunGroups(*tree, oracle, KIVDUXBSPBooleanUnion,
                {{nullptr, {BoxPiece(factory, {8, 1, 1, 12, 3, 3}), BoxPiece(factory, {1, 8, 6, 3, 12, 9})}}},
                &listener),
            KIVDUXNoError);
  ASSERT_EQ(RunGroups(*tree, oracle, KIVDUXBSPBooleanUnion, {{nullptr, {BoxPiece(factory, {3.5, 3.5, 3.5, 11, 6.5, 6.5})}}},
                &listener),
            KIVDUXNoError);
  EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(5, 5, 5), false), KIVDUXTrue);
  bool ok = false;
  EXPECT_DOUBLE_EQ(KIVDUXTestBooleanVolume(*KIVDUXTestBooleanVisuRecomputedCopy(*tree), ok), 1000.0);
  ExpectMatchesOracle(*tree, oracle, &listener, 2000, 1);
}

// A node whose plane misses its cell leaves one child without cell: a boolean that
// leaves that child empty has nothing to decide there (and says nothing has failed),
// alone or with other pieces, and decides every other cell.
TEST_P(BooleanSoundnessTest, ChildWithoutCellDecidesNothing) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXBSPObjectFactory* factory = m_Factory.get();
  for (int nbPieces : {1, 2}) {
    SCOPED_TRACE(nbPieces);
    TreeRef tree = KIVDUXTestBooleanBoxStock(factory, kStock);
    KIVDUXBSPTreeNode* cell = nullptr;
    tree->IterateOverNodeAndCallFunction([&cell](KIVDUXBSPTreeNode* node, bool& stop) {
      if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) {
        cell = node;
        stop = true;
      }
    });
    ASSERT_TRUE(cell);
    // The cell cut by x = 5; in front of it a node on x = 3, whose back child has no cell
    // (and a subtree of its own), whose front child has all of it. Matter everywhere.
    bool flipped = false;
    KIVDUXScopedRef<KIVDUXBSPPlane> planes[3] = {
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(1, 0, 0, -5, flipped)),
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(1, 0, 0, -3, flipped)),
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(factory->CreatePlane(0, 1, 0, -5, flipped))};
    KIVDUXBSPTreeNode *left = nullptr, *right = nullptr, *back = nullptr, *front = nullptr;
    ASSERT_EQ(KIVDUXBSPGrowNode(cell, planes[0].Get(), KIVDUXBSPTreeNode::InSide, KIVDUXBSPTreeNode::InSide, left,
                                right),
              KIVDUXNoError);
    ASSERT_EQ(KIVDUXBSPGrowNode(right, planes[1].Get(), KIVDUXBSPTreeNode::InSide, KIVDUXBSPTreeNode::InSide, back,
                                front),
              KIVDUXNoError);
    ASSERT_EQ(KIVDUXBSPGrowNode(back, planes[2].Get(), KIVDUXBSPTreeNode::InSide, KIVDUXBSPTreeNode::InSide, left,
                                right),
              KIVDUXNoError);
    tree->SetVisuStale(true);
    ASSERT_EQ(KIVDUXBSPBooleanOperator::RefreshStaleVisu(*tree, factory), KIVDUXNoError);
    KIVDUXTestBooleanVisuListener listener;
    listener.Show(KIVDUXTestBooleanVisuKeptSurface(*tree).polygons);
    KIVDUXTestBooleanOracle oracle(kStock);
    std::vector<Group> groups(1);
    groups[0].pieces.push_back(BoxPiece(factory, {6, 2, 2, 9, 8, 8}));
    if (nbPieces == 2) groups[0].pieces.push_back(SolidPiece(KIVDUXTestBooleanRotatedBox({2, 5, 5}, {1, 1, 1})));
    KIVPYXScopedRecording quiet;
    ASSERT_EQ(RunGroups(*tree, oracle, KIVDUXBSPBooleanDifference, groups, &listener), KIVDUXNoError);
    ExpectMatchesOracle(*tree, oracle, &listener, 3000, 4);
  }
}

// Elements standing below another element of the same operand act within their own
// node's cell, together with the upper element's pieces.
TEST_P(BooleanSoundnessTest, NestedElements) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXBSPObjectFactory* factory = m_Factory.get();
  for (KIVDUXBSPBooleanOperationType operation :
       {KIVDUXBSPBooleanDifference, KIVDUXBSPBooleanUnion, KIVDUXBSPBooleanIntersection}) {
    SCOPED_TRACE(int(operation));
    KIVDUXTestBooleanVisuListener listener;
    TreeRef tree = KIVDUXTestOracleStock(factory, kStock, true, &listener);
    KIVDUXTestBooleanOracle oracle(kStock);
    if (operation == KIVDUXBSPBooleanUnion) {
      ASSERT_EQ(RunGroups(*tree, oracle, KIVDUXBSPBooleanDifference, {{nullptr, {BoxPiece(factory, {1, 1, 1, 9, 9, 9})}}},
                    &listener),
                KIVDUXNoError);
    }
    // The upper element at the root, one below it at a spatial node and one deeper still,
    // each piece reaching beyond its own node's cell.
    std::vector<Group> groups(3);
    groups[0].pieces.push_back(BoxPiece(factory, {2, 2, 2, 5.5, 6.5, 7.5}));
    // Below the six planes of the box, in the spatial partition.
    groups[1].node = CellAt(*tree, KIVMathPoint(2.5, 3.5, 4.5), 7);
    groups[1].pieces.push_back(BoxPiece(factory, {0.5, 3, 1, 9.5, 9, 4}));
    groups[2].node = CellAt(*tree, KIVMathPoint(2.5, 3.5, 4.5), 9);
    groups[2].pieces.push_back(BoxPiece(factory, {1.5, 0.5, 5, 8, 6, 9.5}));
    groups[2].pieces.push_back(SolidPiece(KIVDUXTestBooleanRotatedBox({3, 4, 5}, {1, 1, 2})));
    ASSERT_FALSE(groups[2].node->IsALeaf());
    ASSERT_NE(groups[2].node, groups[1].node);
    if (operation != KIVDUXBSPBooleanIntersection) {
      // A piece that is not convex (an L of two boxes) below the others: it cannot be cut
      // to its node's cell and is applied first, from its node.
      Group shape;
      shape.node = CellAt(*tree, KIVMathPoint(1, 1, 0.5), 8);
      shape.convex = false;
      shape.pieces.push_back({PolyhedronRef::Adopt(KIVDUXTestOperandLShape(factory)),
                              {KIVDUXTestOracleBox({0, 0, 0, 2, 1, 1}), KIVDUXTestOracleBox({0, 1, 0, 1, 2, 1})}});
      groups.push_back(std::move(shape));
    }
    ASSERT_EQ(RunGroups(*tree, oracle, operation, groups, &listener), KIVDUXNoError);
    ExpectMatchesOracle(*tree, oracle, &listener, 3000, 2);
  }
}

// A convex box whose faces are made of several polygons each: unions and differences
// keep an exact, closed display and the matter of the oracle.
TEST_P(BooleanSoundnessTest, ConvexPiecesWithSplitFaces) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXBSPObjectFactory* factory = m_Factory.get();
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestOracleStock(factory, kStock, false, &listener);
  KIVDUXTestBooleanOracle oracle(kStock);
  struct Step {
    KIVDUXBSPBooleanOperationType operation;
    KIVMathBox box;
    int cells;
  };
  const Step steps[] = {{KIVDUXBSPBooleanDifference, {2, 2, 2, 7, 7, 7}, 5},
                        {KIVDUXBSPBooleanUnion, {3, 3, 3, 5, 5, 5}, 2},
                        {KIVDUXBSPBooleanDifference, {6, 6, 6, 12, 12, 12}, 3},
                        {KIVDUXBSPBooleanUnion, {4, 4, 4, 8, 8, 8}, 4},
                        {KIVDUXBSPBooleanIntersection, {1, 1, 1, 9, 9, 9}, 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.operation));
    ASSERT_EQ(RunGroups(*tree, oracle, step.operation, {{nullptr, {SplitFacePiece(factory, step.box, step.cells)}}},
                  &listener),
              KIVDUXNoError);
    ExpectMatchesOracle(*tree, oracle, &listener, 1000, 3);
  }
}

// A child that no probe point can decide (here the piece's own tree cannot tell any
// point) fails a run of several pieces before it changes anything: no piece is dropped
// from a subtree, no leaf is left marked, no kind applied.
TEST_P(BooleanSoundnessTest, UndecidableChildFailsTheRunUnchanged) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXBSPObjectFactory* factory = m_Factory.get();
  // The L of [0, 2]^2 x [0, 1] lies in the stock, behind the partition's first plane x = 4,
  // the box in front of it.
  TreeRef tree = KIVDUXTestOracleStock(factory, {-1, -1, -1, 9, 9, 9}, true, nullptr);
  const std::string before = KIVDUXTestOracleSignature(*tree);
  PolyhedronRef shape = PolyhedronRef::Adopt(KIVDUXTestOperandLShape(factory));
  TreeRef blind = TreeRef::Adopt(new KIVDUXBSPTree(factory));
  Piece box = BoxPiece(factory, {5, 0, 0, 8.5, 8, 8});
  Elems elements(1);
  elements[0].m_Pieces.emplace_back(shape.Get(), KIVDUXBSPNotConvex, shape->GetOBB(), blind.Get());
  elements[0].m_Pieces.emplace_back(box.polyhedron.Get(), KIVDUXBSPConvex, box.polyhedron->GetOBB(), nullptr);
  KIVPYXScopedRecording recording;
  EXPECT_NE(KIVDUXTestOracleRun(*tree, KIVDUXBSPBooleanDifference, std::move(elements), nullptr), KIVDUXNoError);
  EXPECT_NE(recording.sink.Text().find("unable to classify"), std::string::npos);
  EXPECT_TRUE(KIVDUXTestOracleSignature(*tree) == before);
}

namespace {
// Centres and half sizes drawn on a coarse grid so that faces often meet the stock's
// faces and each other; some pieces stick out of the stock.
KIVDUXTestBooleanConvex DrawRotatedBox(std::mt19937& random, bool wide) {
  std::uniform_int_distribution<int> centre(1, 9), half(1, 3), frame(0, 1), wideHalf(4, 5);
  const std::array<int, 3> c{centre(random), centre(random), centre(random)};
  const std::array<int, 3> h = wide ? std::array<int, 3>{wideHalf(random), wideHalf(random), wideHalf(random)}
                                    : std::array<int, 3>{half(random), half(random), half(random)};
  if (wide) return KIVDUXTestBooleanRotatedBox({5, 5, 5}, h);
  if (frame(random) == 0) return KIVDUXTestBooleanRotatedBox(c, h);
  // A second frame, (2, 3, 6), (3, -6, 2), (6, 2, -3) of length 7.
  const int axes[3][3] = {{2, 3, 6}, {3, -6, 2}, {6, 2, -3}};
  KIVDUXTestBooleanConvex solid;
  for (int a = 0; a < 3; ++a) {
    const double n[3] = {double(axes[a][0]), double(axes[a][1]), double(axes[a][2])};
    const double along = n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
    solid.planes.push_back({n[0], n[1], n[2], -(along + 7.0 * h[a] / 2)});
    solid.planes.push_back({-n[0], -n[1], -n[2], along - 7.0 * h[a] / 2});
  }
  return solid;
}

KIVMathBox DrawBox(std::mt19937& random) {
  static const double kValues[] = {-1, 0, 1.5, 3, 4.25, 5, 6.5, 8, 10, 11};
  std::uniform_int_distribution<int> pick(0, 9);
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    int i = pick(random), j = pick(random);
    while (i == j) j = pick(random);
    lo[a] = kValues[std::min(i, j)];
    hi[a] = kValues[std::max(i, j)];
  }
  return KIVMathBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

Piece DrawPiece(KIVDUXBSPObjectFactory* factory, std::mt19937& random, bool wide) {
  std::uniform_int_distribution<int> kind(0, 9);
  const int drawn = kind(random);
  if (!wide && drawn < 2) return BoxPiece(factory, DrawBox(random));
  if (!wide && drawn == 2) return SplitFacePiece(factory, DrawBox(random), 2);
  return SolidPiece(DrawRotatedBox(random, wide));
}

int RandomSequenceLength() {
#ifdef DUX_TEST_SANITIZED
  const int standard = 12;
#else
  const int standard = 45;
#endif
  const char* text = std::getenv("DUX_TEST_RANDOM_BOOLEANS");
  return text ? std::max(1, std::atoi(text)) : standard;
}

// The first of the three seeds of the random sequences (DUX_TEST_RANDOM_SEED draws others).
unsigned RandomFirstSeed() {
  const char* text = std::getenv("DUX_TEST_RANDOM_SEED");
  return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 101u;
}

// A sequence of booleans drawn with the seed on the stock; after each boolean the tree
// is checked against the oracle and its display against a recomputation. Returns the
// tree's signature at the end.
std::string RunRandomSequence(KIVDUXBSPObjectFactory* factory, unsigned seed, bool partitioned, int length,
                              bool check) {
  std::mt19937 random(seed);
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestOracleStock(factory, kStock, partitioned, &listener);
  KIVDUXTestBooleanOracle oracle(kStock);
  std::uniform_int_distribution<int> operation(0, 19), count(1, 3), shape(0, 9);
  for (int step = 0; step < length; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step + 1));
    const int drawn = operation(random);
    const KIVDUXBSPBooleanOperationType op = drawn < 3    ? KIVDUXBSPBooleanIntersection
                                             : drawn < 11 ? KIVDUXBSPBooleanDifference
                                                          : KIVDUXBSPBooleanUnion;
    const bool wide = op == KIVDUXBSPBooleanIntersection;
    std::vector<Group> groups(1);
    const int nbPieces = shape(random) < 6 ? 1 : count(random) + 1;
    for (int k = 0; k < nbPieces; ++k) groups[0].pieces.push_back(DrawPiece(factory, random, wide && k == 0));
    // Now and then an element below the first one, at a node on the way to a drawn point.
    if (shape(random) < 2) {
      std::uniform_real_distribution<double> inside(0.5, 9.5);
      std::uniform_int_distribution<int> depth(2, 11);
      Group nested;
      nested.node = CellAt(*tree, KIVMathPoint(inside(random), inside(random), inside(random)), depth(random));
      nested.pieces.push_back(DrawPiece(factory, random, false));
      if (nested.node && !nested.node->IsALeaf() && nested.node != tree->GetRootNode())
        groups.push_back(std::move(nested));
    }
    {
      KIVPYXScopedRecording quiet;
      const KIVDUXErrorTypes code = RunGroups(*tree, oracle, op, groups, &listener);
      EXPECT_EQ(code, KIVDUXNoError);
      if (code != KIVDUXNoError) {
        const std::string log = quiet.sink.Text();
        ADD_FAILURE() << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        return std::string();
      }
    }
    if (!check) continue;
    // The display, which costs a recomputation to check, every few booleans and at the
    // end (the listener's events add up in between).
    const bool display = step % 5 == 4 || step + 1 == length;
    ExpectMatchesOracle(*tree, oracle, &listener, 300, seed * 1000 + step, display);
    if (::testing::Test::HasFailure()) return std::string();
  }
  // A last, finer look.
  if (check) {
    bool ok = false;
    const double volume = KIVDUXTestBooleanVolume(*KIVDUXTestBooleanVisuRecomputedCopy(*tree), ok);
    EXPECT_TRUE(ok);
    for (const std::string& problem : KIVDUXTestOracleCompare(*tree, oracle, 20000, seed, &volume))
      ADD_FAILURE() << problem;
  }
  return KIVDUXTestOracleSignature(*tree);
}
}  // namespace

// Unions, differences and intersections of rotated and aligned convex pieces, operands
// of several pieces, pieces sticking out of the stock, elements below other elements and
// convex pieces with split faces, on a plain and a partitioned stock. Every run returns
// 0, the matter is the oracle's and the display is closed and equal to a recomputation.
class BooleanSoundnessRandomTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};

TEST_P(BooleanSoundnessRandomTest, Sequences) {
  KIVDUXTestConvSerialSwitch serial(std::get<0>(GetParam()));
  const bool partitioned = std::get<1>(GetParam());
  const int length = RandomSequenceLength();
  const unsigned first = RandomFirstSeed();
  for (unsigned seed : {first, first + 1, first + 2})
    if (RunRandomSequence(m_Factory.get(), seed, partitioned, length, true).empty()) return;
}

INSTANTIATE_TEST_SUITE_P(
    Roads, BooleanSoundnessRandomTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
      return std::string(std::get<0>(info.param) ? "Serial" : "Parallel") +
             (std::get<1>(info.param) ? "PartitionedStock" : "BoxStock");
    });

INSTANTIATE_TEST_SUITE_P(Roads, BooleanSoundnessTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Parallel"; });

// The serial and the parallel roads build the same tree.
TEST(BooleanSoundnessRoads, SerialAndParallelBuildTheSameTree) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  const int length = RandomSequenceLength();
  for (bool partitioned : {false, true}) {
    std::string signatures[2];
    for (int road = 0; road < 2; ++road) {
      KIVDUXTestConvSerialSwitch serial(road == 1);
      signatures[road] = RunRandomSequence(factory.get(), 104, partitioned, length, false);
    }
    ASSERT_FALSE(signatures[0].empty());
    EXPECT_TRUE(signatures[0] == signatures[1]) << (partitioned ? "partitioned stock" : "box stock");
  }
}
