/*
 * Creates bodies, each owning its halfedge mesh through m_Impl, and counts the mesh's elements.
 */
#include "KIVPolyBody.h"
#include "KIVPolyBodyMesh.h"
#include <new>

KIVDUXLiveObjectCounter KIVPolyBody::s_LiveObjects("KIVPolyBody");

KIVPolyBody::KIVPolyBody() : m_Impl(new Impl()) {}
KIVPolyBody::~KIVPolyBody() { delete m_Impl; }

KIVPolyBody* KIVPolyBody::New() { return new (std::nothrow) KIVPolyBody(); }

// n_vertices() and n_faces() include elements only marked as deleted, until garbage_collection()
// removes them.
int KIVPolyBody::GetNbVertices() const { return static_cast<int>(m_Impl->mesh.n_vertices()); }
int KIVPolyBody::GetNbTriangles() const { return static_cast<int>(m_Impl->mesh.n_faces()); }
int KIVPolyBody::GetNbFeatureEdges() const {
  int count = 0;
  for (auto e : m_Impl->mesh.edges())
    if (m_Impl->mesh.status(e).feature()) ++count;
  return count;
}
