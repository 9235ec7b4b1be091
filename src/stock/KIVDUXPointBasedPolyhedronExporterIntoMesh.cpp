#include "KIVDUXPointBasedPolyhedronExporterIntoMesh.h"

#include "KIVDUXTrace.h"
#include "KIVFatalError.h"
#include "KIVIPolyMesh.h"

namespace {
const char* const kRunName = "KIVDUXPointBasedPolyhedronExporterIntoMesh::Run";
}  // namespace

KIVDUXErrorTypes KIVDUXPointBasedPolyhedronExporterIntoMesh::Run(
    const std::vector<KIVMathPoint>& points, const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) {
  if (!m_Mesh) KIVFatalError("AssertionFailed:m_Mesh != NULL");
  // Every index is checked before the mesh is touched, at full width: an index cut to 32
  // bits first would name another vertex.
  for (const KIVDUXPointBasedPolyhedron::PolygonIndices_t& polygon : polygons)
    for (uint64_t index : polygon.indices)
      if (index >= static_cast<uint64_t>(points.size()))
        return KIVDUXLogError(KIVDUXBadIndexRange, "a polygon names a point that does not exist", kRunName,
                              KIVDUX_SOURCE, __LINE__);

  // A point becomes a vertex with its first triangle, so that a refused addition can be
  // taken back whole: the triangles added so far go, and the vertices with them.
  std::vector<int> vertexOfPoint(points.size(), -1);
  std::vector<int> added;
  auto refuse = [&](HRESULT hr) {
    for (size_t k = added.size(); k-- > 0;) m_Mesh->RemoveTriangle(added[k], true);
    return KIVDUXLogError(KIVDUXHostFailure, "the mesh refused an addition (" + std::to_string(hr) + ")", kRunName,
                          KIVDUX_SOURCE, __LINE__);
  };
  auto vertex = [&](uint64_t index, int& v) {
    int& slot = vertexOfPoint[static_cast<size_t>(index)];
    HRESULT hr = S_OK;
    if (slot < 0) hr = m_Mesh->AddVertex(points[static_cast<size_t>(index)], slot);
    v = slot;
    return hr;
  };
  for (const KIVDUXPointBasedPolyhedron::PolygonIndices_t& polygon : polygons) {
    const std::vector<uint64_t>& indices = polygon.indices;
    if (indices.size() < 3) continue;
    for (size_t i = 1; i + 1 < indices.size(); ++i) {
      int v[3];
      const uint64_t corners[3] = {indices[0], indices[i], indices[i + 1]};
      for (int k = 0; k < 3; ++k) {
        const HRESULT hr = vertex(corners[k], v[k]);
        if (hr < 0) return refuse(hr);
      }
      // A mesh that merged two points into one vertex makes some fan triangles flat.
      if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
      int triangle = -1;
      const HRESULT hr = m_Mesh->AddTriangle(v[0], v[1], v[2], triangle);
      if (hr < 0) return refuse(hr);
      added.push_back(triangle);
    }
  }
  return KIVDUXNoError;
}
