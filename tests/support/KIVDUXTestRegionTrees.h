#pragma once
// Trees grown node by node inside an axis-aligned box, and exact measures of the cells and
// polygons they produce. Volumes and areas are computed with rationals from the vertex
// approximations, which are exact for the axis-aligned planes with integer or dyadic
// offsets that these fixtures use.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVMathBox.h"

#include <gmpxx.h>
#include <memory>
#include <ostream>
#include <vector>

// GoogleTest prints rationals through this (the build links GMP's C library only).
inline void PrintTo(const mpq_class& q, std::ostream* os) { *os << q.get_str(); }

typedef KIVDUXBSPTreeNode::MatterSide KIVDUXTestRegionSide;

struct KIVDUXTestRegionFactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* factory) const { delete factory; }
};
typedef std::unique_ptr<KIVDUXBSPObjectFactory, KIVDUXTestRegionFactoryDeleter> KIVDUXTestRegionFactory;
KIVDUXTestRegionFactory KIVDUXTestRegionMakeFactory();

// a x + b y + c z + d = 0 from the factory; one reference for the caller.
KIVDUXBSPPlane* KIVDUXTestRegionPlane(KIVDUXBSPObjectFactory* factory, double a, double b, double c, double d);

// A tree (held by the caller) whose root is the chain of the box's outward face planes:
// each chain node has an OUT leaf in front and continues behind; the chain ends in a leaf
// of side endSide, returned in end. Only the root knows its region (the box).
KIVDUXBSPTree* KIVDUXTestRegionBoxTree(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                       KIVDUXTestRegionSide endSide, KIVDUXBSPTreeNode** end);

// Turns the leaf into an inner node on plane (a reference is taken) with two new leaves.
void KIVDUXTestRegionGrow(KIVDUXBSPTreeNode* leaf, KIVDUXBSPPlane* plane, KIVDUXTestRegionSide left,
                          KIVDUXTestRegionSide right);
// Grows, below the leaf, the chain of the box's outward face planes ending in an IN leaf.
void KIVDUXTestRegionGrowBox(KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode* leaf, const KIVMathBox& box);

// The leaves below start in pre-order (a node, its right subtree, then its left one).
std::vector<KIVDUXBSPTreeNode*> KIVDUXTestRegionLeaves(KIVDUXBSPTreeNode* start);

// Exact volume enclosed by the faces, with their orientations (outward +1: positive).
mpq_class KIVDUXTestRegionVolume(const KIVDUXBSPPolyhedron& polyhedron);
// Exact unsigned area of a polygon lying in an axis-aligned plane.
mpq_class KIVDUXTestRegionArea(KIVDUXBSPPolygon& polygon);
// The rectangle {axis = value} x [lo0, hi0] x [lo1, hi1] over the two other axes in
// increasing order, on the plane of outward normal +axis (sign 1) or -axis (sign -1).
// One reference for the caller.
KIVDUXBSPPolygon* KIVDUXTestRegionRectangle(KIVDUXBSPObjectFactory* factory, int axis, int sign, double value,
                                            double lo0, double hi0, double lo1, double hi1);
// A polyhedron holding the given polygons with the given orientations; one reference for
// the caller.
KIVDUXBSPPolyhedron* KIVDUXTestRegionPolyhedron(const std::vector<KIVDUXBSPPolygon*>& polygons,
                                                const std::vector<KIVDUXOrientation>& orientations);

// Every display polygon of the tree's inner nodes: checks that it points outwards (just
// outside along its outward normal the tree answers outside, just inside inside) and
// returns the sum of the exact areas. bad counts the polygons that point the wrong way.
mpq_class KIVDUXTestRegionDisplayArea(const KIVDUXBSPTree& tree, int& nbPolygons, int& bad);
