#pragma once
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathBox.h"

#include <vector>

// Operand fixtures. Every object returned has count 0: the caller is its one holder.

// The rectangle [u0, u1] x [w0, w1] in the plane x_axis = value, where (u, w) are the
// axes (axis + 1) % 3 and (axis + 2) % 3; its supporting plane faces +axis when
// outward is positive, -axis otherwise, and the loop turns counter-clockwise about it.
// With outward positive the vertices are (u0, w0), (u1, w0), (u1, w1), (u0, w1).
// The points are computed.
KIVDUXBSPPolygon* KIVDUXTestOperandAxisRectangle(KIVDUXBSPObjectFactory* factory, int axis, double value, int outward,
                                                 double u0, double u1, double w0, double w1);

// The six outward faces of an axis-aligned box.
KIVDUXBSPPolyhedron* KIVDUXTestOperandBox(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box);

// The L-shaped prism [0,2]x[0,1]x[0,1] + [0,1]x[1,2]x[0,1], as ten outward rectangles.
KIVDUXBSPPolyhedron* KIVDUXTestOperandLShape(KIVDUXBSPObjectFactory* factory);
// The same solid as a BSP tree built by hand (its own cut planes, not the faces' order).
KIVDUXBSPTree* KIVDUXTestOperandLShapeTree(KIVDUXBSPObjectFactory* factory);
// Analytic position of a point against the L-shape: 1 inside, 0 on it, 0xFF outside.
KIVDUXExtendedBool KIVDUXTestOperandLShapeSide(const KIVMathPoint& p);
// The same against a box.
KIVDUXExtendedBool KIVDUXTestOperandBoxSide(const KIVMathBox& box, const KIVMathPoint& p);

// An inner node on the probe polygon's plane with two open leaves, the probe polygon as
// sub-hyperplane and display as display polyhedron (either may be null).
KIVDUXBSPTreeNode* KIVDUXTestOperandMother(KIVDUXBSPPolygon* subHyperplane, KIVDUXBSPPolyhedron* display);

// One leaf of an axis-aligned partition with the cell its path cuts out of the start box.
struct KIVDUXTestOperandCell {
  const KIVDUXBSPTreeNode* leaf = nullptr;
  KIVMathBox box;
};
// The cells of the leaves below root, found from the planes alone: each inner node's
// plane must have exactly one non-zero normal coefficient (else ok becomes false).
std::vector<KIVDUXTestOperandCell> KIVDUXTestOperandLeafCells(const KIVDUXBSPTreeNode* root, const KIVMathBox& box,
                                                             bool& ok);
