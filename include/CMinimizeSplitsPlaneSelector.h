#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlaneSelector.h"

#include <cstddef>

#include <oneapi/tbb/concurrent_unordered_map.h>

class KIVDUXBSPPlane;

// How many inner nodes of a subtree carry each plane (planes by identity).
typedef oneapi::tbb::concurrent_unordered_map<KIVDUXBSPPlane*, size_t> KIVDUXBSPPlaneUseCounts;

// Chooses the face lying on the plane that the old subtree used most, so that a
// recomputed subtree cuts first where the old one cut most often. Ties keep the
// earliest candidate. A plane the counts do not know counts 0: it is still a candidate,
// chosen when no face lies on a used plane. Faces without a polygon or a supporting
// plane can never carry a node and are never chosen.
class CMinimizeSplitsPlaneSelector : public KIVDUXBSPPlaneSelector {
public:
  // The counts are not owned and must not change while a conversion asks.
  explicit CMinimizeSplitsPlaneSelector(const KIVDUXBSPPlaneUseCounts* planeUseCounts);
  ~CMinimizeSplitsPlaneSelector() override = default;

  // The end of the list when no candidate can be chosen.
  std::vector<KIVDUXBSPPolygon*>::const_iterator SelectNextPolygonByPlane(
      const std::vector<KIVDUXBSPPolygon*>* polygons) const override;
  // -1 when no candidate can be chosen.
  int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const override;
  int SelectNextPolygonIndexByPlane(const PolygonAndOrientationList& pairs) const override;

private:
  template <class PolygonAt> int FindMostUsed(int count, PolygonAt polygonAt) const;

  const KIVDUXBSPPlaneUseCounts* m_PlaneUseCounts = nullptr;
};
KIVDUX_EXPORTED_END
