/*
 * Checks which cells of a partitioned stock a set of pieces meets, when a node should grow, and
 * that pieces solved together give the same solid as pieces solved one by one. A
 * KIVDUXTestDispatchStock supplies tree and factory; boxes become pieces, go through DispatchOBB,
 * and the collected leaves are compared with a scan over the cells. Several tests repeat this on
 * the serial and the parallel road. Where a message is expected, recording starts before the call
 * that prints it. The last test feeds the dispatched pieces to a boolean and judges volume and
 * sample points.
 */
#include "KIVVORBSPSweepSpatialDispatcher.h"

#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestDispatchStock.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KIVVORBSPSweepSpatialDispatcher::PieceList PieceList;
// Sets make the comparisons blind to order and to repeats in the collected list. Nodes are told
// apart by address, so only sets taken from one stock can be compared.
typedef std::set<const KIVDUXBSPTreeNode*> NodeSet;

// The cube [0,8]^3 cut down to unit cells: the spatial-partition leaves are the 256
// cells [i,i+1] x [j,j+1] x [2k,2k+2], each holding two unit OUT cells.
const KIVMathBox kStockBox(0, 0, 0, 8, 8, 8);
// 8 halves to 4, 2 and 1; 1 / 8 is below 0.2 while 2 / 8 is not, so each axis is cut three times.
// The cuts go x, y, z in turn over nine levels, which leaves z as the last cut and puts 512 cells
// under 256 leaves.
constexpr double kStockRatio = 0.2;

PieceList BoxPieces(KIVDUXBSPObjectFactory* factory, const std::vector<KIVMathBox>& boxes) {
  PieceList pieces;
  for (const KIVMathBox& box : boxes) pieces.push_back(KIVDUXTestDispatchBoxPiece(factory, box));
  return pieces;
}

NodeSet Collected(const KIVVORBSPSweepSpatialDispatcher& dispatcher) {
  return NodeSet(dispatcher.GetImpactedSpatialLeaves().begin(), dispatcher.GetImpactedSpatialLeaves().end());
}

// Filtering of boxes over a fresh stock; code receives the dispatch's result.
NodeSet Filter(const KIVDUXTestDispatchStock& stock, const std::vector<KIVMathBox>& boxes,
               KIVDUXErrorTypes& code) {
  // The dispatcher is gone on return. The set keeps bare node addresses, which are good as long as
  // the stock keeps its nodes.
  KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Tree());
  code = dispatcher.DispatchOBB(BoxPieces(stock.Factory(), boxes), KIVDUXBSPSpatialFiltering, 0.0);
  return Collected(dispatcher);
}

// An element at node whose pieces each hold polygons polygons (copies of the faces of
// a box: the growth criterion only counts them).
KIVVORBSPSweepSpatialDispatcher::DispatcherElem GrowthElement(const KIVDUXTestDispatchStock& stock,
                                                              KIVDUXBSPTreeNode* node, uint64_t level, int pieces,
                                                              int polygons) {
  KIVVORBSPSweepSpatialDispatcher::DispatcherElem element;
  element.m_Node = node;
  element.m_Level = level;
  for (int k = 0; k < pieces; ++k) {
    KIVDUXBSPPieceOfOperand piece = KIVDUXTestDispatchBoxPiece(stock.Factory(), KIVMathBox(0, 0, 0, 1, 1, 1));
    // The box brings six faces of its own, so copies start at the seventh: 25 polygons means 19
    // copies, and a number below 6 still gives 6.
    for (int face = 6; face < polygons; ++face)
      piece.m_Polyhedron->AddAPolygon(piece.m_Polyhedron->GetPolygon(face % 6), 1);
    element.m_Pieces.push_back(piece);
  }
  return element;
}

double RegionVolume(const KIVDUXBSPTreeNode* node) {
  // The polyhedron is read without a null check, so a caller first makes sure that the node has
  // its region.
  return KIVDUXBSPPolyhedronVolumeOpe(*node->GetBoundaryPolyhedron()).ComputeGeometricProperties().m_Volume;
}

}  // namespace

TEST(KIVVORBSPSweepSpatialDispatcher, FilteringMatchesAScanOverAllSpatialLeaves) {
  KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
  ASSERT_TRUE(stock.IsPartitioned());
  // The cell counts in the table hold for this partition only, hence the fatal check.
  ASSERT_EQ(stock.SpatialLeafCells().size(), 256u);
  struct Case {
    const char* name;
    KIVMathBox box;
    size_t cells;
  };
  // Contact counts as meeting: x from 3.25 to 4.0 takes the cell 3 to 4 and also the cell 4 to 5,
  // whose face it merely touches. A gap of 0.001 at x = 8 is enough to miss. In the three-cell
  // case x runs from 1.5 to 3.5 through three unit cells, while y and z stay within one.
  const Case cases[] = {
      {"inside one cell", KIVMathBox(2.25, 3.25, 4.5, 2.75, 3.75, 5.5), 1},
      {"across three cells", KIVMathBox(1.5, 2.5, 0.5, 3.5, 2.75, 1.5), 3},
      {"touching the next cell by a face", KIVMathBox(3.25, 3.25, 4.5, 4.0, 3.75, 5.5), 2},
      {"touching three more cells by an edge", KIVMathBox(3.5, 3.5, 4.5, 4.0, 4.0, 5.5), 4},
      {"touching the stock from outside", KIVMathBox(8.0, 0.25, 0.25, 9.0, 0.75, 0.75), 1},
      {"just off the stock", KIVMathBox(8.001, 0.25, 0.25, 9.0, 0.75, 0.75), 0},
      {"outside the stock", KIVMathBox(9, 9, 9, 10, 10, 10), 0},
      {"around the whole stock", KIVMathBox(-1, -1, -1, 9, 9, 9), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXErrorTypes code = KIVDUXFailure;
    const NodeSet collected = Filter(stock, {c.box}, code);
    EXPECT_EQ(code, KIVDUXNoError);
    EXPECT_EQ(collected, stock.SpatialLeavesMeeting({c.box}));
    // The literal count would show an error that the scan and the dispatcher have in common.
    EXPECT_EQ(collected.size(), c.cells);
  }
}

TEST(KIVVORBSPSweepSpatialDispatcher, ManyPiecesSerialAndParallelAgreeWithTheScan) {
  std::mt19937 random(2026);
  // Quarter-unit corners, so that many boxes touch cells exactly.
  std::uniform_int_distribution<int> corner(-4, 36), size(0, 8);
  // Low corners run from -1 to 9 and sizes from 0 to 2, so a box may hang over the stock's edge,
  // lie outside it or be flat. The boxes are drawn once, for both roads.
  std::vector<KIVMathBox> boxes;
  for (int k = 0; k < 40; ++k) {
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = 0.25 * corner(random);
      high[axis] = low[axis] + 0.25 * size(random);
    }
    boxes.emplace_back(low[0], low[1], low[2], high[0], high[1], high[2]);
  }
  NodeSet results[2];
  for (int serial = 0; serial < 2; ++serial) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    // Made before the stock, so that building and filtering both run under it.
    KIVDUXTestConvSerialSwitch road(serial == 1);
    KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
    KIVDUXErrorTypes code = KIVDUXFailure;
    const NodeSet collected = Filter(stock, boxes, code);
    EXPECT_EQ(code, KIVDUXNoError);
    const NodeSet expected = stock.SpatialLeavesMeeting(boxes);
    EXPECT_EQ(collected, expected);
    // Finding no cell, or all of them, would prove little: the boxes have to hit some cells and
    // miss others.
    EXPECT_GT(expected.size(), 20u);
    EXPECT_LT(expected.size(), 256u);
    // Node addresses differ between the two stocks: compare the cells they stand for.
    for (const KIVDUXTestOperandCell& cell : stock.SpatialLeafCells())
      if (collected.count(cell.leaf)) results[serial].insert(reinterpret_cast<const KIVDUXBSPTreeNode*>(
          static_cast<uintptr_t>(cell.box.low[0] * 4096 + cell.box.low[1] * 64 + cell.box.low[2])));
  }
  // The entries are low corners packed into one number, never followed as pointers: the cell at
  // (3, 5, 2) becomes 3 * 4096 + 5 * 64 + 2 = 12610. Corners are whole numbers below 64, so two
  // cells cannot share a key.
  EXPECT_EQ(results[0], results[1]);
}

TEST(KIVVORBSPSweepSpatialDispatcher, FilteringFollowsTheSpatialNodesOnly) {
  const std::vector<KIVMathBox> rightHalf = {KIVMathBox(6.25, 6.25, 6.25, 6.5, 6.5, 6.5)};
  {
    SCOPED_TRACE("root without the spatial flag");
    KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
    // Only the root loses its flag. The nodes below keep theirs, yet none is collected, and the
    // dispatch still reports success.
    stock.Root()->SetSpatialPartionFlag(false);
    KIVDUXErrorTypes code = KIVDUXFailure;
    EXPECT_TRUE(Filter(stock, {kStockBox}, code).empty());
    EXPECT_EQ(code, KIVDUXNoError);
  }
  // The root's left child, the half x < 4, made a leaf: reached by every piece that
  // meets the root, collected only when it is IN and its own box meets a piece.
  struct Case {
    const char* name;
    KIVDUXBSPTreeNode::MatterSide side;
    KIVMathBox box;
    bool collected;
  };
  // The second box starts at x = 4.0, right on the face of the left half, and contact is enough
  // for an IN leaf. The third reaches into that half from x = 3.5, but an OUT leaf is passed over.
  const Case cases[] = {
      {"IN leaf away from the piece", KIVDUXBSPTreeNode::InSide, KIVMathBox(6.25, 6.25, 6.25, 6.5, 6.5, 6.5), false},
      {"IN leaf touched by the piece", KIVDUXBSPTreeNode::InSide, KIVMathBox(4.0, 6.25, 6.25, 4.5, 6.5, 6.5), true},
      {"OUT leaf touched by the piece", KIVDUXBSPTreeNode::OutSide, KIVMathBox(3.5, 6.25, 6.25, 4.5, 6.5, 6.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
    KIVDUXBSPTreeNode* left = stock.Root()->GetLeftChild();
    // The half x < 4 held 128 of the spatial-partition leaves. Now it is this one leaf, found or
    // left out as a whole.
    ASSERT_EQ(left->SetLeaf(c.side), KIVDUXNoError);
    KIVDUXErrorTypes code = KIVDUXFailure;
    const NodeSet collected = Filter(stock, {c.box}, code);
    EXPECT_EQ(code, KIVDUXNoError);
    NodeSet expected = stock.SpatialLeavesMeeting({c.box});
    // Each of the boxes also lies in the right half or reaches into it, so cells must be found
    // there whatever becomes of the left leaf.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected.count(left), c.collected ? 1u : 0u);
    EXPECT_EQ(collected, expected);
  }
}

TEST(KIVVORBSPSweepSpatialDispatcher, FailuresInsideTheLevelsAreReturned) {
  {
    SCOPED_TRACE("a spatial node that lost a child");
    KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
    // The root's right child is the half x > 4; its left child is x > 4, y < 4.
    KIVDUXBSPTreeNode* damaged = stock.Root()->GetRightChild()->GetLeftChild();
    ASSERT_TRUE(damaged->IsSpartialPartitionNode());
    // The lost child is the block x > 4, y < 4, z > 4, a 4 x 4 x 4 part with 32 of the 256 leaves.
    // Its parent stays an inner node with a left child only.
    damaged->SetRightChild(nullptr);
    KIVPYXScopedRecording trace;
    KIVDUXErrorTypes code = KIVDUXNoError;
    const NodeSet collected = Filter(stock, {kStockBox}, code);
    // The missing child makes the dispatch fail, but the other branches are still walked to the
    // end, as the count of 224 below shows.
    EXPECT_NE(code, KIVDUXNoError);
    EXPECT_NE(trace.sink.Text().find("Error Null Pointer : (CurrentNode)"), std::string::npos);
    // Every cell that is still there is found.
    EXPECT_EQ(collected, stock.SpatialLeavesMeeting({kStockBox}));
    EXPECT_EQ(collected.size(), 256u - 32u);
  }
  {
    SCOPED_TRACE("no region to test the boxes against");
    KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
    // The box test at the root needs the root's region; without one nothing is collected and the
    // dispatch fails.
    stock.Root()->SetBoundaryPolyhedron(nullptr);
    KIVPYXScopedRecording trace;
    KIVDUXErrorTypes code = KIVDUXNoError;
    EXPECT_TRUE(Filter(stock, {kStockBox}, code).empty());
    EXPECT_EQ(code, KIVDUXFailure);
    EXPECT_NE(trace.sink.Text().find("Il n'y a pas de BoundaryPolyhedron"), std::string::npos);
    EXPECT_NE(trace.sink.Text().find("KIVDUXBSPDispatcher::IsIntersecting"), std::string::npos);
  }
  {
    SCOPED_TRACE("no tree");
    KIVPYXScopedRecording trace;
    KIVVORBSPSweepSpatialDispatcher dispatcher(nullptr);
    // The missing tree fails the call even though there is no piece to dispatch.
    EXPECT_EQ(dispatcher.DispatchOBB(PieceList(), KIVDUXBSPSpatialFiltering, 0.0), KIVDUXFailure);
    EXPECT_NE(trace.sink.Text().find("Error Null Pointer : (m_Tree)"), std::string::npos);
  }
}

TEST(KIVVORBSPSweepSpatialDispatcher, SplittingModesSplitWithoutKeepingAnything) {
  for (int serial = 0; serial < 2; ++serial) {
    KIVDUXTestConvSerialSwitch road(serial == 1);
    for (KIVDUXBSPBooleanOperationType mode :
         {KIVDUXBSPBooleanIntersection, KIVDUXBSPBooleanUnion, KIVDUXBSPBooleanDifference}) {
      SCOPED_TRACE(std::string(serial ? "serial, mode " : "parallel, mode ") + std::to_string(mode));
      KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
      // A text of the tree taken before the dispatch, so that a change to the described nodes
      // shows up as two different strings.
      const std::string before = KIVDUXTestTreeDescribe(stock.Root());
      // This box crosses the planes x = 4, y = 2 and z = 2, among others, so it really is split on
      // its way down.
      PieceList pieces = BoxPieces(stock.Factory(), {KIVMathBox(1.5, 1.5, 1.5, 6.5, 2.5, 3.5)});
      // A piece without a polyhedron has nothing to split and must not turn the result into a
      // failure.
      pieces.push_back(KIVDUXBSPPieceOfOperand(nullptr, KIVDUXBSPConvex, KIVMathOBB(kStockBox), nullptr));
      // Taken once the list is complete and before the dispatch. A higher count afterwards would
      // mean that something made on the way still holds the polyhedron.
      const int holders = pieces[0].m_Polyhedron->GetRefCount();
      KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Tree());
      EXPECT_EQ(dispatcher.DispatchOBB(pieces, mode, 0.0), KIVDUXNoError);
      EXPECT_EQ(KIVDUXTestTreeDescribe(stock.Root()), before);
      // Every part made on the way has been let go.
      EXPECT_EQ(pieces[0].m_Polyhedron->GetRefCount(), holders);
      EXPECT_TRUE(dispatcher.GetImpactedSpatialLeaves().empty());
    }
  }
  // A node without a plane cannot split the piece: reported and returned.
  KIVDUXBSPObjectFactory* factory = KIVDUXCreateObjectFactory(false);
  {
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(KIVDUXTestTreeInner(
        nullptr, KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide)));
    KIVPYXScopedRecording trace;
    KIVVORBSPSweepSpatialDispatcher dispatcher(tree.Get());
    EXPECT_EQ(dispatcher.DispatchOBB(BoxPieces(factory, {KIVMathBox(0, 0, 0, 1, 1, 1)}), KIVDUXBSPBooleanUnion, 0.0),
              KIVDUXFailure);
    EXPECT_NE(trace.sink.Text().find("KIVDUXBSPSplitPolyhedronByPlaneOpe::Run"), std::string::npos);
  }
  // Comes last, after the block above has let go of the tree, the dispatcher and the pieces made
  // with this factory.
  delete factory;
}

TEST(KIVVORBSPSweepSpatialDispatcher, MinimumRegionVolumeFollowsTheTreeBox) {
  struct Case {
    KIVMathBox box;
    double expected;
  };
  // The minimum is a millionth of the box's volume, but not less than 1e-9. A volume of 2 gives
  // 2e-6, while 0.1 * 0.1 * 0.01 = 1e-5 * 10 = 1e-4 would give 1e-10 and is lifted to 1e-9.
  const Case cases[] = {{KIVMathBox(0, 0, 0, 2, 1, 1), 2e-6}, {KIVMathBox(0, 0, 0, 0.1, 0.1, 0.01), 1e-9}};
  for (const Case& c : cases) {
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(nullptr));
    tree->SetOBB(KIVMathOBB(c.box));
    KIVPYXScopedRecording trace;
    KIVVORBSPSweepSpatialDispatcher dispatcher(tree.Get());
    EXPECT_NEAR(dispatcher.GetMinRegionVolume(), c.expected, 1e-3 * c.expected);
    // rfind with position 0 can match at the start only, so the recorded text has to begin with
    // this message.
    EXPECT_EQ(trace.sink.Text().rfind("Dispatcher Min Region Volume ", 0), 0u);
  }
  // With no tree there is no box to scale by, and the lower bound itself comes back.
  EXPECT_EQ(KIVVORBSPSweepSpatialDispatcher(nullptr).GetMinRegionVolume(), 1e-9);
}

TEST(KIVVORBSPSweepSpatialDispatcher, GrowthCriterion) {
  KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
  const KIVDUXTestOperandCell cell = stock.SpatialLeafCells().front();
  // The stock's cells point to const nodes, while an element takes a node that may be changed.
  KIVDUXBSPTreeNode* node = const_cast<KIVDUXBSPTreeNode*>(cell.leaf);
  KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Tree());
  struct Case {
    const char* name;
    uint64_t level;
    int polygons;
    bool grows;
  };
  // Polygons are added up over the pieces, so 2 x 13 = 26 passes the threshold that 25 only
  // reaches. The depth limit works the same way: level 21 may still grow and level 22 may not,
  // although 40 polygons would be plenty.
  const Case cases[] = {{"at the maximum depth", 22, 40, false},
                        {"just above it", 21, 40, true},
                        {"at the polygon threshold", 3, 25, false},
                        {"one polygon more", 3, 26, true},
                        {"split over two pieces", 3, 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case puts 13 polygons in each of two pieces.
    const int pieces = c.polygons == 13 ? 2 : 1;
    EXPECT_EQ(dispatcher.DoTreeMustGrow(GrowthElement(stock, node, c.level, pieces, c.polygons)), c.grows);
  }
  // 40 polygons at level 0 would be enough; it is the missing node that says no.
  EXPECT_FALSE(dispatcher.DoTreeMustGrow(GrowthElement(stock, nullptr, 0, 1, 40)));
  // Raises the depth limit out of the way, so that levels 39 and 40 are judged by the polygon
  // count.
  dispatcher.SetMaxTreeDepth(100);
  // Polygons must also outnumber the level.
  EXPECT_FALSE(dispatcher.DoTreeMustGrow(GrowthElement(stock, node, 40, 1, 40)));
  // 40 polygons against level 39: one more is enough, while an equal number is not.
  EXPECT_TRUE(dispatcher.DoTreeMustGrow(GrowthElement(stock, node, 39, 1, 40)));
}

TEST(KIVVORBSPSweepSpatialDispatcher, GrowthCriterionRecomputesAStaleRegion) {
  KIVDUXTestDispatchStock stock(kStockBox, kStockRatio);
  const KIVDUXTestOperandCell cell = stock.SpatialLeafCells().back();
  KIVDUXBSPTreeNode* node = const_cast<KIVDUXBSPTreeNode*>(cell.leaf);
  KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Tree());
  {
    SCOPED_TRACE("missing region");
    ASSERT_FALSE(node->IsRegionAvailable());
    // The node has no region yet, so the criterion has to compute one. It leaves the region on the
    // node, where the next checks read it.
    EXPECT_TRUE(dispatcher.DoTreeMustGrow(GrowthElement(stock, node, 8, 1, 30)));
    ASSERT_TRUE(node->IsRegionAvailable());
    EXPECT_NEAR(RegionVolume(node), cell.box.GetVolume(), 1e-9);
  }
  {
    SCOPED_TRACE("stale region far too small");
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> tiny = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        KIVDUXTestOperandBox(stock.Factory(), KIVMathBox(0, 0, 0, 1e-3, 1e-3, 1e-3)));
    // tiny has a volume of 1e-9, far below the minimum of 512 * 1e-6 = 5.12e-4. Judged by it the
    // node would not grow, so a yes shows that a new region was computed first.
    node->SetBoundaryPolyhedron(tiny.Get());
    // Marked after the polyhedron is put in: the node does carry a region, but one that is out of
    // date.
    node->SetRegionIsUpToDate(false);
    EXPECT_TRUE(dispatcher.DoTreeMustGrow(GrowthElement(stock, node, 8, 1, 30)));
    ASSERT_TRUE(node->IsRegionAvailable());
    // tiny still holds its polyhedron here, so the address cannot have been reused for the new
    // region.
    EXPECT_NE(node->GetBoundaryPolyhedron(), tiny.Get());
    EXPECT_NEAR(RegionVolume(node), cell.box.GetVolume(), 1e-9);
  }
  {
    SCOPED_TRACE("a true region below the minimum volume");
    // A cut 1e-4 above the low x side of a unit cell leaves a sliver of 1e-4 behind it;
    // the minimum is 1e-6 of the stock's 512.
    KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXTestTreePlane(1, 0, 0, -(cell.box.low[0] + 1e-4));
    KIVDUXBSPTreeNode* sliver = KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide);
    KIVDUXBSPTreeNode* rest = KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide);
    KIVDUXBSPTreeNode* leaf = node->GetLeftChild();
    // The leaf is made an inner node by hand, which takes all of the plane, the side and both
    // children before the criterion looks at the tree.
    leaf->SetPlane(plane.Get());
    leaf->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
    // The left child lies behind the plane, so it gets the slice from the low x side up to 1e-4
    // above it.
    leaf->SetLeftChild(sliver);
    leaf->SetRightChild(rest);
    // The parent holds both children by now; releasing them before they were attached would have
    // destroyed them.
    sliver->Release();
    rest->Release();
    // The sliver measures 1e-4 x 1 x 1, and 1e-4 is under 5.12e-4, so it does not grow in spite of
    // its 30 polygons at level 10. Its sibling keeps 0.9999 and does.
    EXPECT_FALSE(dispatcher.DoTreeMustGrow(GrowthElement(stock, sliver, 10, 1, 30)));
    ASSERT_TRUE(sliver->IsRegionAvailable());
    EXPECT_NEAR(RegionVolume(sliver), 1e-4, 1e-9);
    EXPECT_TRUE(dispatcher.DoTreeMustGrow(GrowthElement(stock, rest, 10, 1, 30)));
  }
  {
    SCOPED_TRACE("no region can be made");
    KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXTestTreePlane(1, 0, 0, -1);
    KIVDUXScopedRef<KIVDUXBSPTree> bare = KIVDUXTestTreeWithRoot(KIVDUXTestTreeInner(
        plane.Get(), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide)));
    // This tree is never given an OBB, so there is no box to cut a region from.
    KIVVORBSPSweepSpatialDispatcher boxless(bare.Get());
    KIVPYXScopedRecording trace;
    // A region that cannot be made means no growth, plus a message. The level in that message is
    // the element's, 3, not the leaf's own depth of 1.
    EXPECT_FALSE(boxless.DoTreeMustGrow(GrowthElement(stock, bare->GetRootNode()->GetLeftChild(), 3, 1, 30)));
    EXPECT_NE(trace.sink.Text().find("Probleme dans le calcul d'une region AVANT  @ Level : 3"), std::string::npos);
  }
}

namespace {

// The machine road of a stock: the pieces are dispatched over the stock's cells, which
// the filtering gives back in collected, then solved all at once by one boolean with
// one element at the root.
KIVDUXErrorTypes SolveDispatched(const KIVDUXTestDispatchStock& stock, const std::vector<KIVMathBox>& boxes,
                                 KIVDUXBSPBooleanOperationType operation, NodeSet& collected) {
  KIVVORBSPSweepSpatialDispatcher::DispatcherElem all;
  all.m_Pieces = BoxPieces(stock.Factory(), boxes);
  KIVVORBSPSweepSpatialDispatcher dispatcher(stock.Tree());
  // The dispatch reads the pieces in place, so it has to come before all is moved into elements.
  const KIVDUXErrorTypes code = dispatcher.DispatchOBB(all.m_Pieces, KIVDUXBSPSpatialFiltering, 0.0);
  // On this path collected is left as the caller passed it.
  if (code != KIVDUXNoError) return code;
  collected = Collected(dispatcher);
  oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcher::DispatcherElem> elements;
  elements.push_back(std::move(all));
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(stock.Factory());
  boolean.SetFirstOperand(stock.Tree(), nullptr, nullptr);
  boolean.SetSecondOperand(std::move(elements), true);
  // Only the union is told apart here; another operation would run as a difference.
  return operation == KIVDUXBSPBooleanUnion ? boolean.RunUnion(1, nullptr) : boolean.RunSubstract(1, nullptr);
}

}  // namespace

TEST(KIVVORBSPSweepSpatialDispatcher, DispatchedPiecesSolvedInOneBooleanMatchOneByOne) {
  // 7 x 7 x 6 = 294 in volume. Its faces run through the outer cells, which therefore hold both
  // matter and void, while the inner cells are wholly solid.
  const KIVMathBox solid(0.5, 0.5, 0.5, 7.5, 7.5, 6.5);
  std::mt19937 random(13);
  // Quarter-unit boxes within the stock's box: across cells, inside one, on cell faces,
  // out of the solid.
  std::uniform_int_distribution<int> corner(0, 28), size(1, 10);
  std::vector<KIVMathBox> boxes;
  for (int k = 0; k < 12; ++k) {
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = 0.25 * corner(random);
      // Low corners go up to 7 and sizes from 0.25 to 2.5, so a box could pass the stock: 7 + 2.5
      // = 9.5 is cut back to 8. No box ends up flat.
      high[axis] = std::min(8.0, low[axis] + 0.25 * size(random));
    }
    boxes.emplace_back(low[0], low[1], low[2], high[0], high[1], high[2]);
  }
  for (KIVDUXBSPBooleanOperationType operation : {KIVDUXBSPBooleanDifference, KIVDUXBSPBooleanUnion}) {
    std::vector<KIVDUXTestBooleanBoxStep> steps;
    for (const KIVMathBox& box : boxes) steps.push_back({operation, box});
    // Worked out from the boxes alone, so it depends on neither of the trees.
    const double truth = KIVDUXTestBooleanGridVolume(solid, steps);
    for (int serial = 0; serial < 2; ++serial) {
      SCOPED_TRACE(std::string(serial ? "serial, " : "parallel, ") +
                   (operation == KIVDUXBSPBooleanUnion ? "union" : "difference"));
      KIVDUXTestConvSerialSwitch road(serial == 1);
      // Two equal stocks, because each way of solving changes its own tree.
      KIVDUXTestDispatchStock oneByOne(kStockBox, kStockRatio), together(kStockBox, kStockRatio);
      for (const KIVDUXTestDispatchStock* stock : {&oneByOne, &together}) {
        KIVDUXScopedRef<KIVDUXBSPPolyhedron> block =
            KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(stock->Factory(), solid));
        // A fresh partition has OUT cells only, so the solid is put in by a union whichever
        // operation is under test.
        ASSERT_EQ(KIVDUXTestBooleanRun(*stock->Tree(), stock->Factory(), block.Get(), KIVDUXBSPBooleanUnion),
                  KIVDUXNoError);
      }
      for (const KIVMathBox& box : boxes) {
        KIVDUXScopedRef<KIVDUXBSPPolyhedron> piece =
            KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(oneByOne.Factory(), box));
        ASSERT_EQ(KIVDUXTestBooleanRun(*oneByOne.Tree(), oneByOne.Factory(), piece.Get(), operation), KIVDUXNoError);
      }
      // The cells of the stock, now holding the solid's subtrees, as the filtering must
      // find them.
      const NodeSet meeting = together.SpatialLeavesMeeting(boxes);
      // More than 12 cells for 12 boxes means that at least one box meets several cells.
      EXPECT_GT(meeting.size(), 12u);
      NodeSet collected;
      // The scan for meeting came first, since the boolean goes on to change the tree that the
      // filtering saw.
      ASSERT_EQ(SolveDispatched(together, boxes, operation, collected), KIVDUXNoError);
      EXPECT_EQ(collected, meeting);
      // Cells wholly inside the solid became IN leaves; some of them are among the found.
      size_t wholeCells = 0;
      for (const KIVDUXBSPTreeNode* cell : collected) wholeCells += cell->IsALeaf() ? 1 : 0;
      EXPECT_GT(wholeCells, 0u);

      bool measured[2] = {false, false};
      const double volumes[2] = {KIVDUXTestBooleanVolume(*oneByOne.Tree(), measured[0]),
                                 KIVDUXTestBooleanVolume(*together.Tree(), measured[1])};
      // Each measurement reports through its own flag, and the volumes mean something only when
      // both flags are set.
      EXPECT_TRUE(measured[0] && measured[1]);
      // Both trees are compared with the truth rather than with each other, so an error they share
      // would still show.
      EXPECT_NEAR(volumes[0], truth, 1e-9 * truth);
      EXPECT_NEAR(volumes[1], truth, 1e-9 * truth);
      // Sample points lie between the quarter-unit faces, off every boundary.
      size_t mismatches[2] = {0, 0};
      // 32 points per axis, from 0.125 to 7.875, take the middle of each quarter-unit cube of the
      // stock. Mismatches are counted instead of being checked point by point, which gives one
      // failure per tree rather than up to 32768.
      for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
          for (int k = 0; k < 32; ++k) {
            const KIVMathPoint p{0.125 + 0.25 * i, 0.125 + 0.25 * j, 0.125 + 0.25 * k};
            const KIVDUXExtendedBool expected = KIVDUXTestBooleanGridInside(solid, steps, p) ? KIVDUXTrue : KIVDUXFalse;
            // With no point on a face, the answer has to be plainly true or false; any other value
            // counts as a mismatch.
            if (oneByOne.Tree()->ClassifyPoint(p, false) != expected) ++mismatches[0];
            if (together.Tree()->ClassifyPoint(p, false) != expected) ++mismatches[1];
          }
      EXPECT_EQ(mismatches[0], 0u);
      EXPECT_EQ(mismatches[1], 0u);
    }
  }
}
