#pragma once
// Polyhedra and polygons with known properties for the checker, one-ring, intersection and
// volume tests. Every builder returns one reference for the caller (wrap it in
// KIVDUXScopedRef::Adopt), or null when the requested shape cannot be built.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVMathVector.h"
#include <array>
#include <vector>

// One face of a hand-made polyhedron: its supporting plane, its orientation in the polyhedron
// and its loop; vertex k lies on edges k and k + 1 (indices into the builder's tables).
struct KIVDUXTestCheckFace {
  int support;
  KIVDUXOrientation orientation;
  std::vector<int> edges;
  std::vector<int> vertices;
};

// Builds the faces from shared planes and shared vertices, each vertex the meet of the three
// planes given for it. Edge orientations are left to the polygon to resolve.
KIVDUXBSPPolyhedron* KIVDUXTestCheckBuildPolyhedron(const std::vector<KIVDUXBSPPlane*>& planes,
                                                    const std::vector<std::array<int, 3>>& vertices,
                                                    const std::vector<KIVDUXTestCheckFace>& faces);

// The bounded convex cell { x : every plane i has x on its inner side }, the inner side being
// behind plane i when orientations[i] is +1 and in front of it when -1. Faces are the planes
// that bound the cell in a polygon, with orientations[i] as their orientation, their edges
// the neighbouring faces' planes (counter-clockwise about the supporting plane's normal), and
// they share their vertex objects. Found with exact predicates only. Null for an empty or
// flat cell, or one with a plane touching it along an edge only.
KIVDUXBSPPolyhedron* KIVDUXTestCheckConvexCell(const std::vector<KIVDUXBSPPlane*>& planes,
                                               const std::vector<KIVDUXOrientation>& orientations);

// The six planes of the box [low, high], written with outward normals (orientation +1 for all).
std::vector<KIVDUXBSPPlane*> KIVDUXTestCheckBoxPlanes(const KIVMathPoint& low, const KIVMathPoint& high);

// A polygon on plane support (taken as given) whose corners, counter-clockwise about the
// support's normal, are the given points; each edge plane contains its side and the normal.
// The points are built by UpdatePoints unless withPoints is false.
KIVDUXBSPPolygon* KIVDUXTestCheckPolygonFromCorners(const double support[4], const std::vector<KIVMathPoint>& corners,
                                                    bool withPoints = true);

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) as a convex cell.
KIVDUXBSPPolyhedron* KIVDUXTestCheckTetrahedron();
// The unit cube of the box constructor without its last face.
KIVDUXBSPPolyhedron* KIVDUXTestCheckOpenBox();
// The unit cube of the box constructor with the orientation of its first face reversed.
KIVDUXBSPPolyhedron* KIVDUXTestCheckFlippedFace();
// Two tetrahedra touching at the origin only, each with its own vertex object there.
KIVDUXBSPPolyhedron* KIVDUXTestCheckTwoTetrahedraSharingVertex();
// The L-shaped prism: [0,1]x[0,1]x[0,2] united with [1,2]x[0,1]x[0,1] (volume 3), its
// non-convex front and back faces each cut into two convex quadrilaterals along the
// diagonal plane x = z. Planes come from the factory.
KIVDUXBSPPolyhedron* KIVDUXTestCheckLShape(KIVDUXBSPObjectFactory* factory);

// Releases every plane of a list (the callers' own references).
void KIVDUXTestCheckReleasePlanes(std::vector<KIVDUXBSPPlane*>& planes);
