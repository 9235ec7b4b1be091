#include "KIVDUXPointBasedPolyhedronExporterIntoMesh.h"

#include "KIVFatalError.h"
#include "KIVIPolyMesh.h"

void KIVDUXPointBasedPolyhedronExporterIntoMesh::Run(
    const std::vector<KIVMathPoint>& points, const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) {
  if (!m_Mesh) KIVFatalError("AssertionFailed:m_Mesh != NULL");
  std::vector<int> vertexOfPoint(points.size(), -1);
  for (size_t k = 0; k < points.size(); ++k)
    if (m_Mesh->AddVertex(points[k], vertexOfPoint[k]) != S_OK) KIVFatalError("AssertionFailed:hr == S_OK");

  for (const KIVDUXPointBasedPolyhedron::PolygonIndices_t& polygon : polygons) {
    const std::vector<uint64_t>& indices = polygon.indices;
    if (indices.size() < 3) continue;
    // Compared at full width: an index cut to 32 bits first would name another vertex.
    for (uint64_t index : indices)
      if (index >= static_cast<uint64_t>(points.size())) KIVFatalError("AssertionFailed:iIndex < iPoints.size()");
    const int first = vertexOfPoint[static_cast<size_t>(indices[0])];
    for (size_t i = 1; i + 1 < indices.size(); ++i) {
      const int second = vertexOfPoint[static_cast<size_t>(indices[i])];
      const int third = vertexOfPoint[static_cast<size_t>(indices[i + 1])];
      // A mesh that merged two points into one vertex makes some fan triangles flat.
      if (first == second || second == third || first == third) continue;
      int triangle = -1;
      if (m_Mesh->AddTriangle(first, second, third, triangle) != S_OK) KIVFatalError("AssertionFailed:hr == S_OK");
    }
  }
}
