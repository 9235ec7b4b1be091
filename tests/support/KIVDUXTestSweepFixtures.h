#pragma once
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVMathVector.h"

#include <vector>

// Sweep fixtures and an analytic model of the discretised flat end mill, written from the
// geometry alone (no code of the generators).

// A flat end mill of radius r and length h: (0, 0) -> (r, 0) -> (r, h) -> (0, h). Count 1.
KIVDUXAnalyticalTool* KIVDUXTestSweepFlatTool(double radius, double length);
// A tool from a profile polyline starting at points[0]. Count 1.
KIVDUXAnalyticalTool* KIVDUXTestSweepProfileTool(const std::vector<KIVMathPoint2D>& points);
// A trajectory through the points with a fixed axis. Count 1.
KIVDUXTrajectory3X* KIVDUXTestSweepTrajectory(const std::vector<KIVMathPoint>& points, const KIVMathVector& axis,
                                              KIVVORNTrajectory::MoveType type);

// The discretised tool's cross-section: the regular polygon of n vertices at radius r
// about the axis, in the order and frame of the discretisation, relative to the axis.
std::vector<KIVMathPoint> KIVDUXTestSweepSection(const KIVMathVector& axis, double radius, unsigned int n);
// Area of the regular n-gon inscribed in a circle of radius r.
double KIVDUXTestSweepPolygonArea(double radius, unsigned int n);

// The discretised flat end mill swept square to its axis from start to end: the prism of
// height h over the convex hull of the section at start and at end.
class KIVDUXTestSweepPrismModel {
public:
  KIVDUXTestSweepPrismModel(const KIVMathVector& axis, double radius, double height, unsigned int n,
                            const KIVMathPoint& start, const KIVMathPoint& end);
  double Volume() const;
  // 1 strictly inside by more than margin, -1 outside by more than margin, 0 near the
  // boundary (not decided).
  int Classify(const KIVMathPoint& p, double margin) const;
  // A box around the shape, grown by pad on every side.
  void Bounds(KIVMathPoint& low, KIVMathPoint& high, double pad) const;

private:
  KIVMathVector m_Axis, m_U, m_V;
  double m_Height;
  KIVMathPoint m_Base;
  // The hull in the (u, v) frame, counter-clockwise.
  std::vector<std::pair<double, double>> m_Hull;
  std::vector<KIVMathPoint> m_Corners;
};

// The kernel's checker: closed, manifold, points on their planes, convex.
KIVDUXErrorTypes KIVDUXTestSweepCheckConvexClosed(const KIVDUXBSPPolyhedron& polyhedron);
double KIVDUXTestSweepVolume(const KIVDUXBSPPolyhedron& polyhedron);
// 1 inside every face, -1 outside one, 0 on the boundary, by the exact predicates.
int KIVDUXTestSweepClassifyInPolyhedron(const KIVDUXBSPPolyhedron& polyhedron, const KIVMathPoint& p);
