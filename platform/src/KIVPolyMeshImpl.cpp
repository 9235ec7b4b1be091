/*
 * Stores a triangle mesh in two slot arrays, where an index is a slot position and removal only
 * marks the slot as not live. Each vertex also keeps the sorted list of its live triangles, which
 * AddTriangle extends and RemoveTriangle shortens. The live counters follow the flags and tell
 * when the mesh has become empty and its slots can be dropped. Iterators and neighbourhoods are
 * separate objects that read this storage through the index limits and live checks.
 */
#include "KIVPolyMeshImpl.h"
#include "KIVDUXHostResults.h"
#include "KIVPolyMeshTriangleIteratorImpl.h"
#include "KIVPolyMeshVertexNeighbourhoodImpl.h"
#include <algorithm>
#include <cmath>
#include <new>

KIVDUXLiveObjectCounter KIVPolyMeshImpl::s_LiveObjects("KIVPolyMeshImpl");

KIVPolyMeshImpl* KIVPolyMeshImpl::New(double, int, int) { return new (std::nothrow) KIVPolyMeshImpl(); }

HRESULT KIVPolyMeshImpl::GetMeshBox(KIVMathBox& box) const {
  box.Reset();
  // Live vertices count even when no triangle uses them; a mesh without live vertices gives
  // E_FAIL.
  for (const Vertex& v : m_Vertices)
    if (v.live) box.AddInside(v.position);
  return box.IsSet() ? S_OK : E_FAIL;
}

HRESULT KIVPolyMeshImpl::GetTriangleIterator(KIVIPolyMeshTriangleIterator*& iterator) const {
  iterator = new (std::nothrow) KIVPolyMeshTriangleIteratorImpl(this);
  return iterator ? S_OK : E_OUTOFMEMORY;
}

HRESULT KIVPolyMeshImpl::GetVertexNeighbourhood(KIVIPolyMeshVertexNeighbourhood*& neighbourhood) const {
  neighbourhood = new (std::nothrow) KIVPolyMeshVertexNeighbourhoodImpl(this);
  return neighbourhood ? S_OK : E_OUTOFMEMORY;
}

bool KIVPolyMeshImpl::IsTriangleLive(int triangle) const {
  // The limit is one past the last slot, removed ones included, so an index can be in range and
  // still not live.
  return triangle >= 0 && triangle < GetTriangleIndexLimit() && m_Triangles[static_cast<size_t>(triangle)].live;
}

bool KIVPolyMeshImpl::IsVertexLive(int vertex) const {
  return vertex >= 0 && vertex < GetVertexIndexLimit() && m_Vertices[static_cast<size_t>(vertex)].live;
}

// Points at the mesh's own list, which AddTriangle and RemoveTriangle change: copy it before
// editing the mesh in a loop over it.
const std::vector<int>* KIVPolyMeshImpl::GetVertexTriangles(int vertex) const {
  return IsVertexLive(vertex) ? &m_Vertices[static_cast<size_t>(vertex)].triangles : nullptr;
}

HRESULT KIVPolyMeshImpl::GetTriangle(int triangle, int vertices[3]) const {
  if (!vertices) return E_POINTER;
  if (!IsTriangleLive(triangle)) return E_BOUNDS;
  const Triangle& t = m_Triangles[static_cast<size_t>(triangle)];
  for (int k = 0; k < 3; ++k) vertices[k] = t.v[k];
  return S_OK;
}

HRESULT KIVPolyMeshImpl::GetVertexPosition(int vertex, KIVMathPoint& position) const {
  if (!IsVertexLive(vertex)) return E_BOUNDS;
  position = m_Vertices[static_cast<size_t>(vertex)].position;
  return S_OK;
}

HRESULT KIVPolyMeshImpl::AddVertex(const KIVMathPoint& position, int& vertex) {
  vertex = -1;
  // Refused here, so that no NaN or infinity reaches the box or later geometry.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return E_INVALIDARG;
  Vertex v;
  v.position = position;
  m_Vertices.push_back(std::move(v));
  ++m_NbLiveVertices;
  vertex = GetVertexIndexLimit() - 1;
  return S_OK;
}

HRESULT KIVPolyMeshImpl::AddTriangle(int v0, int v1, int v2, int& triangle) {
  triangle = -1;
  // Liveness is tested before repetition: in a mesh of three vertices (7,7,7) gives E_BOUNDS and
  // (1,1,2) gives E_INVALIDARG. Both tests precede any change, so a refused triangle leaves the
  // mesh as it was.
  if (!IsVertexLive(v0) || !IsVertexLive(v1) || !IsVertexLive(v2)) return E_BOUNDS;
  if (v0 == v1 || v1 == v2 || v0 == v2) return E_INVALIDARG;
  Triangle t;
  t.v[0] = v0; t.v[1] = v1; t.v[2] = v2;
  m_Triangles.push_back(t);
  triangle = GetTriangleIndexLimit() - 1;
  ++m_NbLiveTriangles;
  // The new index is the largest, so each vertex list stays sorted.
  for (int k = 0; k < 3; ++k) m_Vertices[static_cast<size_t>(t.v[k])].triangles.push_back(triangle);
  return S_OK;
}

HRESULT KIVPolyMeshImpl::RemoveTriangle(int triangle, bool releaseIsolatedVertices) {
  // A second removal of the same triangle stops here, which keeps the live count from being
  // lowered twice.
  if (!IsTriangleLive(triangle)) return E_BOUNDS;
  Triangle& t = m_Triangles[static_cast<size_t>(triangle)];
  t.live = false;
  --m_NbLiveTriangles;
  for (int k = 0; k < 3; ++k) {
    Vertex& v = m_Vertices[static_cast<size_t>(t.v[k])];
    // The binary search relies on the list being sorted by triangle index.
    auto it = std::lower_bound(v.triangles.begin(), v.triangles.end(), triangle);
    if (it != v.triangles.end() && *it == triangle) v.triangles.erase(it);
    // With triangles (0,1,2) and (0,2,3), removing the first releases vertex 1 only, as 0 and 2
    // are still used by the second. Without the flag vertex 1 stays live with an empty list.
    if (releaseIsolatedVertices && v.live && v.triangles.empty()) {
      v.live = false;
      --m_NbLiveVertices;
    }
  }
  // Once emptied, the mesh numbers from 0 again, so that a refill (the export empties
  // the mesh before writing the decimated one) does not carry the old holes. Iterators
  // then stand at the end, which is where they were.
  if (releaseIsolatedVertices && m_NbLiveTriangles == 0 && m_NbLiveVertices == 0) {
    // The reference t refers into this array and must not be used after this point.
    m_Triangles.clear();
    m_Vertices.clear();
  }
  return S_OK;
}
