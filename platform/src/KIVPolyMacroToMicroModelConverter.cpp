/*
 * Copies the live vertices and triangles of a body into a mesh and records the body's feature
 * edges as bars. Vertices go first, because triangles and bars are both written in the indices
 * AddVertex returned. A failure midway leaves what was already added in the target.
 */
#include "KIVPolyMacroToMicroModelConverter.h"
#include "KIVDUXHostResults.h"
#include "KIVPolyBodyMesh.h"
#include <vector>

HRESULT KIVPolyMacroToMicroModelConverter::Convert(const KIVPolyBody* body, KIVIPolyMesh* mesh, KIVPolyBars& bars) {
  bars.Clear();
  if (!body || !mesh) return E_POINTER;
  const KIVPolyBodyTriMesh& tri = body->GetImpl().mesh;
  // Sized by all vertex slots, deleted ones included, since idx() counts those too; deleted ones
  // keep -1.
  std::vector<int> indexOf(tri.n_vertices(), -1);
  for (auto v : tri.vertices()) {
    if (tri.status(v).deleted()) continue;
    const auto& p = tri.point(v);
    HRESULT hr = mesh->AddVertex(KIVMathPoint(p[0], p[1], p[2]), indexOf[static_cast<size_t>(v.idx())]);
    if (hr < 0) return hr;
  }
  for (auto f : tri.faces()) {
    if (tri.status(f).deleted()) continue;
    int v[3], k = 0;
    for (auto fv : tri.fv_range(f)) {
      // Guards v[3] against a face with a fourth corner.
      if (k == 3) return E_FAIL;
      v[k++] = indexOf[static_cast<size_t>(fv.idx())];
    }
    int triangle = -1;
    HRESULT hr = k == 3 ? mesh->AddTriangle(v[0], v[1], v[2], triangle) : E_FAIL;
    if (hr < 0) return hr;
  }
  for (auto e : tri.edges()) {
    if (tri.status(e).deleted() || !tri.status(e).feature()) continue;
    const auto he = tri.halfedge_handle(e, 0);
    bars.Add(indexOf[static_cast<size_t>(tri.from_vertex_handle(he).idx())],
             indexOf[static_cast<size_t>(tri.to_vertex_handle(he).idx())]);
  }
  return S_OK;
}
