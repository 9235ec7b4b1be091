/*
 * Gives each polygon of a swept polyhedron its vertices, computed as intersections of three planes
 * and shared through a cache. The cache keeps two generations: a point found in the older one
 * moves to the current one, so points still in use survive NextGeneration and the rest are
 * released one generation later.
 */
#include "KIVDUXBSPSweepPolyhedronPoints.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <functional>

size_t KIVDUXBSPSweepPointCache::TripleHash::operator()(const PlaneTriple& key) const {
  size_t h = 0;
  for (const KIVDUXBSPPlane* plane : key)
    h ^= std::hash<const KIVDUXBSPPlane*>()(plane) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

void KIVDUXBSPSweepPointCache::Release(Generation& generation) {
  for (auto& entry : generation) {
    KIVDUXBSPPoint::ReleaseObject(entry.second);
    for (KIVDUXBSPPlane* plane : entry.first) KIVDUXBSPPlane::ReleaseObject(plane);
  }
  generation.clear();
}

// Moving an entry from the previous generation carries its references along, so no count changes.
// The pointer returned remains the cache's.
KIVDUXBSPPoint* KIVDUXBSPSweepPointCache::Find(const PlaneTriple& key) {
  const auto current = m_Current.find(key);
  if (current != m_Current.end()) return current->second;
  const auto previous = m_Previous.find(key);
  if (previous == m_Previous.end()) return nullptr;
  KIVDUXBSPPoint* point = previous->second;
  m_Current.emplace(key, point);
  m_Previous.erase(previous);
  return point;
}

// The cache takes over the caller's reference to the point, and releases it if the key is already
// there. It adds references to the planes, since the key is their addresses: a freed plane's
// address could be reused and match a wrong point.
void KIVDUXBSPSweepPointCache::Insert(const PlaneTriple& key, KIVDUXBSPPoint* point) {
  if (!m_Current.emplace(key, point).second) {
    KIVDUXBSPPoint::ReleaseObject(point);
    return;
  }
  for (KIVDUXBSPPlane* plane : key)
    if (plane) plane->AddRef();
}

void KIVDUXBSPSweepPointCache::NextGeneration() {
  Release(m_Previous);
  m_Previous.swap(m_Current);
}

void KIVDUXBSPSweepPointCache::Clear() {
  Release(m_Current);
  Release(m_Previous);
}

void KIVDUXBSPSweepPolyhedronPoints::Run(KIVDUXBSPPolyhedron* polyhedron) {
  if (!polyhedron) {
    KIVDUXLogPlain(m_QualifiedName, " : no Result Polyhedron !!! ");
    return;
  }
  for (KIVDUXBSPPolygon* polygon : polyhedron->GetPolygons()) {
    const int n = polygon->GetNbEdges();
    polygon->ResizePoints(n);
    for (int i = 0; i < n; ++i) {
      KIVDUXBSPPlane* support = polygon->GetSupportingPlane();
      KIVDUXBSPPlane* first = polygon->GetEdgePlane(i);
      KIVDUXBSPPlane* second = polygon->GetEdgePlane((i + 1) % n);
      KIVDUXBSPSweepPointCache::PlaneTriple key = {support, first, second};
      // Polygons meeting at a vertex list its three planes in different orders; sorting gives them
      // one key and so one point. Vertex i lies between edges i and i + 1, wrapping at the end:
      // with 4 edges, vertex 3 uses edge planes 3 and 0.
      std::sort(key.begin(), key.end());
      KIVDUXBSPPoint* point = m_Cache.Find(key);
      if (!point) {
        bool ok = false;
        point = m_Factory ? m_Factory->CreatePoint(support, first, second, ok)
                          : KIVDUXBSPPointNS::CreatePoint(support, first, second, ok, true);
        if (!ok) KIVDUXLogPlain(m_QualifiedName, " : Point is not valid!!!");
        m_Cache.Insert(key, point);
      }
      polygon->SetPoint(i, point);
    }
  }
}
