#pragma once
// A solid fragmented the way many booleans leave a stock: the union of boxes with integer
// corners, grown box after box into the OUT leaves of a tree over [0,16]^3 whose root was
// first cut into spatial-partition cells. Its truth is kept apart as unit voxels, so that
// point sides and surface areas are checked against something the tree did not compute.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathBox.h"
#include "KIVMathPoint.h"

#include <gmpxx.h>
#include <vector>

struct KIVDUXTestRebuildSolid {
  static constexpr int kSize = 16;
  KIVDUXScopedRef<KIVDUXBSPTree> m_Tree;
  std::vector<KIVMathBox> m_Boxes;
  std::vector<bool> m_Filled = std::vector<bool>(kSize * kSize * kSize, false);

  bool IsFilled(int x, int y, int z) const;
  // 1 inside the union, 0xFF outside; only for points off every integer plane.
  KIVDUXExtendedBool Side(const KIVMathPoint& point) const;
  // Exact area of the union's surface: the unit faces between a filled and an empty voxel.
  mpq_class SurfaceArea() const;
};

// nbBoxes boxes with sides 1 to 6 inside [1,15]^3 drawn with the seed, united smallest first;
// every node gets its display polygons and the spatial-partition leaves are listed in the rebuild counters.
KIVDUXTestRebuildSolid KIVDUXTestRebuildMakeSolid(KIVDUXBSPObjectFactory* factory, int nbBoxes, unsigned seed);

// Unites the box with the subtree below start, whose cell is the axis-aligned box cell:
// every OUT leaf whose cell overlaps the box grows the chain of those face planes of the
// box that cut its cell, ending in an IN leaf, the way a boolean grows an operand at the
// leaves it reaches.
void KIVDUXTestRebuildUniteBox(KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode* start, const KIVMathBox& cell,
                               const KIVMathBox& box);

// 20 x 20 x 20 points spread over [0,16]^3, none on an integer plane.
std::vector<KIVMathPoint> KIVDUXTestRebuildGrid();
// Grid points where the tree's answer differs from the voxels.
int KIVDUXTestRebuildGridMismatches(const KIVDUXBSPTree& tree, const KIVDUXTestRebuildSolid& solid);

// The children of the listed spatial-partition leaves, in list order.
std::vector<KIVDUXBSPTreeNode*> KIVDUXTestRebuildCells(const KIVDUXBSPTree& tree);
