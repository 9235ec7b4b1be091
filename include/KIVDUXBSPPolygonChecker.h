#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXErrorTypes.h"
#include <unordered_map>
#include <vector>

// Validates one convex plane-based polygon with a chosen list of exact checks. A failing
// check writes one plain trace line and yields its code. The polygon is borrowed: it must
// outlive the checker.
class KIVDUXBSPPolygonChecker {
public:
  enum KindOfPolygonCheck : int {
    ConvexityCheck = 0,
    EdgeLengthCheck = 1,
    PointsHaveBeenSetCheck = 2,
    PlaneBoundaryCheck = 3,
    EdgeExtremityCheck = 4,
    BoundaryOrientationCheck = 5
  };
  typedef std::unordered_map<KindOfPolygonCheck, KIVDUXErrorTypes> Results;

  explicit KIVDUXBSPPolygonChecker(const KIVDUXBSPPolygon& polygon);
  KIVDUXBSPPolygonChecker(const KIVDUXBSPPolygon& polygon, std::vector<KindOfPolygonCheck> checks);
  KIVDUXBSPPolygonChecker(const KIVDUXBSPPolygonChecker&) = default;
  KIVDUXBSPPolygonChecker(KIVDUXBSPPolygonChecker&&) = default;
  ~KIVDUXBSPPolygonChecker() = default;

  // The listed checks in list order; a kind listed twice keeps its last result; an unknown
  // kind gets 49.
  Results Run();
  KIVDUXErrorTypes RunATest(KindOfPolygonCheck kind);
  // Replaces the list by every check, in kind order, and runs it.
  Results RunAllTests();

  // No cached point lies outside an edge (on the side opposite to the one the edge orientation gives).
  KIVDUXErrorTypes CheckConvexity();
  // No two cached points are the same point of space.
  KIVDUXErrorTypes CheckEdgeLength();
  // One point per edge, none missing, all on the supporting plane.
  KIVDUXErrorTypes CheckPointsHaveBeenSet();
  KIVDUXErrorTypes CheckPlaneBoundary();
  // Point i lies on edge planes i and i + 1.
  KIVDUXErrorTypes CheckEdgeExtremity();
  // Floating check of the counter-clockwise loop about the support normal and of convexity.
  KIVDUXErrorTypes CheckBoundaryOrientation();

private:
  const KIVDUXBSPPolygon& m_Polygon;
  std::vector<KindOfPolygonCheck> m_Checks;
};

// The first non-zero code in increasing order of the check kinds, or 0.
KIVDUXErrorTypes AreAllTestsOK(const std::unordered_map<KIVDUXBSPPolygonChecker::KindOfPolygonCheck, KIVDUXErrorTypes>& results);
KIVDUX_EXPORTED_END
