#pragma once
#include "KIVIPolyMesh.h"
#include <array>
#include <vector>

// Small host meshes and independent mesh measures for the mesh-exchange tests.
namespace KIVDUXTestMeshShapes {
// A new host mesh (one reference for the caller) with these vertices and triangles;
// null when the mesh refuses one of them.
KIVIPolyMesh* MakeMesh(const std::vector<KIVMathPoint>& points, const std::vector<std::array<int, 3>>& triangles);
// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), outward.
KIVIPolyMesh* MakeTetrahedron();
// The number of triangles on every undirected edge, and whether each is exactly 2.
bool IsEdgeManifold(const KIVIPolyMesh* mesh);
// Sum of the triangle areas.
double Area(const KIVIPolyMesh* mesh);
}  // namespace KIVDUXTestMeshShapes
