#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"
#include <mutex>

// The same split for the parallel pass of the polyhedron split: many operators,
// one per polygon, share the edge map and one mutex, which guards the whole
// look-up, creation and insertion of an intersection point.
class KIVDUXBSPSplitPolygonByPlaneOpeTS : public KIVDUXBSPSplitPolygonByPlaneOpe {
public:
  using KIVDUXBSPSplitPolygonByPlaneOpe::KIVDUXBSPSplitPolygonByPlaneOpe;
  ~KIVDUXBSPSplitPolygonByPlaneOpeTS() override;
  void SetMutex(std::mutex* mutex) { m_Mutex = mutex; }

protected:
  KIVDUXBSPPoint* FindOrCreatePointForIntersectionWithEdge(KIVDUXBSPPolygonEdge key, KIVDUXBSPPlane* p1,
                                                           KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3) override;

private:
  std::mutex* m_Mutex = nullptr;
};
KIVDUX_EXPORTED_END
