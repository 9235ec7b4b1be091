/*
 * Chooses the polygon whose supporting plane has the highest count in a use table supplied at
 * construction. The selectors differ only in how they fetch polygon k; one shared linear scan
 * decides.
 */
#include "CMinimizeSplitsPlaneSelector.h"

#include "KIVDUXBSPPolygon.h"

CMinimizeSplitsPlaneSelector::CMinimizeSplitsPlaneSelector(const KIVDUXBSPPlaneUseCounts* planeUseCounts)
    : KIVDUXBSPPlaneSelector(), m_PlaneUseCounts(planeUseCounts) {}

template <class PolygonAt> int CMinimizeSplitsPlaneSelector::FindMostUsed(int count, PolygonAt polygonAt) const {
  int best = -1;
  size_t bestCount = 0;
  for (int k = 0; k < count; ++k) {
    const KIVDUXBSPPolygon* polygon = polygonAt(k);
    KIVDUXBSPPlane* plane = polygon ? polygon->GetSupportingPlane() : nullptr;
    // Null polygons and polygons without a plane are passed over but keep their index, so the
    // result still fits the caller's list.
    if (!plane) continue;
    size_t uses = 0;
    if (m_PlaneUseCounts) {
      auto found = m_PlaneUseCounts->find(plane);
      if (found != m_PlaneUseCounts->end()) uses = found->second;
    }
    // The first candidate wins even with zero uses; after that only a strictly larger count does,
    // so counts 0, 3, 3 give index 1.
    if (best < 0 || uses > bestCount) {
      best = k;
      bestCount = uses;
    }
  }
  return best;
}

std::vector<KIVDUXBSPPolygon*>::const_iterator CMinimizeSplitsPlaneSelector::SelectNextPolygonByPlane(
    const std::vector<KIVDUXBSPPolygon*>* polygons) const {
  // This iterator belongs to no list, so comparing it with an end() is undefined.
  if (!polygons) return std::vector<KIVDUXBSPPolygon*>::const_iterator();
  const int best = FindMostUsed(static_cast<int>(polygons->size()),
                                [&](int k) { return (*polygons)[static_cast<size_t>(k)]; });
  return best < 0 ? polygons->end() : polygons->begin() + best;
}

int CMinimizeSplitsPlaneSelector::SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const {
  const auto& polygons = piece.GetPolygons();
  return FindMostUsed(static_cast<int>(polygons.size()), [&](int k) { return polygons[static_cast<size_t>(k)]; });
}

int CMinimizeSplitsPlaneSelector::SelectNextPolygonIndexByPlane(const PolygonAndOrientationList& pairs) const {
  return FindMostUsed(static_cast<int>(pairs.size()), [&](int k) { return pairs[static_cast<size_t>(k)].first; });
}
