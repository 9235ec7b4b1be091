#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPlaneSelector.h"
#include <vector>

// Prefers the faces that lie on the planes of a priority list (the bounding planes of
// a sweep being subtracted). A face lies on a priority plane when its supporting plane
// is that very plane object; equal planes that are different objects do not match. The
// order of the priority planes wins over the position of the faces.
class KIVDUXBSPPlaneSelectorForRemoval : public KIVDUXBSPPlaneSelector {
public:
  // The list belongs to the caller, must outlive the selector and is never changed.
  explicit KIVDUXBSPPlaneSelectorForRemoval(const std::vector<KIVDUXBSPPlane*>* priorityPlanes);

  // The earliest polygon on the first priority plane that has one; else the first polygon.
  std::vector<KIVDUXBSPPolygon*>::const_iterator SelectNextPolygonByPlane(
      const std::vector<KIVDUXBSPPolygon*>* polygons) const override;
  // The latest polygon on the first priority plane that has one; else 0.
  int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const override;
  int SelectNextPolygonIndexByPlane(const PolygonAndOrientationList& pairs) const override;

private:
  const std::vector<KIVDUXBSPPlane*>* m_PriorityPlanes = nullptr;
};
KIVDUX_EXPORTED_END
