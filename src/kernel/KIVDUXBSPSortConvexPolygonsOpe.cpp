/*
 * Reorders a polyhedron's polygon list in place and moves the orientation list with it, since the
 * two are matched by index. The constructor used decides what Run does: given only a polyhedron,
 * it puts the convex hull faces at the end and records how many there are. Given a point as well,
 * it either sorts all polygons by distance or only brings the nearest to the front. Distance here
 * means distance to a polygon's supporting plane, not to the polygon itself.
 */
#include "KIVDUXBSPSortConvexPolygonsOpe.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace {
// Squared distance from the point to the polygon's supporting plane; infinite for a
// polygon that has no usable plane, so that it is never preferred to one that has.
double DistanceToSupport(const KIVDUXBSPPolygon* polygon, const KIVMathPoint& point) {
  const KIVDUXBSPPlane* plane = polygon ? polygon->GetSupportingPlane() : nullptr;
  if (!plane || !plane->IsValid()) return std::numeric_limits<double>::infinity();
  // The square is enough because distances are only compared with each other. The plane is
  // unbounded, so a polygon far from the point still gets 0 when its plane passes through it.
  return plane->GetSquareDistanceTo(point);
}

// Must reject exactly the polygons for which DistanceToSupport returns infinity;
// MoveNearestPolygonToFront relies on the two agreeing.
bool HasUsablePlane(const KIVDUXBSPPolygon* polygon) {
  return polygon && polygon->GetSupportingPlane() && polygon->GetSupportingPlane()->IsValid();
}

class StepClock {
public:
  // Seconds since the last call (or since construction).
  float Lap() {
    const auto now = std::chrono::steady_clock::now();
    const float seconds = std::chrono::duration<float>(now - m_Last).count();
    // The reading that ends this lap also starts the next, so no time falls between two laps.
    m_Last = now;
    return seconds;
  }

private:
  std::chrono::steady_clock::time_point m_Last = std::chrono::steady_clock::now();
};

void WriteStepTime(const char* label, float seconds) { KIVPYXOutput::GetOut() << label << seconds << KIVPYXEndl; }
}  // namespace

KIVDUXBSPSortConvexPolygonsOpe::KIVDUXBSPSortConvexPolygonsOpe(KIVDUXBSPPolyhedron* polyhedron)
    : m_Polyhedron(polyhedron), m_HullMode(true) {}

KIVDUXBSPSortConvexPolygonsOpe::KIVDUXBSPSortConvexPolygonsOpe(KIVDUXBSPPolyhedron* polyhedron,
                                                               const KIVMathPoint& point, bool fullSort)
    : m_Point{point.x, point.y, point.z}, m_Polyhedron(polyhedron), m_FullSort(fullSort) {}

KIVDUXErrorTypes KIVDUXBSPSortConvexPolygonsOpe::Run() {
  // Tested before the null check because the hull pass makes its own and logs it, while the
  // distance modes return the failure without a log.
  if (m_HullMode) return PutHullPolygonsLast();
  if (!m_Polyhedron) return KIVDUXFailure;
  return m_FullSort ? SortAllPolygonsByDistance() : MoveNearestPolygonToFront();
}

KIVDUXErrorTypes KIVDUXBSPSortConvexPolygonsOpe::MoveNearestPolygonToFront() {
  auto& polygons = m_Polyhedron->GetPolygons();
  auto& orientations = m_Polyhedron->GetOrientations();
  // Guards the read of polygons[0] below; an empty list counts as success.
  if (polygons.empty()) return KIVDUXNoError;
  const KIVMathPoint point(m_Point[0], m_Point[1], m_Point[2]);
  size_t chosen = 0;
  double chosenDistance = DistanceToSupport(polygons[0], point);
  // Strictly nearer only, so the first of equally near polygons wins; a first polygon
  // without a plane stays chosen.
  if (HasUsablePlane(polygons[0])) {
    for (size_t k = 1; k < polygons.size(); ++k) {
      if (!HasUsablePlane(polygons[k])) continue;
      const double distance = DistanceToSupport(polygons[k], point);
      if (distance < chosenDistance) {
        chosen = k;
        chosenDistance = distance;
      }
    }
  }
  if (chosen != 0) {
    // A swap, not a shift: with squared distances 4, 9, 1, 1 the third polygon is chosen and the
    // list becomes 1, 9, 4, 1.
    std::swap(polygons[0], polygons[chosen]);
    if (chosen < orientations.size()) std::swap(orientations[0], orientations[chosen]);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSortConvexPolygonsOpe::SortAllPolygonsByDistance() {
  auto& polygons = m_Polyhedron->GetPolygons();
  auto& orientations = m_Polyhedron->GetOrientations();
  const KIVMathPoint point(m_Point[0], m_Point[1], m_Point[2]);
  // Keeps each polygon with its orientation while sorting. The sort is not stable, so equally
  // distant polygons may come out in any order; those without a usable plane end up last.
  struct Entry {
    double distance;
    KIVDUXBSPPolygon* polygon;
    KIVDUXOrientation orientation;
  };
  std::vector<Entry> entries;
  entries.reserve(polygons.size());
  for (size_t k = 0; k < polygons.size(); ++k)
    entries.push_back({DistanceToSupport(polygons[k], point), polygons[k],
                       k < orientations.size() ? orientations[k] : KIVDUXOrientation(1)});
  // Distances are computed once and are never NaN, so the comparison is a strict weak order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
  for (size_t k = 0; k < entries.size(); ++k) {
    polygons[k] = entries[k].polygon;
    if (k < orientations.size()) orientations[k] = entries[k].orientation;
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSortConvexPolygonsOpe::PutHullPolygonsLast() {
  // Read once, at the end, so it spans the whole run, while the step clock is read after each
  // stage.
  StepClock total;
  if (!m_Polyhedron)
    return KIVDUXLogNullPointer("m_polyedron", "KIVDUXBSPSortConvexPolygonsOpe::Run", KIVDUX_SOURCE, 103);
  StepClock step;
  const std::vector<KIVDUXBSPPoint*> points = m_Polyhedron->GetAllPoints();
  // The accented letter is an octal escape, which stops after three digits; a hexadecimal one
  // would swallow the following c.
  WriteStepTime("Temps pour r\351cuperer tous les points ", step.Lap());

  std::vector<KIVDUXBSPPolygon*> polygons;
  std::vector<KIVDUXOrientation> orientations;
  m_Polyhedron->GetAllPolygonsAndOrientations(polygons, orientations);
  WriteStepTime("Temps pour r\351cuperer tous les polygones et orientations", step.Lap());

  // A face of the hull has no point strictly in front of its plane. A polygon without a
  // plane cannot be a hull face.
  std::vector<char> onHull(polygons.size(), 0);
  for (size_t k = 0; k < polygons.size(); ++k) {
    const KIVDUXBSPPlane* plane = polygons[k] ? polygons[k]->GetSupportingPlane() : nullptr;
    if (!plane) continue;
    bool someInFront = false;
    // Costs up to polygons times points; the first point found in front settles the polygon and
    // ends its scan.
    for (const KIVDUXBSPPoint* p : points) {
      if (p && KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, p) == KIVDUXTrue) {
        someInFront = true;
        break;
      }
    }
    onHull[k] = someInFront ? 0 : 1;
  }
  WriteStepTime("Temps boucle", step.Lap());

  KIVDUXVector<KIVDUXBSPPolygon*> resultPolygons;
  KIVDUXVector<KIVDUXOrientation> resultOrientations;
  resultPolygons.reserve(polygons.size());
  resultOrientations.reserve(polygons.size());
  uint64_t nbHull = 0;
  // The pass number is matched against the flag, so non-hull polygons come first and each group
  // keeps its input order. Flags 1, 0, 1, 0 on A, B, C, D give B, D, A, C and a count of 2.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < polygons.size(); ++k) {
      if (onHull[k] != pass) continue;
      resultPolygons.push_back(polygons[k]);
      resultOrientations.push_back(k < orientations.size() ? orientations[k] : KIVDUXOrientation(1));
      if (pass == 1) ++nbHull;
    }
  }
  // With this count a caller can find the hull faces: they are the last nbHull entries of the
  // list.
  m_NbPolygonInConvexHull = nbHull;
  WriteStepTime("Temps pour r\351cuperer tous les polygones dans result et orientations dans result orientation",
                step.Lap());

  // A permutation of the same polygons: the polyhedron's references stay as they are.
  m_Polyhedron->GetPolygons() = std::move(resultPolygons);
  m_Polyhedron->GetOrientations() = std::move(resultOrientations);
  WriteStepTime("Temps pour copier", step.Lap());
  WriteStepTime("Temps Run", total.Lap());
  return KIVDUXNoError;
}
