#include "KIVDUXMeshUtilities.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include <array>
#include <set>
#include <vector>

namespace {
// Corner code of a point: bit i set for the high side of axis i, -1 when the point is
// not exactly a corner of the box.
int CornerCode(const KIVMathPoint& p, const KIVMathBox& box) {
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] == box.high[i]) code |= 1 << i;
    else if (p[i] != box.low[i]) return -1;
  }
  return code;
}
}  // namespace

bool KIVDUXMeshUtilities::IsMeshAnAlignedBox(const KIVIPolyMesh* mesh) {
  if (!mesh || mesh->GetNbVertices() != 8 || mesh->GetNbTriangles() != 12) return false;
  KIVMathBox box;
  if (mesh->GetMeshBox(box) < 0) return false;
  for (int i = 0; i < 3; ++i)
    if (!(box.low[i] < box.high[i])) return false;

  std::array<int, 8> vertexOfCorner;
  vertexOfCorner.fill(-1);
  std::vector<int> cornerOfVertex(static_cast<size_t>(mesh->GetVertexIndexLimit()), -1);
  for (int v = 0; v < mesh->GetVertexIndexLimit(); ++v) {
    if (!mesh->IsVertexLive(v)) continue;
    KIVMathPoint p;
    if (mesh->GetVertexPosition(v, p) < 0) return false;
    const int code = CornerCode(p, box);
    if (code < 0 || vertexOfCorner[static_cast<size_t>(code)] >= 0) return false;
    vertexOfCorner[static_cast<size_t>(code)] = v;
    cornerOfVertex[static_cast<size_t>(v)] = code;
  }

  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0 || !raw) return false;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  // Per face (axis, side): the corner triples of its triangles.
  std::array<std::vector<std::array<int, 3>>, 6> faces;
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    int v[3];
    if (mesh->GetTriangle(iterator->GetCurrentIndex(), v) < 0) return false;
    std::array<int, 3> c;
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 0 || v[k] >= static_cast<int>(cornerOfVertex.size())) return false;
      c[static_cast<size_t>(k)] = cornerOfVertex[static_cast<size_t>(v[k])];
      if (c[static_cast<size_t>(k)] < 0) return false;
    }
    // The face: an axis whose bit is the same at the three corners.
    int face = -1;
    for (int axis = 0; axis < 3 && face < 0; ++axis) {
      const int bit = (c[0] >> axis) & 1;
      if (((c[1] >> axis) & 1) == bit && ((c[2] >> axis) & 1) == bit) face = 2 * axis + bit;
    }
    if (face < 0) return false;
    // Outward: the triangle's normal points to the face's side.
    KIVMathPoint p[3];
    for (int k = 0; k < 3; ++k) mesh->GetVertexPosition(v[k], p[k]);
    const KIVMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    const double outward = (face & 1) ? n[face / 2] : -n[face / 2];
    if (!(outward > 0.0)) return false;
    faces[static_cast<size_t>(face)].push_back(c);
  }
  for (int face = 0; face < 6; ++face) {
    const auto& triangles = faces[static_cast<size_t>(face)];
    if (triangles.size() != 2) return false;
    std::set<int> a(triangles[0].begin(), triangles[0].end()), b(triangles[1].begin(), triangles[1].end());
    std::vector<int> shared;
    for (int x : a)
      if (b.count(x)) shared.push_back(x);
    std::set<int> all = a;
    all.insert(b.begin(), b.end());
    // Two triangles cover the square only when they share a diagonal: two opposite
    // corners, whose codes differ in both in-face bits.
    if (a.size() != 3 || b.size() != 3 || all.size() != 4 || shared.size() != 2) return false;
    const int differing = shared[0] ^ shared[1];
    if (differing != (7 & ~(1 << (face / 2)))) return false;
  }
  return true;
}
