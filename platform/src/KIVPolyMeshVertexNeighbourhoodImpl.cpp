/*
 * Answers which triangles touch a vertex by copying the list the mesh keeps for it; the counted
 * reference keeps the mesh alive meanwhile.
 */
#include "KIVPolyMeshVertexNeighbourhoodImpl.h"
#include "KIVDUXHostResults.h"
#include "KIVPolyMeshImpl.h"

KIVDUXLiveObjectCounter KIVPolyMeshVertexNeighbourhoodImpl::s_LiveObjects("KIVPolyMeshVertexNeighbourhoodImpl");

KIVPolyMeshVertexNeighbourhoodImpl::KIVPolyMeshVertexNeighbourhoodImpl(const KIVPolyMeshImpl* mesh) : m_Mesh(mesh) {
  m_Mesh->AddRef();
}

KIVPolyMeshVertexNeighbourhoodImpl::~KIVPolyMeshVertexNeighbourhoodImpl() { m_Mesh->Release(); }

HRESULT KIVPolyMeshVertexNeighbourhoodImpl::GetTrianglesAroundVertex(int vertex, std::vector<int>& triangles) const {
  triangles.clear();
  const std::vector<int>* around = m_Mesh->GetVertexTriangles(vertex);
  if (!around) return E_BOUNDS;
  // A copy, so the caller may remove these triangles while looping over the result.
  triangles = *around;
  return S_OK;
}
