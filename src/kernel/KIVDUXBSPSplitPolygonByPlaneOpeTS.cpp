#include "KIVDUXBSPSplitPolygonByPlaneOpeTS.h"

KIVDUXBSPSplitPolygonByPlaneOpeTS::~KIVDUXBSPSplitPolygonByPlaneOpeTS() = default;

KIVDUXBSPPoint* KIVDUXBSPSplitPolygonByPlaneOpeTS::FindOrCreatePointForIntersectionWithEdge(KIVDUXBSPPolygonEdge key,
                                                                                            KIVDUXBSPPlane* p1,
                                                                                            KIVDUXBSPPlane* p2,
                                                                                            KIVDUXBSPPlane* p3) {
  // A ponctual key touches no shared state.
  if (key.IsPonctual() || !m_Mutex)
    return KIVDUXBSPSplitPolygonByPlaneOpe::FindOrCreatePointForIntersectionWithEdge(key, p1, p2, p3);
  // Look-up, creation and insertion under one lock: each input edge gets exactly one
  // point, whichever of its two polygons gets there first. The reference added for the
  // caller is taken under the lock too, before any other thread can drop the point.
  std::lock_guard<std::mutex> lock(*m_Mutex);
  return KIVDUXBSPSplitPolygonByPlaneOpe::FindOrCreatePointForIntersectionWithEdge(key, p1, p2, p3);
}
