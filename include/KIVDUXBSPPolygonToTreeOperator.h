#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"

// Turns a convex polygon into a chain whose single IN cell is the prism bounded by the
// polygon's edge planes (optionally limited by its supporting plane): a point is IN
// exactly when it lies on the polygon's side of every edge plane.
class KIVDUXBSPPolygonToTreeOperator {
public:
  // Holds a counted reference to the polygon. `side` is the side of the supporting plane
  // that the cell keeps when m_UseSupportingPlane is set (above 0: behind it).
  KIVDUXBSPPolygonToTreeOperator(KIVDUXBSPPolygon& polygon, int side);
  virtual ~KIVDUXBSPPolygonToTreeOperator();
  KIVDUXBSPPolygonToTreeOperator(const KIVDUXBSPPolygonToTreeOperator&) = delete;
  KIVDUXBSPPolygonToTreeOperator& operator=(const KIVDUXBSPPolygonToTreeOperator&) = delete;

  // Grows the chain at `node` of `tree`; only when both are given.
  void SetRootNode(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* node);
  KIVDUXErrorTypes Run();
  // The tree with one added reference, which the caller releases; null before Run.
  KIVDUXBSPTree* GetTree();

  bool m_UseSupportingPlane = false;

private:
  KIVDUXErrorTypes CheckPolygon();

  KIVDUXBSPPolygon* m_Polygon = nullptr;
  int m_Side = 0;
  KIVDUXBSPTree* m_Tree = nullptr;
  KIVDUXBSPTreeNode* m_StartNode = nullptr;
};
KIVDUX_EXPORTED_END
