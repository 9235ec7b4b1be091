/*
 * Checks that pieces keep exact reference counts on their polyhedron and optional tree when
 * copied, moved, assigned, stored in containers and destroyed. Each test creates its operands
 * first and its pieces in an inner block. When that block closes the pieces are gone but the
 * test's own hold remains, so the counts can still be read and must be back at 0.
 */
#include "KIVDUXBSPPieceOfOperand.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVVORBSPSweepSpatialDispatcherElem.h"

#include "KIVDUXParallel.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/concurrent_vector.h>
#include <oneapi/tbb/parallel_for.h>

#include <utility>
#include <vector>

namespace {
// The test's own hold on a polyhedron and a tree, released at the end; counts are
// read against that hold (0 = only the test).
struct Operands {
  Operands() : polyhedron(new KIVDUXBSPPolyhedron()), other(new KIVDUXBSPPolyhedron()), tree(new KIVDUXBSPTree()) {}
  ~Operands() {
    polyhedron->Release();
    other->Release();
    tree->Release();
  }
  KIVDUXBSPPolyhedron* polyhedron;
  KIVDUXBSPPolyhedron* other;
  KIVDUXBSPTree* tree;
  // Sides 1, 2 and 3 give half extents 0.5, 1 and 1.5; the copy test reads the last one back.
  KIVMathOBB box{KIVMathBox(0, 0, 0, 1, 2, 3)};
};
}  // namespace

TEST(KIVDUXBSPPieceOfOperand, CopyMoveAndDestructionCountReferences) {
  Operands o;
  {
    KIVDUXBSPPieceOfOperand piece(o.polyhedron, KIVDUXBSPConvexityFromFlag(true), o.box, nullptr);
    EXPECT_EQ(piece.m_Convexity, KIVDUXBSPConvex);
    EXPECT_EQ(piece.m_CachedFlag, 0);
    EXPECT_EQ(piece.m_LastValue, -1.0);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 1);
    KIVDUXBSPPieceOfOperand copy(piece);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 2);
    EXPECT_EQ(copy.m_Tree, nullptr);
    // A move hands over the existing hold, so the count stays at 2; the emptied source must then
    // release nothing when it is destroyed.
    KIVDUXBSPPieceOfOperand moved(std::move(copy));
    EXPECT_EQ(o.polyhedron->GetRefCount(), 2);
    EXPECT_EQ(copy.m_Polyhedron, nullptr);
    EXPECT_EQ(moved.m_Polyhedron, o.polyhedron);
  }
  EXPECT_EQ(o.polyhedron->GetRefCount(), 0);

  {
    KIVDUXBSPPieceOfOperand piece(o.polyhedron, KIVDUXBSPConvexityFromFlag(false), o.box, o.tree);
    EXPECT_EQ(piece.m_Convexity, KIVDUXBSPNotConvex);
    EXPECT_EQ(o.tree->GetRefCount(), 1);
    // These values differ from the 0 and -1.0 a new piece starts with, so a copy that merely reset
    // its cache would be caught.
    piece.m_CachedFlag = 1;
    piece.m_CachedValues[5] = 7.0;
    piece.m_LastValue = 2.5;
    KIVDUXBSPPieceOfOperand copy(piece);
    EXPECT_EQ(o.tree->GetRefCount(), 2);
    EXPECT_EQ(copy.m_CachedFlag, 1);
    EXPECT_EQ(copy.m_CachedValues[5], 7.0);
    EXPECT_EQ(copy.m_LastValue, 2.5);
    EXPECT_EQ(copy.m_OBB.GetHalfExtent(2), 1.5);
  }
  EXPECT_EQ(o.tree->GetRefCount(), 0);
  EXPECT_EQ(o.polyhedron->GetRefCount(), 0);
}

TEST(KIVDUXBSPPieceOfOperand, AssignmentCountsLikeTheCopy) {
  Operands o;
  {
    KIVDUXBSPPieceOfOperand a(o.polyhedron, KIVDUXBSPConvex, o.box, o.tree);
    KIVDUXBSPPieceOfOperand b(o.other, KIVDUXBSPNotConvex, KIVMathOBB(), nullptr);
    // Assignment must drop the target's old hold as well as add the new one: other falls to 0
    // while polyhedron and tree rise to 2.
    b = a;
    EXPECT_EQ(o.other->GetRefCount(), 0);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 2);
    EXPECT_EQ(o.tree->GetRefCount(), 2);
    EXPECT_EQ(b.m_Convexity, KIVDUXBSPConvex);
    // Self-assignment must neither add nor lose a hold.
    b = static_cast<const KIVDUXBSPPieceOfOperand&>(b);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 2);

    KIVDUXBSPPieceOfOperand c(o.other, KIVDUXBSPNotConvex, KIVMathOBB(), nullptr);
    // c gives up other and takes over b's holds, leaving a and c as the two holders.
    c = std::move(b);
    EXPECT_EQ(o.other->GetRefCount(), 0);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 2);
    EXPECT_EQ(b.m_Polyhedron, nullptr);
    EXPECT_EQ(b.m_Tree, nullptr);
    EXPECT_EQ(c.m_Tree, o.tree);
  }
  EXPECT_EQ(o.polyhedron->GetRefCount(), 0);
  EXPECT_EQ(o.tree->GetRefCount(), 0);
}

TEST(KIVDUXBSPPieceOfOperand, GrowingContainersKeepCountsRight) {
  Operands o;
  {
    std::vector<KIVDUXBSPPieceOfOperand> pieces;
    for (int k = 0; k < 100; ++k) pieces.emplace_back(o.polyhedron, KIVDUXBSPConvex, o.box, o.tree);
    pieces.erase(pieces.begin(), pieces.begin() + 10);  // shifts by assignment
    EXPECT_EQ(o.polyhedron->GetRefCount(), 90);
    EXPECT_EQ(o.tree->GetRefCount(), 90);

    oneapi::tbb::concurrent_vector<KIVDUXBSPPieceOfOperand> shared;
    // The calls may run concurrently, so the count must survive simultaneous increments: 90 + 1000
    // = 1090.
    KIVDUXParallelFor(1000, 2, [&](size_t) { shared.push_back(pieces.front()); }, KIVDUXSerialSwitch::Ignore);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 1090);

    KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
    element.m_Pieces = shared;
    element.m_Level = 3;
    // Holders are now 90 in pieces, 1000 in shared, 1000 in element and 2 * 1000 in elements,
    // which makes 4090.
    std::vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements(2, element);
    EXPECT_EQ(o.polyhedron->GetRefCount(), 4090);
    EXPECT_EQ(elements[1].m_Level, 3u);
    EXPECT_EQ(elements[1].m_Node, nullptr);
  }
  EXPECT_EQ(o.polyhedron->GetRefCount(), 0);
  EXPECT_EQ(o.tree->GetRefCount(), 0);
}
