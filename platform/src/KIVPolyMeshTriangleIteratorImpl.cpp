/*
 * Walks the live triangles of a mesh in increasing index order, holding nothing but a slot
 * position and a counted reference to the mesh. With slots live, removed, live it visits 0 and
 * then 2.
 */
#include "KIVPolyMeshTriangleIteratorImpl.h"
#include "KIVPolyMeshImpl.h"

KIVDUXLiveObjectCounter KIVPolyMeshTriangleIteratorImpl::s_LiveObjects("KIVPolyMeshTriangleIteratorImpl");

KIVPolyMeshTriangleIteratorImpl::KIVPolyMeshTriangleIteratorImpl(const KIVPolyMeshImpl* mesh) : m_Mesh(mesh) {
  m_Mesh->AddRef();
  Begin();
}

KIVPolyMeshTriangleIteratorImpl::~KIVPolyMeshTriangleIteratorImpl() { m_Mesh->Release(); }

void KIVPolyMeshTriangleIteratorImpl::Begin() {
  m_Current = 0;
  SkipRemoved();
}

bool KIVPolyMeshTriangleIteratorImpl::IsAtEnd() const { return m_Current >= m_Mesh->GetTriangleIndexLimit(); }

void KIVPolyMeshTriangleIteratorImpl::Next() {
  if (IsAtEnd()) return;
  ++m_Current;
  SkipRemoved();
}

// If the current triangle is removed, its index is still returned until Next, unless the mesh has
// been emptied.
int KIVPolyMeshTriangleIteratorImpl::GetCurrentIndex() const { return IsAtEnd() ? -1 : m_Current; }

void KIVPolyMeshTriangleIteratorImpl::SkipRemoved() {
  const int limit = m_Mesh->GetTriangleIndexLimit();
  while (m_Current < limit && !m_Mesh->IsTriangleLive(m_Current)) ++m_Current;
}
