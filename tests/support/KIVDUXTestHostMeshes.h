#pragma once
#include "KIVIPolyMesh.h"
#include <array>
#include <string>
#include <vector>

// Meshes and mesh checks for the host tests, built from first principles.
namespace KIVDUXTestHostMeshes {
// The 12-triangle mesh of an axis-aligned box, outward. The caller owns the reference.
KIVIPolyMesh* MakeBox(const KIVMathPoint& low, const KIVMathPoint& high);
// The boundary of a union of unit cubes: cell (i, j, k) of an nx x ny x nz grid is
// matter when filled(i, j, k); every exposed cube face gives two outward triangles, and
// grid points are shared, so the mesh is closed and flat faces are finely tiled.
template <class Filled> KIVIPolyMesh* MakeVoxelSurface(int nx, int ny, int nz, Filled filled);
KIVIPolyMesh* MakeVoxelSurface(int nx, int ny, int nz, const std::vector<char>& cells);
// Every undirected edge used by exactly two triangles, once in each direction.
bool IsClosedAndOriented(const KIVIPolyMesh* mesh);
// Signed volume by the divergence theorem.
double Volume(const KIVIPolyMesh* mesh);
// The live triangles as point triples.
std::vector<std::array<KIVMathPoint, 3>> Triangles(const KIVIPolyMesh* mesh);
// Distance from a point to a triangle.
double DistanceToTriangle(const KIVMathPoint& p, const std::array<KIVMathPoint, 3>& t);
// A fresh folder under the system's temporary one, removed with what it holds when the
// process ends.
std::string MakeTemporaryFolder();
void WriteFile(const std::string& path, const std::string& content);
// The file at this repository path, found from the working folder or one of its parents.
std::string FindSourceFile(const std::string& relativePath);
}  // namespace KIVDUXTestHostMeshes

template <class Filled>
KIVIPolyMesh* KIVDUXTestHostMeshes::MakeVoxelSurface(int nx, int ny, int nz, Filled filled) {
  std::vector<char> cells(static_cast<size_t>(nx * ny * nz), 0);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) cells[static_cast<size_t>((k * ny + j) * nx + i)] = filled(i, j, k) ? 1 : 0;
  return MakeVoxelSurface(nx, ny, nz, cells);
}
