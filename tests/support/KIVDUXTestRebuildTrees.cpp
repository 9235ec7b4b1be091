/*
 * Keeps one solid in two separate forms, a BSP tree and an array of unit voxels, and compares
 * them. Boxes drawn from a seed are sorted by volume, then each is grafted into the tree's OUT
 * leaves and marked in the voxels in the same pass. The side and area queries read the voxels
 * only, so an error in the tree shows up as a difference. Display polygons are made last, once the
 * leaves have their final sides.
 */
#include "KIVDUXTestRebuildTrees.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"

#include <algorithm>
#include <cmath>
#include <random>

bool KIVDUXTestRebuildSolid::IsFilled(int x, int y, int z) const {
  if (x < 0 || y < 0 || z < 0 || x >= kSize || y >= kSize || z >= kSize) return false;
  // x varies slowest: voxel (1, 2, 3) is at (1 * 16 + 2) * 16 + 3 = 291.
  // KIVDUXTestRebuildMakeSolid writes with the same formula, so the two must change together.
  return m_Filled[static_cast<size_t>((x * kSize + y) * kSize + z)];
}

KIVDUXExtendedBool KIVDUXTestRebuildSolid::Side(const KIVMathPoint& point) const {
  // Floor rather than a bare cast: -0.2 goes to index -1, which is empty, whereas truncation would
  // give voxel 0.
  return IsFilled(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)),
                  static_cast<int>(std::floor(point.z)))
             ? KIVDUXTrue
             : KIVDUXFalse;
}

mpq_class KIVDUXTestRebuildSolid::SurfaceArea() const {
  mpq_class area = 0;
  // Each unit face is met once, from the voxel on its lower side. Starting at -1 catches the faces
  // on the planes at 0, and IsFilled answers false for the indices out of range.
  for (int x = -1; x < kSize; ++x)
    for (int y = -1; y < kSize; ++y)
      for (int z = -1; z < kSize; ++z) {
        const bool here = IsFilled(x, y, z);
        area += here != IsFilled(x + 1, y, z);
        area += here != IsFilled(x, y + 1, z);
        area += here != IsFilled(x, y, z + 1);
      }
  return area;
}

void KIVDUXTestRebuildUniteBox(KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode* start, const KIVMathBox& cell,
                               const KIVMathBox& box) {
  bool ok = true;
  for (const KIVDUXTestOperandCell& leafCell : KIVDUXTestOperandLeafCells(start, cell, ok)) {
    KIVDUXBSPTreeNode* node = const_cast<KIVDUXBSPTreeNode*>(leafCell.leaf);
    const KIVMathBox& c = leafCell.box;
    if (node->GetMatterSide() != KIVDUXBSPTreeNode::OutSide) continue;
    bool overlaps = true;
    // Strict tests leave out mere contact: a box from 2 to 5 does not overlap a cell from 5 to 8.
    for (int axis = 0; axis < 3; ++axis)
      overlaps = overlaps && box.low[axis] < c.high[axis] && box.high[axis] > c.low[axis];
    if (!overlaps) continue;
    for (int axis = 0; axis < 3; ++axis)
      for (int sign = -1; sign <= 1; sign += 2) {
        const double position = sign < 0 ? box.low[axis] : box.high[axis];
        // A face plane that leaves the whole cell inside the box bounds nothing here.
        if (position <= c.low[axis] || position >= c.high[axis]) continue;
        double normal[3] = {0, 0, 0};
        normal[axis] = sign;
        // The plane is positive outside the box: a low face at 3 gives -x + 3, a high face at 7
        // gives x - 7.
        KIVDUXBSPPlane* plane =
            KIVDUXTestRegionPlane(factory, normal[0], normal[1], normal[2], sign < 0 ? position : -position);
        KIVDUXTestRegionGrow(node, plane, KIVDUXBSPTreeNode::OutSide, KIVDUXBSPTreeNode::OutSide);
        plane->Release();
        node = node->GetLeftChild();
      }
    // When no face plane cuts the cell, node is still the original leaf and the whole cell becomes
    // IN.
    node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  }
}

KIVDUXTestRebuildSolid KIVDUXTestRebuildMakeSolid(KIVDUXBSPObjectFactory* factory, int nbBoxes, unsigned seed) {
  const int n = KIVDUXTestRebuildSolid::kSize;
  const KIVMathBox space(0, 0, 0, n, n, n);
  KIVDUXTestRebuildSolid solid;
  solid.m_Tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory));
  KIVDUXBSPTreeNode* root = solid.m_Tree->BuildRootNode();
  solid.m_Tree->SetOBB(KIVMathOBB(space));
  // Cells of side 8: four spatial-partition leaves, eight cells below them.
  KIVHULMDEDBSPSpatialPartition partition(root, factory, space);
  partition.Subdivide(0.6);

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> side(1, 6);
  for (int k = 0; k < nbBoxes; ++k) {
    int low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
      const int size = side(random);
      // Leaves a margin of one unit: size 6 allows low from 1 to 9, hence high from 7 to 15.
      low[axis] = std::uniform_int_distribution<int>(1, n - 1 - size)(random);
      high[axis] = low[axis] + size;
    }
    solid.m_Boxes.push_back(KIVMathBox(low[0], low[1], low[2], high[0], high[1], high[2]));
  }
  // Small boxes first: the large ones then swallow them, and the planes of the small ones
  // stay in the tree without bounding anything, as after many booleans.
  std::stable_sort(solid.m_Boxes.begin(), solid.m_Boxes.end(),
                   [](const KIVMathBox& a, const KIVMathBox& b) { return a.GetVolume() < b.GetVolume(); });
  for (const KIVMathBox& box : solid.m_Boxes) {
    KIVDUXTestRebuildUniteBox(factory, root, space, box);
    // The high bound is excluded: a box from 2 to 5 fills voxels 2, 3 and 4.
    for (int x = static_cast<int>(box.low[0]); x < static_cast<int>(box.high[0]); ++x)
      for (int y = static_cast<int>(box.low[1]); y < static_cast<int>(box.high[1]); ++y)
        for (int z = static_cast<int>(box.low[2]); z < static_cast<int>(box.high[2]); ++z)
          solid.m_Filled[static_cast<size_t>((x * n + y) * n + z)] = true;
  }

  KIVDUXBSPVisuOperator visu(*solid.m_Tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  visu.Run();
  solid.m_Tree->SetTreeContainSpatialNodes(true);
  return solid;
}

std::vector<KIVMathPoint> KIVDUXTestRebuildGrid() {
  // The last coordinate is 0.3 + 0.8 * 19 = 15.5 and the step is below 1, so each of the 4096
  // voxels holds at least one point.
  std::vector<KIVMathPoint> points;
  // 0.3 + 0.8 i is never an integer (8 i + 3 is odd, 10 k is even).
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      for (int k = 0; k < 20; ++k) points.push_back(KIVMathPoint(0.3 + 0.8 * i, 0.3 + 0.8 * j, 0.3 + 0.8 * k));
  return points;
}

int KIVDUXTestRebuildGridMismatches(const KIVDUXBSPTree& tree, const KIVDUXTestRebuildSolid& solid) {
  int mismatches = 0;
  for (const KIVMathPoint& point : KIVDUXTestRebuildGrid())
    if (tree.ClassifyPoint(point, false) != solid.Side(point)) ++mismatches;
  return mismatches;
}

std::vector<KIVDUXBSPTreeNode*> KIVDUXTestRebuildCells(const KIVDUXBSPTree& tree) {
  std::vector<KIVDUXBSPTreeNode*> cells;
  // The left child comes before the right one; a missing child is skipped, so the list holds no
  // null.
  for (KIVDUXBSPTreeNode* leaf : tree.GetSpatialPartitionLeaves())
    for (KIVDUXBSPTreeNode* child : {leaf->GetLeftChild(), leaf->GetRightChild()})
      if (child) cells.push_back(child);
  return cells;
}
