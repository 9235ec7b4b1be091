/*
 * Decides whether two convex polygons in different planes intersect, by comparing the chords they
 * cut on the common line of their planes. Run finds the two edges of each polygon that cross the
 * other's plane, builds the ends of polygon 2's chord and places each against the crossing edges
 * of polygon 1. The answer goes to m_Result, while the return code only says whether the
 * computation succeeded.
 */
#include "KIVDUXBSPIsIntersectionPolygonPolygon.h"

#include "KIVDUXBSPEdgeSide.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrace.h"
#include <vector>

namespace {
// FindCrossingEdges also logs under this name, and SideOfEdge under the next one, so a logged
// error names the calling step and not the helper.
const char* const kRunName = "KIVDUXBSPIsIntersectionPolygonPolygon::Run";
const char* const kBetweenName = "KIVDUXBSPIsIntersectionPolygonPolygon::IsPointBetweenTwoPoints";
}  // namespace

KIVDUXBSPIsIntersectionPolygonPolygon::KIVDUXBSPIsIntersectionPolygonPolygon(KIVDUXBSPPolygon* polygon1,
                                                                             KIVDUXBSPPolygon* polygon2)
    : m_pPolygon1(polygon1), m_pPolygon2(polygon2) {}

KIVDUXBSPIsIntersectionPolygonPolygon::~KIVDUXBSPIsIntersectionPolygonPolygon() {
  m_pPolygon1 = nullptr;
  m_pPolygon2 = nullptr;
}

// m_Result starts as false and stays so on the early returns, both when a polygon does not cross
// the other's plane and when an error occurs. The return code must therefore be checked before a
// false result is believed.
KIVDUXErrorTypes KIVDUXBSPIsIntersectionPolygonPolygon::Run() {
  m_Result = KIVDUXFalse;
  if (!m_pPolygon1) return KIVDUXLogNullPointer("m_pPolygon1", kRunName, KIVDUX_SOURCE, 46);
  if (!m_pPolygon2) return KIVDUXLogNullPointer("m_pPolygon2", kRunName, KIVDUX_SOURCE, 47);
  KIVDUXBSPPlane* plane1 = m_pPolygon1->GetSupportingPlane();
  KIVDUXBSPPlane* plane2 = m_pPolygon2->GetSupportingPlane();
  if (!plane1) return KIVDUXLogNullPointer("m_pPolygon1->GetSupportingPlane()", kRunName, KIVDUX_SOURCE, 46);
  if (!plane2) return KIVDUXLogNullPointer("m_pPolygon2->GetSupportingPlane()", kRunName, KIVDUX_SOURCE, 47);
  // Equal planes held as distinct objects are the same plane: there is no common line.
  if (plane1 == plane2 || KIVDUXBSPPredicates::ArePlanesCoincident(plane1, plane2) == KIVDUXTrue) {
    // Coplanar polygons get this third value whether or not they overlap, so callers must not read
    // it as false.
    m_Result = KIVDUXNeither;
    return KIVDUXNoError;
  }

  int crossing1[2] = {-1, -1}, crossing2[2] = {-1, -1};
  bool crosses = false;
  KIVDUXErrorTypes code = FindCrossingEdges(m_pPolygon1, plane2, crosses, crossing1);
  if (code != KIVDUXNoError || !crosses) return code;
  code = FindCrossingEdges(m_pPolygon2, plane1, crosses, crossing2);
  if (code != KIVDUXNoError || !crosses) return code;

  // The ends of polygon 2's chord are where its crossing edges meet the common line.
  KIVDUXExtendedBool between[2] = {KIVDUXFalse, KIVDUXFalse};
  int beyond[2] = {-1, -1};
  // Say polygon 1's chord covers 2 to 5 on the common line. A chord from 3 to 9 has its end 3
  // between, giving true. One from 6 to 9 has both ends beyond the edge at 5, giving false. One
  // from 1 to 9 has its ends beyond different edges, giving true. One from 5 to 9 only touches: 5
  // lies on the edge that 9 is beyond, giving false.
  for (int end = 0; end < 2; ++end) {
    bool ok = false;
    KIVDUXScopedRef<KIVDUXBSPPoint> chordEnd = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
        KIVDUXBSPPointNS::CreatePoint(plane1, m_pPolygon2->GetEdgePlane(crossing2[end]), plane2, ok));
    if (!chordEnd || !ok)
      return KIVDUXLogError(KIVDUXImpossibleCase, "Error Invalid Point : (chord end)", kRunName, KIVDUX_SOURCE, 63);
    code = IsPointBetweenTwoPoints(chordEnd.Get(), static_cast<size_t>(crossing1[0]),
                                   static_cast<size_t>(crossing1[1]), m_pPolygon1, between[end], beyond[end]);
    if (code != KIVDUXNoError) return code;
    if (between[end] == KIVDUXTrue) {
      m_Result = KIVDUXTrue;
      return KIVDUXNoError;
    }
  }
  // Neither end is inside polygon 1's chord: the chords are disjoint (or touch at one point)
  // when both ends lie beyond the same end of it, and otherwise polygon 2's chord covers it.
  m_Result = beyond[0] == beyond[1] ? KIVDUXFalse : KIVDUXTrue;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPIsIntersectionPolygonPolygon::FindCrossingEdges(KIVDUXBSPPolygon* polygon,
                                                                          const KIVDUXBSPPlane* plane, bool& crosses,
                                                                          int crossing[2]) {
  crosses = false;
  if (!polygon) return KIVDUXLogNullPointer("polygon", kRunName, KIVDUX_SOURCE, 63);
  const int nbEdges = polygon->GetNbEdges();
  bool complete = polygon->GetNbPoints() == nbEdges;
  for (int k = 0; complete && k < nbEdges; ++k) complete = polygon->GetCachedPoint(k) != nullptr;
  // A polygon whose points are not built yet is not thereby disjoint from the other one.
  if (!complete && nbEdges > 0) {
    const KIVDUXErrorTypes code = polygon->UpdatePoints();
    if (code != KIVDUXNoError)
      return KIVDUXLogError(code, "Error Invalid Point : (polygon)", kRunName, KIVDUX_SOURCE, 63);
  }
  const int n = polygon->GetNbPoints();
  // No points means no crossing and no error; it also keeps the sides[0] and n - 1 accesses below
  // in range.
  if (n == 0) return KIVDUXNoError;

  std::vector<KIVDUXExtendedBool> sides(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const KIVDUXBSPPoint* point = polygon->GetCachedPoint(k);
    const KIVDUXExtendedBool side = point ? KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) : KIVDUXNotEvaluated;
    // An undecided side must stop the search, as the comparisons below would count it as a change
    // of side.
    if (side == KIVDUXNotEvaluated)
      return KIVDUXLogError(KIVDUXImpossibleCase, "Error Invalid Point : (polygon)", kRunName, KIVDUX_SOURCE, 63);
    sides[static_cast<size_t>(k)] = side;
  }
  // A point on the plane takes the side of the point before it; point 0 looks back to the last.
  if (sides[0] == KIVDUXOnPlane && sides[static_cast<size_t>(n - 1)] == KIVDUXOnPlane) return KIVDUXNoError;
  // Has to come before the loop, which reads sides[0] for point 1. The last point is off the plane
  // here, so no on-plane value remains afterwards. With four points front, on, back, back the
  // sides become front, front, back, back, and the crossing edges are 2 and 0. A polygon that only
  // touches the plane, such as front, on, front, gets no crossing.
  if (sides[0] == KIVDUXOnPlane) sides[0] = sides[static_cast<size_t>(n - 1)];
  for (int k = 1; k < n; ++k)
    if (sides[static_cast<size_t>(k)] == KIVDUXOnPlane) sides[static_cast<size_t>(k)] = sides[static_cast<size_t>(k - 1)];

  // Edge k runs from point k - 1 to point k; the closing side, from the last point to point 0, is edge 0.
  int nbCrossings = 0;
  for (int k = 1; k <= n; ++k) {
    if (sides[static_cast<size_t>(k - 1)] == sides[static_cast<size_t>(k % n)]) continue;
    // The outline of a convex polygon changes side either twice or not at all, so a third change
    // is an error; the test also protects the two-element array.
    if (nbCrossings == 2)
      return KIVDUXLogError(KIVDUXImpossibleCase, "Error Non Convex Polygon : (polygon)", kRunName, KIVDUX_SOURCE, 63);
    crossing[nbCrossings++] = k % n;
  }
  if (nbCrossings == 0) return KIVDUXNoError;
  // The crossings were counted over points but are used as edge indices, so they are checked
  // against the edge count too.
  if (nbCrossings != 2 || crossing[0] >= nbEdges || crossing[1] >= nbEdges)
    return KIVDUXLogError(KIVDUXImpossibleCase, "Error Non Convex Polygon : (polygon)", kRunName, KIVDUX_SOURCE, 63);
  crosses = true;
  return KIVDUXNoError;
}

// Gives 1 when the point is beyond edge e, 0 when it is on the edge's plane, and another value
// when it is inside. The edge's orientation is passed along with the plane test, since that test
// alone does not tell which side is the polygon's interior. An index past the last edge is
// reported as a null pointer.
KIVDUXErrorTypes KIVDUXBSPIsIntersectionPolygonPolygon::SideOfEdge(KIVDUXBSPPoint* point, size_t e,
                                                                   KIVDUXBSPPolygon* polygon, int& side) {
  if (!polygon) return KIVDUXLogNullPointer("iPolyg", kBetweenName, KIVDUX_SOURCE, 209);
  const KIVDUXBSPPlane* edgePlane =
      e < static_cast<size_t>(polygon->GetNbEdges()) ? polygon->GetEdgePlane(static_cast<int>(e)) : nullptr;
  if (!edgePlane) return KIVDUXLogNullPointer("iPolyg", kBetweenName, KIVDUX_SOURCE, 209);
  side = KIVDUXBSPSideOfEdge(KIVDUXBSPPredicates::IsPointInFrontOfPlane(edgePlane, point),
                             polygon->GetEdgeOrientation(static_cast<int>(e)));
  if (side == 2) return KIVDUXLogError(KIVDUXImpossibleCase, "Error Invalid Point : (iPoint)", kBetweenName, KIVDUX_SOURCE, 205);
  return KIVDUXNoError;
}

// Expects a point on the common line and the two crossing edges of the polygon. It is between when
// it is inside both edges. Otherwise the first edge it is on or beyond settles the answer and is
// returned in edge, which Run needs to tell the chord's two ends apart.
KIVDUXErrorTypes KIVDUXBSPIsIntersectionPolygonPolygon::IsPointBetweenTwoPoints(KIVDUXBSPPoint* point, size_t edgeA,
                                                                                size_t edgeB,
                                                                                KIVDUXBSPPolygon* polygon,
                                                                                KIVDUXExtendedBool& between, int& edge) {
  if (!point) return KIVDUXLogNullPointer("iPoint", kBetweenName, KIVDUX_SOURCE, 205);
  for (size_t e : {edgeA, edgeB}) {
    int side = 0;
    const KIVDUXErrorTypes code = SideOfEdge(point, e, polygon, side);
    if (code != KIVDUXNoError) return code;
    // Set before the tests so that a point exactly on an edge also reports which one; Run compares
    // that index with the one for the other end.
    edge = static_cast<int>(e);
    if (side == 1) {
      between = KIVDUXFalse;
      return KIVDUXNoError;
    }
    if (side == 0) {
      between = KIVDUXNeither;
      return KIVDUXNoError;
    }
  }
  between = KIVDUXTrue;
  edge = -1;
  return KIVDUXNoError;
}
