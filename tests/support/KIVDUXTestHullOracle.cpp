#include "KIVDUXTestHullOracle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {
// Sign of det[b - a, c - a, d - a]: a double filter with a bound on its error, and the
// rational determinant when the filter cannot tell.
int Orient(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c, const KIVMathPoint& d) {
  const double bx = b.x - a.x, by = b.y - a.y, bz = b.z - a.z;
  const double cx = c.x - a.x, cy = c.y - a.y, cz = c.z - a.z;
  const double dx = d.x - a.x, dy = d.y - a.y, dz = d.z - a.z;
  const double det = bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx);
  const double permanent = std::fabs(bx) * (std::fabs(cy * dz) + std::fabs(cz * dy)) +
                           std::fabs(by) * (std::fabs(cx * dz) + std::fabs(cz * dx)) +
                           std::fabs(bz) * (std::fabs(cx * dy) + std::fabs(cy * dx));
  // Generous against the rounding of the differences as well as of the products.
  if (std::fabs(det) > 1e-12 * permanent) return det > 0 ? 1 : -1;
  const mpq_class qbx = mpq_class(b.x) - a.x, qby = mpq_class(b.y) - a.y, qbz = mpq_class(b.z) - a.z;
  const mpq_class qcx = mpq_class(c.x) - a.x, qcy = mpq_class(c.y) - a.y, qcz = mpq_class(c.z) - a.z;
  const mpq_class qdx = mpq_class(d.x) - a.x, qdy = mpq_class(d.y) - a.y, qdz = mpq_class(d.z) - a.z;
  const mpq_class q = qbx * (qcy * qdz - qcz * qdy) - qby * (qcx * qdz - qcz * qdx) + qbz * (qcx * qdy - qcy * qdx);
  return sgn(q);
}

mpq_class Det(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c, const KIVMathPoint& d) {
  const mpq_class bx = mpq_class(b.x) - a.x, by = mpq_class(b.y) - a.y, bz = mpq_class(b.z) - a.z;
  const mpq_class cx = mpq_class(c.x) - a.x, cy = mpq_class(c.y) - a.y, cz = mpq_class(c.z) - a.z;
  const mpq_class dx = mpq_class(d.x) - a.x, dy = mpq_class(d.y) - a.y, dz = mpq_class(d.z) - a.z;
  return bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx);
}
}  // namespace

KIVDUXTestExactHull::KIVDUXTestExactHull(const std::vector<KIVMathPoint>& input) {
  // Duplicates add nothing.
  std::vector<KIVMathPoint> points = input;
  std::sort(points.begin(), points.end(), [](const KIVMathPoint& p, const KIVMathPoint& q) {
    return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
  });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const KIVMathPoint& p, const KIVMathPoint& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }),
               points.end());
  m_Points = points;
  const int n = static_cast<int>(points.size());
  if (n < 4) return;
  // A first tetrahedron: two distinct points, a third off their line, a fourth off their plane.
  int i1 = -1, i2 = -1, i3 = -1;
  for (int i = 1; i < n && i1 < 0; ++i) i1 = i;
  for (int i = 1; i < n && i2 < 0; ++i) {
    const KIVMathVector u = points[i1] - points[0], v = points[i] - points[0];
    const mpq_class cx = mpq_class(u.y) * v.z - mpq_class(u.z) * v.y;
    const mpq_class cy = mpq_class(u.z) * v.x - mpq_class(u.x) * v.z;
    const mpq_class cz = mpq_class(u.x) * v.y - mpq_class(u.y) * v.x;
    if (cx != 0 || cy != 0 || cz != 0) i2 = i;
  }
  if (i2 < 0) return;
  int sign = 0;
  for (int i = 1; i < n && i3 < 0; ++i) {
    sign = Orient(points[0], points[i1], points[i2], points[i]);
    if (sign != 0) i3 = i;
  }
  if (i3 < 0) return;
  // Faces wind counter-clockwise seen from outside: Orient(face, inner point) < 0.
  if (sign > 0) std::swap(i1, i2);
  m_Faces = {{0, i1, i2}, {0, i3, i1}, {0, i2, i3}, {i1, i3, i2}};
  std::vector<bool> used(n, false);
  used[0] = used[i1] = used[i2] = used[i3] = true;
  for (int p = 0; p < n; ++p) {
    if (used[p]) continue;
    std::vector<bool> visible(m_Faces.size(), false);
    bool any = false;
    for (size_t f = 0; f < m_Faces.size(); ++f) {
      const Face& face = m_Faces[f];
      if (Orient(points[face.a], points[face.b], points[face.c], points[p]) > 0) visible[f] = any = true;
    }
    if (!any) continue;
    std::map<std::pair<int, int>, bool> edges;  // directed edges of visible faces
    for (size_t f = 0; f < m_Faces.size(); ++f) {
      if (!visible[f]) continue;
      const Face& face = m_Faces[f];
      edges[{face.a, face.b}] = edges[{face.b, face.c}] = edges[{face.c, face.a}] = true;
    }
    std::vector<Face> kept;
    for (size_t f = 0; f < m_Faces.size(); ++f)
      if (!visible[f]) kept.push_back(m_Faces[f]);
    for (const auto& e : edges)
      if (!edges.count({e.first.second, e.first.first})) kept.push_back({e.first.first, e.first.second, p});
    m_Faces.swap(kept);
  }
  const KIVMathPoint& o = points[0];
  m_Volume = 0;
  for (const Face& f : m_Faces) m_Volume += Det(o, points[f.a], points[f.b], points[f.c]);
  m_Volume /= 6;
  m_Valid = true;
}

double KIVDUXTestExactHull::DistanceOutside(const KIVMathPoint& p) const {
  double worst = -INFINITY;
  for (const Face& f : m_Faces) {
    const KIVMathVector n = (m_Points[f.b] - m_Points[f.a]).Cross(m_Points[f.c] - m_Points[f.a]);
    const double length = std::sqrt(n.SquareNorm());
    if (!(length > 0)) continue;
    worst = std::max(worst, n.Dot(p - m_Points[f.a]) / length);
  }
  return worst;
}
