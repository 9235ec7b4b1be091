/*
 * Appends the live vertices and triangles of one mesh to another, renumbering as it goes. Vertices
 * come first, so that each triangle can be translated through the finished map. An error returns
 * at once and leaves the target partly filled.
 */
#include "KIVPolyMeshCopier.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVIPolyMeshTriangleIterator.h"

HRESULT KIVPolyMeshCopier::Copy(const KIVIPolyMesh* source, KIVIPolyMesh* target, std::vector<int>* vertexMap) {
  if (!source || !target) return E_POINTER;
  // Copying a mesh onto itself would change it while it is being read.
  if (source == target) return E_INVALIDARG;
  const int vertexLimit = source->GetVertexIndexLimit();
  std::vector<int> map(static_cast<size_t>(vertexLimit), -1);
  for (int v = 0; v < vertexLimit; ++v) {
    if (!source->IsVertexLive(v)) continue;
    KIVMathPoint p;
    HRESULT hr = source->GetVertexPosition(v, p);
    if (hr < 0) return hr;
    hr = target->AddVertex(p, map[static_cast<size_t>(v)]);
    if (hr < 0) return hr;
  }
  KIVIPolyMeshTriangleIterator* rawIterator = nullptr;
  HRESULT hr = source->GetTriangleIterator(rawIterator);
  // Adopted before hr is tested, so an iterator handed out along with an error is still released.
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(rawIterator);
  if (hr < 0) return hr;
  if (!iterator) return E_FAIL;
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    int v[3];
    hr = source->GetTriangle(iterator->GetCurrentIndex(), v);
    if (hr < 0) return hr;
    int mapped[3];
    for (int k = 0; k < 3; ++k) {
      // Refuses a corner that is out of range or names a dead vertex, whose map entry is still -1.
      if (v[k] < 0 || v[k] >= vertexLimit || map[static_cast<size_t>(v[k])] < 0) return E_BOUNDS;
      mapped[k] = map[static_cast<size_t>(v[k])];
    }
    int triangle = -1;
    hr = target->AddTriangle(mapped[0], mapped[1], mapped[2], triangle);
    if (hr < 0) return hr;
  }
  // The caller's map is replaced only on success.
  if (vertexMap) *vertexMap = std::move(map);
  return S_OK;
}
