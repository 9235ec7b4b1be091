/*
 * Builds a polygon body from a host mesh, keeping the halfedge structure manifold. Triangles are
 * visited one by one, and each vertex is created in the body when a triangle first uses it. Bars
 * are then applied as feature marks on the edges that exist. The body and the vertex map are
 * handed out only at the end, so every failure leaves body null and the caller's map untouched.
 */
#include "KIVPolyMicroToMacroModelConverter.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXTrace.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPolyBodyMesh.h"
#include <vector>

HRESULT KIVPolyMicroToMacroModelConverter::Convert(const KIVIPolyMesh* mesh, const void*, const void*, const void*,
                                                   const KIVPolyBars* bars, const void*, KIVPolyBody*& body,
                                                   std::map<int, int>* vertexMap) {
  body = nullptr;
  if (!mesh) return E_POINTER;
  // Held by a scoped reference so that each early return below drops the partial body.
  KIVDUXScopedRef<KIVPolyBody> result = KIVDUXScopedRef<KIVPolyBody>::Adopt(KIVPolyBody::New());
  if (!result) return E_OUTOFMEMORY;
  KIVPolyBodyTriMesh& tri = result->GetImpl().mesh;

  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0 || !raw) return E_FAIL;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  // Indexed by host vertex; an invalid handle means that no triangle has used that vertex yet.
  std::vector<OpenMesh::VertexHandle> handleOf(static_cast<size_t>(mesh->GetVertexIndexLimit()));
  std::map<int, int> map;
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    const int triangle = iterator->GetCurrentIndex();
    int v[3];
    HRESULT hr = mesh->GetTriangle(triangle, v);
    if (hr < 0) return hr;
    OpenMesh::VertexHandle h[3];
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 0 || v[k] >= static_cast<int>(handleOf.size())) return E_BOUNDS;
      OpenMesh::VertexHandle& slot = handleOf[static_cast<size_t>(v[k])];
      // Shared corners must reuse one handle, or neighbouring triangles would not be joined. If
      // the first triangle is (5,9,2), these become body vertices 0, 1, 2 and the map holds 5 to
      // 0, 9 to 1 and 2 to 2.
      if (!slot.is_valid()) {
        KIVMathPoint p;
        if ((hr = mesh->GetVertexPosition(v[k], p)) < 0) return hr;
        slot = tri.add_vertex(KIVPolyBodyTriMesh::Point(p.x, p.y, p.z));
        map[v[k]] = slot.idx();
      }
      h[k] = slot;
    }
    // The halfedge model refuses a triangle on an edge that already has two, or one
    // that would make a vertex non-manifold: the whole conversion fails rather than
    // losing that piece of surface.
    if (!tri.add_face(h[0], h[1], h[2]).is_valid()) {
      KIVDUXLogError(KIVDUXHostFailure,
                     "triangle " + std::to_string(triangle) + " makes the mesh non-manifold: no body",
                     "KIVPolyMicroToMacroModelConverter::Convert", KIVDUX_SOURCE, __LINE__);
      return E_FAIL;
    }
  }
  if (bars) {
    for (const auto& [a, b] : bars->GetBars()) {
      // A bar that names an unknown or unused vertex, or two vertices not joined by an edge, is
      // skipped without failing the conversion.
      if (a < 0 || b < 0 || a >= static_cast<int>(handleOf.size()) || b >= static_cast<int>(handleOf.size())) continue;
      const OpenMesh::VertexHandle ha = handleOf[static_cast<size_t>(a)], hb = handleOf[static_cast<size_t>(b)];
      if (!ha.is_valid() || !hb.is_valid()) continue;
      const OpenMesh::HalfedgeHandle he = tri.find_halfedge(ha, hb);
      if (!he.is_valid()) continue;
      // The mark sits on the edge, so the order of a and b in the bar does not matter.
      tri.status(tri.edge_handle(he)).set_feature(true);
      tri.status(ha).set_feature(true);
      tri.status(hb).set_feature(true);
    }
  }
  if (vertexMap) *vertexMap = std::move(map);
  body = result.Detach();
  return S_OK;
}
