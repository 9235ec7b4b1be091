#include "KIVDUXBSPSweepConvexHull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace KIVDUXBSPSweepConvexHull {

namespace {
// A counter-clockwise face with its normal (not unit) and the normal's length, made once.
struct Triangle {
  int a, b, c;
  KIVMathVector normal;
  double length;
};

// Six times the signed volume of (a, b, c, d): positive when d is on the side the
// counter-clockwise triangle (a, b, c) faces.
double Orient(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c, const KIVMathPoint& d) {
  return (b - a).Cross(c - a).Dot(d - a);
}
}  // namespace

std::vector<FacePlane> ComputeFacePlanes(const std::vector<KIVMathPoint>& points) {
  const int n = static_cast<int>(points.size());
  if (n < 4) return {};
  double scale = 0.0;
  for (const KIVMathPoint& p : points)
    for (int c = 0; c < 3; ++c) scale = std::max(scale, std::fabs(p[c] - points[0][c]));
  if (!(scale > 0.0) || !std::isfinite(scale)) return {};
  // A point closer than this to a face's plane does not widen the hull enough to matter:
  // the planes are pushed out over every point at the end.
  const double area = 1e-12 * scale * scale;
  const double volume = 1e-12 * scale * scale * scale;

  // A first tetrahedron of points far apart.
  int i1 = 0;
  for (int i = 1; i < n; ++i)
    if ((points[i] - points[0]).SquareNorm() > (points[i1] - points[0]).SquareNorm()) i1 = i;
  int i2 = -1;
  double best = area;
  for (int i = 0; i < n; ++i) {
    const double a = (points[i1] - points[0]).Cross(points[i] - points[0]).SquareNorm();
    if (a > best * best) {
      best = std::sqrt(a);
      i2 = i;
    }
  }
  if (i2 < 0) return {};
  int i3 = -1;
  best = volume;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(Orient(points[0], points[i1], points[i2], points[i]));
    if (v > best) {
      best = v;
      i3 = i;
    }
  }
  if (i3 < 0) return {};
  if (Orient(points[0], points[i1], points[i2], points[i3]) > 0) std::swap(i1, i2);
  const auto face = [&points](int a, int b, int c) {
    const KIVMathVector normal = (points[b] - points[a]).Cross(points[c] - points[a]);
    return Triangle{a, b, c, normal, std::sqrt(normal.SquareNorm())};
  };
  std::vector<Triangle> faces = {face(0, i1, i2), face(0, i3, i1), face(0, i2, i3), face(i1, i3, i2)};

  for (int p = 0; p < n; ++p) {
    if (p == 0 || p == i1 || p == i2 || p == i3) continue;
    std::vector<char> visible(faces.size(), 0);
    bool any = false;
    for (size_t f = 0; f < faces.size(); ++f) {
      const Triangle& t = faces[f];
      if (t.length > 0.0 && t.normal.Dot(points[p] - points[t.a]) > 1e-12 * scale * t.length) visible[f] = 1, any = true;
    }
    if (!any) continue;
    std::map<std::pair<int, int>, int> edges;
    for (size_t f = 0; f < faces.size(); ++f) {
      if (!visible[f]) continue;
      const Triangle& t = faces[f];
      edges[{t.a, t.b}] = edges[{t.b, t.c}] = edges[{t.c, t.a}] = 1;
    }
    std::vector<Triangle> kept;
    kept.reserve(faces.size() + 8);
    for (size_t f = 0; f < faces.size(); ++f)
      if (!visible[f]) kept.push_back(faces[f]);
    for (const auto& e : edges)
      if (!edges.count({e.first.second, e.first.first})) kept.push_back(face(e.first.first, e.first.second, p));
    faces.swap(kept);
  }

  std::vector<FacePlane> planes;
  for (const Triangle& t : faces) {
    KIVMathVector normal = t.normal;
    if (!normal.Normalize()) continue;
    bool known = false;
    for (const FacePlane& q : planes)
      if (q.m_Normal.Cross(normal).SquareNorm() < 1e-20 && q.m_Normal.Dot(normal) > 0) known = true;
    if (known) continue;
    double offset = -INFINITY;
    for (const KIVMathPoint& p : points) offset = std::max(offset, normal.Dot(p.AsVector()));
    planes.push_back({normal, offset});
  }
  return planes;
}

}  // namespace KIVDUXBSPSweepConvexHull
