/*
 * Creates tools and trajectories for sweeps and models the swept flat tool as a prism to compare
 * with. One frame function fixes the two directions square to the axis, and both the section and
 * the prism use it, so their coordinates agree. The prism stores its hull in that frame, relative
 * to the start point, and answers volume, side and bounds queries from it. The last functions
 * query a polyhedron instead, through the kernel's checker, volume operation and predicates.
 */
#include "KIVDUXTestSweepFixtures.h"

#include "KIVDUXBSPPolyhedronChecker.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPPredicates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

KIVDUXAnalyticalTool* KIVDUXTestSweepFlatTool(double radius, double length) {
  return KIVDUXTestSweepProfileTool({{0, 0}, {radius, 0}, {radius, length}, {0, length}});
}

// The list must not be empty: the first point creates the tool and the rest are appended in order.
KIVDUXAnalyticalTool* KIVDUXTestSweepProfileTool(const std::vector<KIVMathPoint2D>& points) {
  KIVDUXAnalyticalTool* tool = KIVCreateDUXAnalyticalTool(points.front());
  for (size_t k = 1; k < points.size(); ++k) tool->AppendProfilePoint(points[k], true, 0);
  return tool;
}

KIVDUXTrajectory3X* KIVDUXTestSweepTrajectory(const std::vector<KIVMathPoint>& points, const KIVMathVector& axis,
                                              KIVVORNTrajectory::MoveType type) {
  return new KIVDUXTrajectory3X(points, axis, type);
}

namespace {
// Two unit vectors completing the axis, as the tool discretisation picks them.
void Frame(const KIVMathVector& axis, KIVMathVector& w, KIVMathVector& v) {
  w = axis.Cross({1, 0, 0});
  // An axis close to x makes the first cross product nearly vanish, so y is used instead. For a
  // unit axis the switch comes at a sine of 1e-4.
  if (w.SquareNorm() < 1e-8) w = axis.Cross({0, 1, 0});
  // For axis (0,0,1), w is (0,1,0) and v is (-1,0,0). The triple w, v, axis is right-handed, so
  // angles from w towards v turn counter-clockwise about the axis.
  v = axis.Cross(w);
  w.Normalize();
  v.Normalize();
}
double CrossZ(const std::pair<double, double>& o, const std::pair<double, double>& a,
              const std::pair<double, double>& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}
}  // namespace

std::vector<KIVMathPoint> KIVDUXTestSweepSection(const KIVMathVector& axis, double radius, unsigned int n) {
  KIVMathVector w, v;
  Frame(axis, w, v);
  std::vector<KIVMathPoint> points;
  for (unsigned int k = 0; k < n; ++k) {
    // The first vertex lies on w and the last stops one step short of a full turn, so no vertex is
    // repeated.
    const double theta = 2 * std::numbers::pi * k / n;
    points.push_back(KIVMathPoint(w * (radius * std::cos(theta)) + v * (radius * std::sin(theta))));
  }
  return points;
}

double KIVDUXTestSweepPolygonArea(double radius, unsigned int n) {
  // The sum of n triangles with apex angle 2 pi / n: n = 4 and radius 1 give 2, the square of
  // diagonal 2.
  return 0.5 * n * radius * radius * std::sin(2 * std::numbers::pi / n);
}

KIVDUXTestSweepPrismModel::KIVDUXTestSweepPrismModel(const KIVMathVector& axis, double radius, double height,
                                                     unsigned int n, const KIVMathPoint& start,
                                                     const KIVMathPoint& end)
    : m_Axis(axis), m_Height(height), m_Base(start) {
  // The axis must have unit length, since heights are later measured by a plain dot product with
  // it.
  Frame(axis, m_U, m_V);
  std::vector<std::pair<double, double>> points;
  // Only the u and v parts of the move are used. The end must therefore be at the start's height
  // along the axis, or the prism will not match the sweep.
  const KIVMathVector shift = end - start;
  for (const KIVMathPoint& p : KIVDUXTestSweepSection(axis, radius, n)) {
    points.emplace_back(p.AsVector().Dot(m_U), p.AsVector().Dot(m_V));
    points.emplace_back(p.AsVector().Dot(m_U) + shift.Dot(m_U), p.AsVector().Dot(m_V) + shift.Dot(m_V));
  }
  // Pairs sort by u, then v, the order the hull chains below depend on.
  std::sort(points.begin(), points.end());
  std::vector<std::pair<double, double>> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && CrossZ(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The way back adds the upper side and finishes on the first point, which the resize then
  // removes.
  for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && CrossZ(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  hull.resize(k - 1);
  m_Hull = hull;
  for (const auto& q : m_Hull)
    for (double z : {0.0, height}) m_Corners.push_back(m_Base + m_U * q.first + m_V * q.second + m_Axis * z);
}

double KIVDUXTestSweepPrismModel::Volume() const {
  double area = 0.0;
  for (size_t i = 0; i < m_Hull.size(); ++i) {
    const auto& a = m_Hull[i];
    const auto& b = m_Hull[(i + 1) % m_Hull.size()];
    area += a.first * b.second - b.first * a.second;
  }
  // The hull turns counter-clockwise, so the area is positive without an absolute value.
  return 0.5 * area * m_Height;
}

int KIVDUXTestSweepPrismModel::Classify(const KIVMathPoint& p, double margin) const {
  const KIVMathVector d = p - m_Base;
  const double z = d.Dot(m_Axis);
  // depth becomes the smallest signed distance to the face planes, positive inside. With height
  // 10, z = 3 starts it at 3 and z = 12 at -2.
  double depth = std::min(z, m_Height - z);
  const std::pair<double, double> q(d.Dot(m_U), d.Dot(m_V));
  for (size_t i = 0; i < m_Hull.size(); ++i) {
    const auto& a = m_Hull[i];
    const auto& b = m_Hull[(i + 1) % m_Hull.size()];
    const double length = std::hypot(b.first - a.first, b.second - a.second);
    // Dividing by the edge length turns the cross product into a distance, positive on the inner
    // left side. Beyond a corner this is less than the true distance, so such a point may get 0
    // instead of -1.
    depth = std::min(depth, CrossZ(a, b, q) / length);
  }
  if (depth > margin) return 1;
  if (depth < -margin) return -1;
  return 0;
}

void KIVDUXTestSweepPrismModel::Bounds(KIVMathPoint& low, KIVMathPoint& high, double pad) const {
  const double inf = std::numeric_limits<double>::infinity();
  // Starting from reversed infinities lets the first corner set both bounds.
  low = {inf, inf, inf};
  high = {-inf, -inf, -inf};
  for (const KIVMathPoint& c : m_Corners)
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], c[i] - pad);
      high[i] = std::max(high[i], c[i] + pad);
    }
}

KIVDUXErrorTypes KIVDUXTestSweepCheckConvexClosed(const KIVDUXBSPPolyhedron& polyhedron) {
  KIVDUXBSPPolyhedronChecker checker(polyhedron);
  return AreAllTestsOK(checker.RunAllTests());
}

double KIVDUXTestSweepVolume(const KIVDUXBSPPolyhedron& polyhedron) {
  KIVDUXBSPPolyhedronVolumeOpe volume(polyhedron);
  return volume.ComputeGeometricProperties().m_Volume;
}

// Treats the polyhedron as the intersection of its faces' half-spaces, so the answer holds for
// convex shapes only.
int KIVDUXTestSweepClassifyInPolyhedron(const KIVDUXBSPPolyhedron& polyhedron, const KIVMathPoint& p) {
  int result = 1;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    KIVDUXExtendedBool side =
        KIVDUXBSPPredicates::IsPointInFrontOfPlane(polyhedron.GetPolygon(k)->GetSupportingPlane(), p);
    // A negative orientation puts the outside behind the support, so the sides are exchanged
    // before the test.
    if (polyhedron.GetPolygonOrientation(k) < 0) side = ExchangeBool(side);
    if (side == KIVDUXInFront) return -1;
    // On a face plane the point may still be outside another face, so the loop goes on.
    if (side != KIVDUXBehind) result = 0;
  }
  return result;
}
