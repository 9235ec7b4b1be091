#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include "KIVMathPoint.h"
#include <array>
#include <vector>

class KIVDUXBSPPoint;

namespace KIVDUXMeshUtilities {
// True when the mesh is exactly its own axis-aligned box: 8 live vertices at the 8
// corners, 12 triangles, two per face splitting it along a diagonal, all facing outward.
bool IsMeshAnAlignedBox(const KIVIPolyMesh* mesh);

// The exact coordinates of the point, each truncated to a double: a function of the
// point's place alone, so two objects of one point give the same coordinates whatever
// planes they meet on. Not finite for an invalid point.
KIVMathPoint RoundExactPoint(const KIVDUXBSPPoint& point);

// A triangle mesh whose vertices are unique by their coordinates as written.
struct WeldedMesh {
  std::vector<KIVMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
};

// Turns oriented polygons (loops of indices into points) into triangles that every mesh
// reader takes as they are meant:
// - the coordinates are rounded to single precision first when asked (the precision of
//   the file written), and points closer than a few units of that precision (2^-40, or
//   2^-21 in single precision, of the largest coordinate magnitude, at least 1) become one
//   vertex at the first one's place, closeness followed from point to point (a cluster
//   wider than that is one vertex whatever the order of its points); so do points with
//   the same coordinates. Vertices are numbered in order of first use; unused points are
//   left out;
// - each loop is triangulated without a triangle of zero area: the fan from its first
//   point when every fan triangle turns the loop's way, else ear clipping on the exact
//   coordinates (a loop with collinear points, the points a neighbour's vertices put on
//   its edges), turned by the exact sign of its area; a loop that the weld makes pass
//   through one vertex twice is triangulated as the two loops that meet there;
// - a triangle left flat by the rounding is removed by splitting its neighbour across the
//   longest edge at the middle vertex, and triangles whose vertices merged are dropped:
//   a surface closed and oriented before the merge stays so (every edge in two triangles,
//   once each way). A flat triangle along an open border is dropped (the border then runs
//   through its middle vertex). Flat triangles the splits leave (several on one line),
//   and in double precision slivers thinner than the tolerance whose vertices stand well
//   apart (a polygon thinner than the tolerance, welded onto a line), are dropped
//   together, every edge between two of their vertices cut at their vertices on it or
//   within the tolerance of it. Two triangles on the same vertices turned opposite ways
//   (a fin of no thickness) are dropped. When a flat triangle is left all the same (a
//   surface that was not closed and oriented), the result is empty and the code E_FAIL:
//   a flat triangle is never given.
// Deterministic: the result depends on the input's order and values only.
HRESULT WeldAndTriangulate(const std::vector<KIVMathPoint>& points, const std::vector<std::vector<int>>& polygons,
                           bool singlePrecision, WeldedMesh& result);

// The triangles (indices into the loop) of one loop of points, as WeldAndTriangulate makes
// them but without welding: the fan from the first point when it has no zero-area
// triangle, else ear clipping on the exact coordinates; a loop with no area left gets the
// fan of what remains.
void TriangulateLoop(const std::vector<KIVMathPoint>& loop, std::vector<std::array<int, 3>>& triangles);

// The live vertices of the mesh (renumbered from 0 in index order) and its live triangles
// as loops of three; a negative code when the mesh cannot be read whole.
HRESULT ReadTriangles(const KIVIPolyMesh& mesh, std::vector<KIVMathPoint>& points,
                      std::vector<std::vector<int>>& triangles);

// Adds the welded mesh to target, each vertex with its first triangle. A refused addition
// takes back every triangle added, and the vertices with them, and gives its code: target
// is then as it was (but for a vertex added for the refused triangle itself, which a mesh
// that refuses a valid addition may keep).
HRESULT AppendWeldedMesh(const WeldedMesh& mesh, KIVIPolyMesh& target);
}  // namespace KIVDUXMeshUtilities
KIVDUX_EXPORTED_END
