/*
 * Forwards calls to an owned inner mesh and applies the public switches on the way, so a test can
 * set a failure before or between calls. Additions that pass the switches land in the inner mesh,
 * which can be examined without the distortions.
 */
#include "KIVDUXTestMeshWrapper.h"

#include "KIVPolyMeshImpl.h"
#include <limits>

KIVDUXTestMeshWrapper* KIVDUXTestMeshWrapper::New() { return new KIVDUXTestMeshWrapper(); }

KIVDUXTestMeshWrapper::KIVDUXTestMeshWrapper() : m_Inner(KIVPolyMeshImpl::New(1, 0, 0)) {}

KIVDUXTestMeshWrapper::~KIVDUXTestMeshWrapper() { m_Inner->Release(); }

HRESULT KIVDUXTestMeshWrapper::GetTriangleIterator(KIVIPolyMeshTriangleIterator*& iterator) const {
  if (m_FailTriangleIterator) {
    iterator = nullptr;
    return E_FAIL;
  }
  return m_Inner->GetTriangleIterator(iterator);
}

HRESULT KIVDUXTestMeshWrapper::GetVertexNeighbourhood(KIVIPolyMeshVertexNeighbourhood*& neighbourhood) const {
  if (m_FailNeighbourhood) {
    neighbourhood = nullptr;
    return E_FAIL;
  }
  return m_Inner->GetVertexNeighbourhood(neighbourhood);
}

HRESULT KIVDUXTestMeshWrapper::GetTriangle(int triangle, int vertices[3]) const {
  if (m_FailingTriangles.count(triangle)) return E_FAIL;
  return m_Inner->GetTriangle(triangle, vertices);
}

HRESULT KIVDUXTestMeshWrapper::GetVertexPosition(int vertex, KIVMathPoint& position) const {
  const HRESULT hr = m_Inner->GetVertexPosition(vertex, position);
  // Only the answer is changed: the inner mesh keeps the finite position, and the merge scan in
  // AddVertex reads that one.
  if (hr >= 0 && vertex == m_NotFiniteVertex) position.x = std::numeric_limits<double>::quiet_NaN();
  return hr;
}

HRESULT KIVDUXTestMeshWrapper::AddVertex(const KIVMathPoint& position, int& vertex) {
  // Merging comes before the allowance, so a merged vertex uses none of it and succeeds even at 0.
  if (m_MergeEqualPositions) {
    for (int v = 0; v < m_Inner->GetVertexIndexLimit(); ++v) {
      KIVMathPoint p;
      if (m_Inner->IsVertexLive(v) && m_Inner->GetVertexPosition(v, p) >= 0 && p == position) {
        vertex = v;
        return S_OK;
      }
    }
  }
  if (m_AcceptedVertices == 0) return E_FAIL;
  // Starting from 2, two calls pass and the third is refused; a negative value is never counted
  // down, so it means no limit.
  if (m_AcceptedVertices > 0) --m_AcceptedVertices;
  return m_Inner->AddVertex(position, vertex);
}

HRESULT KIVDUXTestMeshWrapper::AddTriangle(int v0, int v1, int v2, int& triangle) {
  if (m_AcceptedTriangles == 0) return E_FAIL;
  if (m_AcceptedTriangles > 0) --m_AcceptedTriangles;
  return m_Inner->AddTriangle(v0, v1, v2, triangle);
}
