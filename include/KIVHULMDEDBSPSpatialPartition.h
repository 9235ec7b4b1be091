#pragma once
#include "KIVDUXErrorTypes.h"
#include "KIVHULMDEDBSPCellOfPartition.h"
#include "KIVMathBox.h"

#include <utility>
#include <vector>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPTreeNode;

// Cuts the cell of a leaf into axis-aligned spatial cells by halving each cell across
// its longest side until that side is small compared with the starting box along the
// same axis. Every node cut is flagged as a spatial-partition node; every final cell
// is an empty (OUT) leaf.
class KIVHULMDEDBSPSpatialPartition {
public:
  // Deeper partitions would build tens of millions of nodes: a ratio of 0.01 on a cube
  // already needs 21 levels.
  static constexpr uint32_t kMaxDepth = 24;
  // What the cells of one partition may take: a partition is refused before anything
  // is cut when its cells would need more (about 4 million cells).
  static constexpr uint64_t kMemoryBudget = uint64_t(1) << 30;
  // The deepest partition whose cells fit in kMemoryBudget.
  static uint32_t GetMaxDepthInMemory();

  // Holds one counted reference to node for its life; the factory is not owned.
  KIVHULMDEDBSPSpatialPartition(KIVDUXBSPTreeNode* node, KIVDUXBSPObjectFactory* factory, const KIVMathBox& box);
  KIVHULMDEDBSPSpatialPartition(const KIVHULMDEDBSPSpatialPartition& other);
  KIVHULMDEDBSPSpatialPartition& operator=(const KIVHULMDEDBSPSpatialPartition& other);
  ~KIVHULMDEDBSPSpatialPartition();

  // 0 on success. 1 for a missing node or factory, a node that is not a leaf, a box
  // with a zero, negative or non-finite side, a ratio that is not a positive finite
  // number, a partition deeper than kMaxDepth, or a plane the factory cannot make;
  // 49 for a partition whose cells would not fit in kMemoryBudget.
  // Nothing is built when the input is refused.
  KIVDUXErrorTypes Subdivide(double ratio);

  // (length, axis): the largest side of the box, the first axis on ties.
  static std::pair<double, unsigned char> GetLongestSide(const KIVMathBox& box);
  // The plane through the middle of the box across axis, asked with a normal along
  // +axis, and the halves of the box in front of it (positive) and behind it
  // (negative). The factory may hand back an equal plane facing -axis, in which case
  // the positive half is the low one. plane is null without a factory; the caller
  // holds the plane's reference.
  void SplitABoxAlongLongestSide(const KIVMathBox& box, unsigned char axis, KIVDUXBSPPlane*& plane,
                                 KIVMathBox& positiveHalf, KIVMathBox& negativeHalf) const;
  // Treats the cell on top of the work list.
  KIVDUXErrorTypes SubdivideStep();

  // Inputs that a partition accepts: a set box whose sides are positive and finite, a
  // positive finite ratio.
  static bool IsPartitionableBox(const KIVMathBox& box);
  static bool IsPartitionableRatio(double ratio);
  // Turns the leaf node into a spatial-partition inner node on plane (counted) with two
  // new open leaves, held by node alone, returned in left (behind) and right (in front).
  static void CutSpatialCell(KIVDUXBSPTreeNode* node, KIVDUXBSPPlane* plane, KIVDUXBSPTreeNode*& left,
                             KIVDUXBSPTreeNode*& right);

private:
  // How deep the uniform halving of the start box goes for ratio; the halves of one
  // depth all have the same sizes, so one cell tells for all.
  uint32_t PredictDepth(double ratio) const;

  KIVDUXBSPTreeNode* m_Node = nullptr;
  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  KIVMathBox m_Box;
  double m_Extents[3] = {0.0, 0.0, 0.0};
  // State of one Subdivide.
  double m_Ratio = 0.0;
  std::vector<CellOfPartition> m_WorkList;
};
