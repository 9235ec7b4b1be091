#include "KIVDUXBSPUtilities.h"

#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"

#include "KIVDUXBSPNewObject.h"
#include <utility>

namespace {
// The area of a polygon whose points are already in place; 1 without a usable plane.
KIVDUXErrorTypes ComputeAreaOfUpdatedPolygon(const KIVDUXBSPPolygon& polygon, double& area) {
  area = 0.0;
  const std::vector<KIVDUXBSPPoint*> points = polygon.GetPoints();
  const size_t m = points.size();
  std::vector<KIVMathPoint> q(m);
  KIVMathVector sum;
  for (size_t i = 0; i < m; ++i) {
    // A missing point stays at the origin.
    if (points[i]) q[i] = points[i]->GetApproximatedPoint();
    sum += q[i].AsVector();
  }
  const KIVDUXBSPPlane* plane = polygon.GetSupportingPlane();
  if (!plane) return KIVDUXFailure;
  KIVMathVector normal = plane->GetNormal();
  if (!normal.Normalize()) return KIVDUXFailure;
  if (m == 0) return KIVDUXNoError;
  // Measured about the mean point, which keeps the cross products small for a polygon far
  // from the origin.
  const KIVMathPoint c(sum / static_cast<double>(m));
  double twiceArea = 0.0;
  for (size_t i = 0; i < m; ++i) twiceArea += normal.Dot((q[i] - c).Cross(q[(i + 1) % m] - c));
  area = 0.5 * twiceArea;
  return KIVDUXNoError;
}

KIVDUXErrorTypes UpdatePolygonPoints(KIVDUXBSPPolygon& polygon) {
  const KIVDUXErrorTypes code = polygon.UpdatePoints();
  if (code != KIVDUXNoError)
    KIVDUXLogError(code, "KIVDUXBSPPolygon::UpdatePoints", "KIVDUXBSPUtilities::ComputePolygonArea", KIVDUX_SOURCE,
                   619);
  return code;
}

// Appends the pairs to the target, made when null. Nothing is made for no pair.
KIVDUXErrorTypes AppendPairs(KIVDUXBSPPolygon* const* polygons, size_t count, const KIVDUXOrientation* orientations,
                             size_t orientationCount, bool reverse, KIVDUXBSPPolyhedron*& target) {
  if (count == 0) return KIVDUXNoError;
  if (!target) {
    target = KIVDUXBSPNewObject<KIVDUXBSPPolyhedron>();
    if (!target) return KIVDUXFailure;
  }
  target->AddPolygons(polygons, count, orientations, orientationCount, reverse);
  return KIVDUXNoError;
}
}  // namespace

namespace KIVDUXBSPUtilities {

KIVDUXErrorTypes ComputePolygonArea(KIVDUXBSPPolygon& polygon, double& area) {
  area = 0.0;
  const KIVDUXErrorTypes code = UpdatePolygonPoints(polygon);
  if (code != KIVDUXNoError) return code;
  return ComputeAreaOfUpdatedPolygon(polygon, area);
}

KIVDUXErrorTypes ComputeSeveralPolygonsArea(const KIVDUXBSPPolyhedron& polyhedron, double& area,
                                            bool weightByOrientation) {
  area = 0.0;
  std::vector<KIVDUXBSPPolygon*> polygons;
  std::vector<KIVDUXOrientation> orientations;
  polyhedron.GetAllPolygonsAndOrientations(polygons, orientations);
  const size_t n = polygons.size();
  // Points are completed here, serially: a polygon listed twice must not have its points
  // made by two tasks at once, and the parallel loop below then only reads.
  std::vector<char> usable(n, 0);
  for (size_t k = 0; k < n; ++k)
    usable[k] = polygons[k] && UpdatePolygonPoints(*polygons[k]) == KIVDUXNoError ? 1 : 0;
  std::vector<double> areas(n, 0.0);
  KIVDUXParallelFor(n, 2, [&](size_t k) {
    double polygonArea = 0.0;
    if (usable[k] && ComputeAreaOfUpdatedPolygon(*polygons[k], polygonArea) == KIVDUXNoError)
      areas[k] = weightByOrientation && k < orientations.size() ? polygonArea * orientations[k] : polygonArea;
  });
  // Summed in list order, so that the serial and the parallel roads give the same value.
  for (double a : areas) area += a;
  return KIVDUXNoError;
}

KIVDUXErrorTypes ComputeUnion(const KIVMathOBB& a, const KIVMathOBB& b, KIVMathOBB& result) {
  KIVMathOBB grown = a;
  grown.Absorb(b);
  result = grown;
  return KIVDUXNoError;
}

KIVDUXErrorTypes CopyPolygonsOfPolyhedron(const KIVDUXBSPPolyhedron& source, KIVDUXBSPPolyhedron*& target,
                                          bool reverse) {
  return AppendPairs(source.GetPolygons().data(), source.GetPolygons().size(), source.GetOrientations().data(),
                     source.GetOrientations().size(), reverse, target);
}

KIVDUXErrorTypes PutPolygonsInOnePolyhedron(const std::vector<KIVDUXBSPPolyhedron*>& sources,
                                            KIVDUXBSPPolyhedron*& target) {
  if (!KIVDUXUseParallelLoop(sources.size(), 2)) {
    for (const KIVDUXBSPPolyhedron* source : sources) {
      if (!source) continue;
      const KIVDUXErrorTypes code = CopyPolygonsOfPolyhedron(*source, target, false);
      if (code != KIVDUXNoError) return code;
    }
    return KIVDUXNoError;
  }
  // Each task gathers one source into its own slot; the slots are joined in source
  // order, so the faces come out in the same order as on the serial road.
  std::vector<std::pair<std::vector<KIVDUXBSPPolygon*>, std::vector<KIVDUXOrientation>>> gathered(sources.size());
  KIVDUXParallelFor(sources.size(), 2, [&](size_t i) {
    if (sources[i]) sources[i]->GetAllPolygonsAndOrientations(gathered[i].first, gathered[i].second);
  });
  std::vector<KIVDUXBSPPolygon*> polygons;
  std::vector<KIVDUXOrientation> orientations;
  for (auto& slot : gathered) {
    polygons.insert(polygons.end(), slot.first.begin(), slot.first.end());
    orientations.insert(orientations.end(), slot.second.begin(), slot.second.end());
  }
  return AppendPairs(polygons.data(), polygons.size(), orientations.data(), orientations.size(), false, target);
}

}  // namespace KIVDUXBSPUtilities
