#pragma once
#include "KIVDUXBSPConvexity.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"

#include <vector>

class KIVDUXBSPPolygon;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;

// Decides whether a child region that no part of the operand reaches lies inside or
// outside the operand, by points of a polygon on the border of that region (in the
// mother's plane): the first display polygon of the mother, else its sub-hyperplane. A
// point on the operand's boundary decides nothing, so the vertices are tried in order,
// then points strictly inside the polygon, then the other probe polygons the same way.
// The result is 1 (IN) or 2 (OUT); it stays 0 on every failure.
class KIVDUXBSPBooleanUtilities {
public:
  // IN when the region lies inside one of the pieces, OUT when outside all of them (and
  // for no piece). A piece's own tree is used only when it is the single piece.
  static KIVDUXErrorTypes ClassifyRegionByPointClassificationWithMultipleBReps(
      const std::vector<KIVDUXBSPPieceOfOperand>& pieces, KIVDUXBSPTreeNode* mother,
      KIVDUXBSPTreeNode::MatterSide& result);
  // Convex pieces (and pieces of at most one polygon) by their face planes, any other by
  // its tree, which is built when none is given.
  static KIVDUXErrorTypes ClassifyRegionByPointClassificationWithOnlyOneBRep(KIVDUXBSPPolyhedron* polyhedron,
                                                                             KIVDUXBSPConvexity convexity,
                                                                             KIVDUXBSPTreeNode* mother,
                                                                             KIVDUXBSPTreeNode::MatterSide& result,
                                                                             KIVDUXBSPTree* tree);
  static KIVDUXErrorTypes ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex(
      KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTreeNode* mother, KIVDUXBSPTreeNode::MatterSide& result,
      KIVDUXBSPTree* tree);
  static KIVDUXErrorTypes ClassifyRegionByPointClassificationWhenSecondOperandISConvex(
      KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTreeNode* mother, KIVDUXBSPTreeNode::MatterSide& result);

  // The same with the probe polygons given (polygons on the border of the region, in
  // the order they are tried).
  static KIVDUXErrorTypes ClassifyRegionByPointClassificationWithMultipleBReps(
      const std::vector<KIVDUXBSPPieceOfOperand>& pieces, const std::vector<KIVDUXBSPPolygon*>& probes,
      KIVDUXBSPTreeNode::MatterSide& result);

  // Every polygon that may probe the regions of mother's children, in the order they
  // are tried: the display polygons, then the sub-hyperplane.
  static std::vector<KIVDUXBSPPolygon*> GetProbePolygons(const KIVDUXBSPTreeNode* mother);
  // The polygon whose vertices probe the regions of mother's children: the first display
  // polygon when the display polyhedron has one, else the sub-hyperplane; null when
  // there is neither.
  static KIVDUXBSPPolygon* GetProbePolygon(const KIVDUXBSPTreeNode* mother);
};
