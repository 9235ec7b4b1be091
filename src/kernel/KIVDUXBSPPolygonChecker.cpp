#include "KIVDUXBSPPolygonChecker.h"

#include "KIVDUXBSPCheckRunner.h"
#include "KIVDUXBSPEdgeSide.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXTrace.h"

#include <cmath>

namespace {
const char* const kConvexityName = "KIVDUXBSPPolygonChecker::CheckConvexity";
const char* const kEdgeLengthName = "KIVDUXBSPPolygonChecker::CheckEdgeLength";
const char* const kPointsSetName = "KIVDUXBSPPolygonChecker::CheckPointsHaveBeenSet";
const char* const kExtremityName = "KIVDUXBSPPolygonChecker::CheckEdgeExtremity";
const char* const kOrientationName = "KIVDUXBSPPolygonChecker::CheckBoundaryOrientation";

KIVDUXErrorTypes ReportFailure(const char* check, const char* text) {
  KIVDUXLogPlain(check, text);
  return KIVDUXImpossibleCase;
}
}  // namespace

KIVDUXBSPPolygonChecker::KIVDUXBSPPolygonChecker(const KIVDUXBSPPolygon& polygon) : m_Polygon(polygon) {}

KIVDUXBSPPolygonChecker::KIVDUXBSPPolygonChecker(const KIVDUXBSPPolygon& polygon,
                                                 std::vector<KindOfPolygonCheck> checks)
    : m_Polygon(polygon), m_Checks(std::move(checks)) {}

KIVDUXBSPPolygonChecker::Results KIVDUXBSPPolygonChecker::Run() {
  return KIVDUXBSPRunCheckList(m_Checks, [this](KindOfPolygonCheck kind) { return RunATest(kind); });
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::RunATest(KindOfPolygonCheck kind) {
  switch (static_cast<int>(kind)) {
    case ConvexityCheck: return CheckConvexity();
    case EdgeLengthCheck: return CheckEdgeLength();
    case PointsHaveBeenSetCheck: return CheckPointsHaveBeenSet();
    case PlaneBoundaryCheck: return CheckPlaneBoundary();
    case EdgeExtremityCheck: return CheckEdgeExtremity();
    case BoundaryOrientationCheck: return CheckBoundaryOrientation();
    default: return KIVDUXImpossibleCase;
  }
}

KIVDUXBSPPolygonChecker::Results KIVDUXBSPPolygonChecker::RunAllTests() {
  m_Checks = {ConvexityCheck, EdgeLengthCheck, PointsHaveBeenSetCheck,
              PlaneBoundaryCheck, EdgeExtremityCheck, BoundaryOrientationCheck};
  return Run();
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckConvexity() {
  const int nbEdges = m_Polygon.GetNbEdges();
  const int nbPoints = m_Polygon.GetNbPoints();
  for (int i = 0; i < nbEdges; ++i) {
    const KIVDUXBSPPlane* edgePlane = m_Polygon.GetEdgePlane(i);
    // The edge orientation says on which side of its plane the polygon lies: a capping face
    // next to a face of orientation -1 lies in front of that face's plane and is still convex.
    const KIVDUXOrientation orientation = edgePlane ? m_Polygon.GetEdgeOrientation(i) : 0;
    for (int j = 0; j < nbPoints; ++j) {
      const KIVDUXBSPPoint* point = m_Polygon.GetCachedPoint(j);
      // A point that cannot be placed cannot be shown to be inside.
      if (!edgePlane || !point)
        return ReportFailure(kConvexityName, " : have found a point in front of a supporting plane !");
      const int side = KIVDUXBSPSideOfEdge(KIVDUXBSPPredicates::IsPointInFrontOfPlane(edgePlane, point), orientation);
      if (side == 1 || side == 2)
        return ReportFailure(kConvexityName, " : have found a point in front of a supporting plane !");
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckEdgeLength() {
  const std::vector<KIVDUXBSPPoint*> points = m_Polygon.GetPoints();
  // Equality is symmetric, so each unordered pair is tested once; every pair is tested, not
  // only neighbours, since a polygon folded onto itself repeats a corner further along.
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      if (!points[i] || !points[j]) continue;  // a missing point is CheckPointsHaveBeenSet's finding
      if (KIVDUXBSPPredicates::ArePointsEqual(points[i], points[j]) == KIVDUXTrue)
        return ReportFailure(kEdgeLengthName, " : have found two vertices with same geometric location !");
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckPointsHaveBeenSet() {
  const int nbPoints = m_Polygon.GetNbPoints();
  if (nbPoints != m_Polygon.GetNbEdges()) return KIVDUXFailure;
  for (int i = 0; i < nbPoints; ++i)
    if (!m_Polygon.GetCachedPoint(i)) return KIVDUXFailure;
  const KIVDUXBSPPlane* support = m_Polygon.GetSupportingPlane();
  for (int i = 0; i < nbPoints; ++i) {
    if (!support || KIVDUXBSPPredicates::IsPointInFrontOfPlane(support, m_Polygon.GetCachedPoint(i)) != KIVDUXOnPlane)
      return ReportFailure(kPointsSetName, " : point is not in polygon plane !");
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckPlaneBoundary() { return KIVDUXNoError; }

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckEdgeExtremity() {
  const int nbEdges = m_Polygon.GetNbEdges();
  const int nbPoints = m_Polygon.GetNbPoints();
  if (nbEdges == 0) return KIVDUXNoError;
  for (int i = 0; i < nbPoints; ++i) {
    const KIVDUXBSPPoint* point = m_Polygon.GetCachedPoint(i);
    const KIVDUXBSPPlane* before = m_Polygon.GetEdgePlane(i % nbEdges);
    const KIVDUXBSPPlane* after = m_Polygon.GetEdgePlane((i + 1) % nbEdges);
    if (!point || !before || !after || KIVDUXBSPPredicates::IsPointInFrontOfPlane(before, point) != KIVDUXOnPlane ||
        KIVDUXBSPPredicates::IsPointInFrontOfPlane(after, point) != KIVDUXOnPlane)
      return ReportFailure(kExtremityName, " : point is not on boundary edges !!!");
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygonChecker::CheckBoundaryOrientation() {
  const KIVDUXBSPPlane* support = m_Polygon.GetSupportingPlane();
  if (!support) return ReportFailure(kOrientationName, " no supporting plane !!!");
  const int nbPoints = m_Polygon.GetNbPoints();
  for (int i = 0; i < nbPoints; ++i)
    if (!m_Polygon.GetCachedPoint(i)) return ReportFailure(kOrientationName, " : bad loop orientation !!!");
  const int nbEdges = m_Polygon.GetNbEdges();
  for (int i = 0; i < nbEdges; ++i)
    if (!m_Polygon.GetEdgePlane(i)) return ReportFailure(kOrientationName, " : bad point position (not convex)");
  // Fan triangles (q0, qi, qi+1) on the rounded corners: a loop whose points run
  // clockwise about the support normal has a triangle of negative turn, even when its
  // edges are listed consistently. A flat triangle (a point inserted on an edge) is 0 up
  // to the rounding of its corners, which the bound absorbs: only a turn surely
  // negative fails.
  if (nbPoints >= 3) {
    const KIVMathVector normal = support->GetNormal();
    const double normalSize = std::fabs(normal.x) + std::fabs(normal.y) + std::fabs(normal.z);
    const KIVMathPoint q0 = m_Polygon.GetCachedPoint(0)->GetApproximatedPoint();
    const double q0Size = std::fabs(q0.x) + std::fabs(q0.y) + std::fabs(q0.z);
    for (int i = 1; i + 1 < nbPoints; ++i) {
      const KIVMathPoint qi = m_Polygon.GetCachedPoint(i)->GetApproximatedPoint();
      const KIVMathPoint qj = m_Polygon.GetCachedPoint(i + 1)->GetApproximatedPoint();
      const double a[3] = {qi.x - q0.x, qi.y - q0.y, qi.z - q0.z};
      const double b[3] = {qj.x - q0.x, qj.y - q0.y, qj.z - q0.z};
      const double turn = normal.x * (a[1] * b[2] - a[2] * b[1]) + normal.y * (a[2] * b[0] - a[0] * b[2]) +
                          normal.z * (a[0] * b[1] - a[1] * b[0]);
      const double aSize = std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]);
      const double bSize = std::fabs(b[0]) + std::fabs(b[1]) + std::fabs(b[2]);
      const double bound = 1e-12 * normalSize * (aSize + bSize + q0Size) * (aSize + bSize);
      if (turn < -bound) return ReportFailure(kOrientationName, " : bad loop orientation !!!");
    }
  }
  // With each edge normal turned outward by its orientation, a counter-clockwise loop turns
  // them counter-clockwise about the support normal at every vertex: det[N; m_k; m_(k+1)] > 0.
  // Rounded corners cannot tell this when a point was inserted on an edge, since the fan
  // triangles through it are flat. Two edges on one plane (or on planes meeting the support
  // in one line) give 0 and say nothing about the turn.
  if (nbPoints >= 3) {
    for (int k = 0; k < nbEdges; ++k) {
      const int next = (k + 1) % nbEdges;
      const int turn = KIVDUXBSPPredicates::SignOf3PlanesDeterminant(support, m_Polygon.GetEdgePlane(k),
                                                                     m_Polygon.GetEdgePlane(next)) *
                       (m_Polygon.GetEdgeOrientation(k) < 0 ? -1 : 1) *
                       (m_Polygon.GetEdgeOrientation(next) < 0 ? -1 : 1);
      if (turn < 0) return ReportFailure(kOrientationName, " : bad loop orientation !!!");
    }
  }
  for (int i = 0; i < nbEdges; ++i) {
    const KIVDUXBSPPlane* edgePlane = m_Polygon.GetEdgePlane(i);
    const KIVDUXOrientation orientation = m_Polygon.GetEdgeOrientation(i);
    const int previous = (i - 1 + nbEdges) % nbEdges;
    for (int j = 0; j < nbPoints; ++j) {
      if (j == i || j == previous) continue;  // the two ends of edge i lie on its plane
      const int side = KIVDUXBSPSideOfEdge(
          KIVDUXBSPPredicates::IsPointInFrontOfPlane(edgePlane, m_Polygon.GetCachedPoint(j)), orientation);
      if (side == 1 || side == 2) return ReportFailure(kOrientationName, " : bad point position (not convex)");
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes AreAllTestsOK(
    const std::unordered_map<KIVDUXBSPPolygonChecker::KindOfPolygonCheck, KIVDUXErrorTypes>& results) {
  return KIVDUXBSPFirstFailingCheck(results);
}
