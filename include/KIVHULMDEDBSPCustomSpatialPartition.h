#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVHULMDEDBSPCellOfPartition.h"
#include "KIVMathBox.h"

#include <utility>
#include <vector>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPTreeNode;

// Pre-partition by the planes that the tool paths use: at most 7 of the counted
// horizontal planes cut the box into slices, in a balanced order, and each slice is
// then partitioned along its longest sides.
class KIVHULMDEDBSPCustomSpatialPartition {
public:
  // (plane, number of trajectory points on it); the planes are not counted here.
  typedef std::vector<std::pair<KIVDUXBSPPlane*, int>> CountedPlanes;

  // Holds one counted reference to node for its life; copies the list.
  KIVHULMDEDBSPCustomSpatialPartition(KIVDUXBSPTreeNode* node, KIVDUXBSPObjectFactory* factory,
                                      const CountedPlanes& countedPlanes, const KIVMathBox& globalBox);
  KIVHULMDEDBSPCustomSpatialPartition(const KIVHULMDEDBSPCustomSpatialPartition& other);
  KIVHULMDEDBSPCustomSpatialPartition& operator=(const KIVHULMDEDBSPCustomSpatialPartition& other);
  ~KIVHULMDEDBSPCustomSpatialPartition();

  // 0 on success; 1 for a missing node, a node that is not a leaf, a null or
  // non-horizontal counted plane (nothing is cut then), a cell without a node; the
  // code of a failing slice partition.
  KIVDUXErrorTypes Subdivide(double ratio);

  // The low half (lower) and the high half (upper) of the box along the axis of the
  // plane's largest coefficient in absolute value, cut at the plane's position.
  static void SplitABoxByAPlane(const KIVMathBox& box, const KIVDUXBSPPlane* plane, KIVMathBox& upper,
                                KIVMathBox& lower);

  // The cutting planes, in cutting order.
  std::vector<KIVDUXBSPPlane*> ChoosePlanes() const { return ChoosePlanes(m_CountedPlanes); }
  std::vector<KIVDUXBSPPlane*> ChoosePlanes(const CountedPlanes& counted) const;
  // How many planes may cut at most (7).
  static int GetMaxNbCuttingPlanes();
  // Height of a horizontal plane: -d / c.
  static double GetHeight(const KIVDUXBSPPlane* plane);

private:
  KIVDUXBSPTreeNode* m_Node = nullptr;
  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  CountedPlanes m_CountedPlanes;
  KIVMathBox m_GlobalBox;
  double m_Extents[3] = {0.0, 0.0, 0.0};
};
KIVDUX_EXPORTED_END
