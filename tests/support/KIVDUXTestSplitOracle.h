#pragma once
// Independent truth for split tests: exact rational coordinates of three-plane points
// (GMP, sharing nothing with the primitives' predicates), exact volumes by the
// divergence theorem over fan triangles, and closed-mesh checks on point objects.
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include <gmpxx.h>
#include <string>

struct KIVDUXTestSplitExactPoint {
  mpq_class x, y, z;
  bool valid = false;
};

// "p/q" text of a rational (the build links the C library only, not its stream operators).
inline std::string KIVDUXTestSplitText(const mpq_class& q) { return q.get_str(); }

// The meet of the point's three planes, solved exactly.
KIVDUXTestSplitExactPoint KIVDUXTestSplitSolvePoint(const KIVDUXBSPPoint* point);
// Sign (-1, 0, 1) of the plane's equation at the point.
int KIVDUXTestSplitSign(const KIVDUXBSPPlane* plane, const KIVDUXTestSplitExactPoint& point);
int KIVDUXTestSplitSign(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point);
// Whether two point objects are the same point of space.
bool KIVDUXTestSplitSamePosition(const KIVDUXBSPPoint* p, const KIVDUXBSPPoint* q);

// Signed volume, the loops turning counter-clockwise about their supports and the
// orientations giving the outside (+1: in front of the support).
mpq_class KIVDUXTestSplitVolume(const KIVDUXBSPPolyhedron& polyhedron);
// Empty when every polygon is a sound loop (every vertex set, on its support and on its
// two edge planes) and every edge, as a pair of point objects, is used by exactly two
// polygons in opposite directions once the orientations are taken into account.
std::string KIVDUXTestSplitCheckClosed(const KIVDUXBSPPolyhedron& polyhedron);
// Empty when every polygon's vertices are set and lie on its support and edge planes.
std::string KIVDUXTestSplitCheckPolygon(const KIVDUXBSPPolygon& polygon);
// Empty when no vertex lies strictly on the wrong side of the plane (side 1 or -1).
std::string KIVDUXTestSplitCheckSide(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPlane* plane, int side);
// Empty when the two polyhedra list the same polygons in the same order: same support and
// edge planes (as objects), orientations, and vertices at the same positions.
std::string KIVDUXTestSplitCompare(const KIVDUXBSPPolyhedron* a, const KIVDUXBSPPolyhedron* b);
