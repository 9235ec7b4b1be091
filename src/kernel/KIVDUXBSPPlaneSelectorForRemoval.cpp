#include "KIVDUXBSPPlaneSelectorForRemoval.h"

namespace {
// Latest index whose polygon lies on the first priority plane that any polygon lies on;
// 0 when none does. A null priority entry is skipped: it would otherwise match the
// polygons without a plane, which can never carry a node.
template <class PolygonAt>
int FindLatestOnPriorityPlane(const std::vector<KIVDUXBSPPlane*>* priorityPlanes, int count, PolygonAt polygonAt) {
  if (!priorityPlanes) return 0;
  for (const KIVDUXBSPPlane* priority : *priorityPlanes) {
    if (!priority) continue;
    for (int k = count - 1; k >= 0; --k) {
      const KIVDUXBSPPolygon* polygon = polygonAt(k);
      if (polygon && polygon->GetSupportingPlane() == priority) return k;
    }
  }
  return 0;
}
}  // namespace

KIVDUXBSPPlaneSelectorForRemoval::KIVDUXBSPPlaneSelectorForRemoval(
    const std::vector<KIVDUXBSPPlane*>* priorityPlanes)
    : KIVDUXBSPPlaneSelector(), m_PriorityPlanes(priorityPlanes) {}

std::vector<KIVDUXBSPPolygon*>::const_iterator KIVDUXBSPPlaneSelectorForRemoval::SelectNextPolygonByPlane(
    const std::vector<KIVDUXBSPPolygon*>* polygons) const {
  if (!polygons) return std::vector<KIVDUXBSPPolygon*>::const_iterator();
  if (m_PriorityPlanes) {
    for (const KIVDUXBSPPlane* priority : *m_PriorityPlanes) {
      if (!priority) continue;
      for (auto it = polygons->begin(); it != polygons->end(); ++it)
        if (*it && (*it)->GetSupportingPlane() == priority) return it;
    }
  }
  return polygons->begin();
}

int KIVDUXBSPPlaneSelectorForRemoval::SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const {
  const auto& polygons = piece.GetPolygons();
  return FindLatestOnPriorityPlane(m_PriorityPlanes, static_cast<int>(polygons.size()),
                                   [&](int k) { return polygons[static_cast<size_t>(k)]; });
}

int KIVDUXBSPPlaneSelectorForRemoval::SelectNextPolygonIndexByPlane(const PolygonAndOrientationList& pairs) const {
  return FindLatestOnPriorityPlane(m_PriorityPlanes, static_cast<int>(pairs.size()),
                                   [&](int k) { return pairs[static_cast<size_t>(k)].first; });
}
