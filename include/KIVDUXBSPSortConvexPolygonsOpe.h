#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathVector.h"
#include <cstdint>

// Reorders the polygon list of a polyhedron in place, each polygon keeping its
// orientation. Distance mode: the polygons whose supporting planes lie nearest to a
// point come first (only the nearest one, or the whole list sorted). Hull mode: the
// faces of the convex hull go last, and their number is kept.
// The polyhedron is not owned (no reference) and must outlive the operator.
class KIVDUXBSPSortConvexPolygonsOpe {
public:
  // Hull mode.
  explicit KIVDUXBSPSortConvexPolygonsOpe(KIVDUXBSPPolyhedron* polyhedron);
  // Distance mode.
  KIVDUXBSPSortConvexPolygonsOpe(KIVDUXBSPPolyhedron* polyhedron, const KIVMathPoint& point, bool fullSort);

  KIVDUXErrorTypes Run();
  // The number of hull polygons found by the last hull-mode run.
  uint64_t GetNbPolygonInConvexHull() const { return m_NbPolygonInConvexHull; }

private:
  KIVDUXErrorTypes MoveNearestPolygonToFront();
  KIVDUXErrorTypes SortAllPolygonsByDistance();
  KIVDUXErrorTypes PutHullPolygonsLast();

  double m_Point[3] = {0.0, 0.0, 0.0};
  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
  uint64_t m_NbPolygonInConvexHull = 0;
  bool m_HullMode = false;
  bool m_FullSort = false;
};
KIVDUX_EXPORTED_END
