/*
 * Builds host meshes from plain point and index lists, and measures meshes by walking their
 * triangles one at a time.
 */
#include "KIVDUXTestMeshShapes.h"

#include "KIVDUXTestHostMeshes.h"
#include "KIVPolyMeshImpl.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVDUXBSPRefCounted.h"
#include <algorithm>
#include <map>
#include <utility>

KIVIPolyMesh* KIVDUXTestMeshShapes::MakeMesh(const std::vector<KIVMathPoint>& points,
                                             const std::vector<std::array<int, 3>>& triangles) {
  // The scoped reference releases the half-built mesh on each early return; Detach gives that one
  // reference to the caller on success.
  KIVDUXScopedRef<KIVIPolyMesh> mesh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  // Maps a position in the points list to the index the mesh assigned, as the two need not agree.
  std::vector<int> index(points.size(), -1);
  for (size_t k = 0; k < points.size(); ++k)
    if (mesh->AddVertex(points[k], index[k]) < 0) return nullptr;
  for (const auto& t : triangles) {
    int triangle = -1;
    if (mesh->AddTriangle(index[size_t(t[0])], index[size_t(t[1])], index[size_t(t[2])], triangle) < 0) return nullptr;
  }
  return mesh.Detach();
}

KIVIPolyMesh* KIVDUXTestMeshShapes::MakeTetrahedron() {
  return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

bool KIVDUXTestMeshShapes::IsEdgeManifold(const KIVIPolyMesh* mesh) {
  std::map<std::pair<int, int>, int> uses;
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0) return false;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> it = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  for (it->Begin(); !it->IsAtEnd(); it->Next()) {
    int v[3];
    if (mesh->GetTriangle(it->GetCurrentIndex(), v) < 0) return false;
    // The sorted pair makes 1-2 and 2-1 one key, so winding plays no part in the result.
    for (int k = 0; k < 3; ++k) ++uses[std::minmax(v[k], v[(k + 1) % 3])];
  }
  // A border edge has count 1 and fails; a mesh without triangles has no entries and gives true.
  return std::all_of(uses.begin(), uses.end(), [](const auto& entry) { return entry.second == 2; });
}

double KIVDUXTestMeshShapes::Area(const KIVIPolyMesh* mesh) {
  double area = 0.0;
  // For the unit tetrahedron: three right triangles of 0.5 plus sqrt(3)/2, about 2.366.
  for (const auto& t : KIVDUXTestHostMeshes::Triangles(mesh)) area += (t[1] - t[0]).Cross(t[2] - t[0]).Norm() / 2;
  return area;
}
