#include "KIVDUXBSPSweepPolyhedronPoints.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXTrace.h"

#include <algorithm>

void KIVDUXBSPSweepPolyhedronPoints::Clear(PointCache& cache) {
  for (auto& entry : cache) KIVDUXBSPPoint::ReleaseObject(entry.second);
  cache.clear();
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
      PlaneTriple key = {support, first, second};
      std::sort(key.begin(), key.end());
      auto found = m_Cache.find(key);
      if (found == m_Cache.end()) {
        bool ok = false;
        KIVDUXBSPPoint* point = m_Factory ? m_Factory->CreatePoint(support, first, second, ok)
                                          : KIVDUXBSPPointNS::CreatePoint(support, first, second, ok, true);
        if (!ok) KIVDUXLogPlain(m_QualifiedName, " : Point is not valid!!!");
        found = m_Cache.emplace(key, point).first;
      }
      polygon->SetPoint(i, found->second);
    }
  }
}
