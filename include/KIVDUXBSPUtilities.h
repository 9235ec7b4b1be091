#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathOBB.h"
#include <vector>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPTree;

// Free functions used across the system, grouped by theme in the
// KIVDUXBSPUtilities*.cpp sources.
namespace KIVDUXBSPUtilities {

// --- Half-space chains (KIVDUXBSPUtilitiesChain.cpp) ---

// Appends one half-space to a chain built downward from `node`: the node takes the plane,
// one child becomes an OUT leaf (behind the plane with continueInFront, in front of it
// otherwise) and `node` moves to the other, open child. The caller's plane reference is
// consumed on every path and `plane` comes back null. A plane whose normal's squared
// length is below the tolerance is dropped and the chain is left as it was; so is a
// plane given without a node.
void AddAPlane(KIVDUXBSPPlane*& plane, KIVDUXBSPTreeNode*& node, bool continueInFront, double tolerance);

// --- Areas, boxes and face lists (KIVDUXBSPUtilities.cpp) ---

// Signed area about the supporting plane's normal: positive when the vertices run
// counter-clockwise about it.
KIVDUXErrorTypes ComputePolygonArea(KIVDUXBSPPolygon& polygon, double& area);
// Sum of the face areas, each multiplied by its orientation when weightByOrientation is
// set. A face whose area cannot be computed adds nothing.
KIVDUXErrorTypes ComputeSeveralPolygonsArea(const KIVDUXBSPPolyhedron& polyhedron, double& area,
                                            bool weightByOrientation);
// `a` grown, in its own frame, until it encloses every corner of `b`.
KIVDUXErrorTypes ComputeUnion(const KIVMathOBB& a, const KIVMathOBB& b, KIVMathOBB& result);
// Appends the source's faces to the target (made when null and needed); `reverse`
// negates the appended orientations.
KIVDUXErrorTypes CopyPolygonsOfPolyhedron(const KIVDUXBSPPolyhedron& source, KIVDUXBSPPolyhedron*& target,
                                          bool reverse);
// Appends the faces of every non-null source, in source order; the target is made only
// when some source has a face.
KIVDUXErrorTypes PutPolygonsInOnePolyhedron(const std::vector<KIVDUXBSPPolyhedron*>& sources,
                                            KIVDUXBSPPolyhedron*& target);

// --- Sub-hyperplanes and display collections (KIVDUXBSPUtilitiesRegions.cpp) ---

// The node's sub-hyperplane, computing the missing regions on the path from the nearest
// stored one (rootRegion at the top) and storing the result in the node; the polygon
// stays the node's (no reference for the caller). 1 for a leaf, and when the node's
// plane misses its cell (no polygon). plane is not used.
KIVDUXErrorTypes ComputeSubHyperPlaneAtNode(KIVDUXBSPPolyhedron& rootRegion, KIVDUXBSPTreeNode* node,
                                            KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* plane,
                                            KIVDUXBSPObjectFactory* factory);
// The same from the root's region; 1 when the root has none.
KIVDUXErrorTypes ComputeSubHyperPlaneAtNode(const KIVDUXBSPTree& tree, KIVDUXBSPTreeNode* node,
                                            KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* plane,
                                            KIVDUXBSPObjectFactory* factory);
// The polygon of plane (the node's own when null) inside the node's cell, cut from the
// nearest stored region above the node (bound at the top) by the ancestors' planes;
// nothing is stored in the tree. One reference for the caller. A plane that misses the
// cell gives no polygon and a non-zero code.
KIVDUXErrorTypes ComputeSubHyperPlaneAtNodeWithoutRegions(KIVDUXBSPPolyhedron& bound, KIVDUXBSPTreeNode* node,
                                                          KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* plane,
                                                          KIVDUXBSPObjectFactory* factory);
// The display polyhedra of the tree's inner nodes (no reference added).
KIVDUXErrorTypes CollectVisuPolyhedrons(KIVDUXBSPTree& tree, std::vector<KIVDUXBSPPolyhedron*>& out);
// Sum of the areas of every display polygon of the tree's inner nodes.
KIVDUXErrorTypes ComputeVisuPolyhedronArea(KIVDUXBSPTree& tree, double& area);

}  // namespace KIVDUXBSPUtilities
KIVDUX_EXPORTED_END
