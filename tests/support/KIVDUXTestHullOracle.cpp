#include "KIVDUXTestHullOracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace {
// The points scaled by one power of two into integers: every sum and product below is then
// exact in integer arithmetic, without the fractions' reductions.
struct ScaledPoints {
  explicit ScaledPoints(const std::vector<KIVMathPoint>& points) {
    int lowest = 0;
    for (const KIVMathPoint& p : points)
      for (int c = 0; c < 3; ++c)
        if (p[c] != 0.0) {
          int e = 0;
          std::frexp(p[c], &e);
          lowest = std::min(lowest, e - 53);
        }
    shift = -lowest;
    for (const KIVMathPoint& p : points) {
      std::array<mpz_class, 3> q;
      for (int c = 0; c < 3; ++c) {
        mpq_class exact(p[c]);
        exact *= mpq_class(mpz_class(1) << shift);
        q[c] = exact.get_num();  // an integer: the denominator is 1
      }
      coordinates.push_back(q);
    }
  }
  mpz_class Det(int a, int b, int c, int d) const {
    const auto& A = coordinates[a];
    mpz_class u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = coordinates[b][k] - A[k];
      v[k] = coordinates[c][k] - A[k];
      w[k] = coordinates[d][k] - A[k];
    }
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  }
  std::vector<std::array<mpz_class, 3>> coordinates;
  int shift = 0;
};

// Sign of det[b - a, c - a, d - a]: a double filter with a bound on its error, and the
// exact determinant when the filter cannot tell.
int Orient(const std::vector<KIVMathPoint>& points, const ScaledPoints& exact, int ia, int ib, int ic, int id) {
  const KIVMathPoint &a = points[ia], &b = points[ib], &c = points[ic], &d = points[id];
  const double bx = b.x - a.x, by = b.y - a.y, bz = b.z - a.z;
  const double cx = c.x - a.x, cy = c.y - a.y, cz = c.z - a.z;
  const double dx = d.x - a.x, dy = d.y - a.y, dz = d.z - a.z;
  const double det = bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx);
  const double permanent = std::fabs(bx) * (std::fabs(cy * dz) + std::fabs(cz * dy)) +
                           std::fabs(by) * (std::fabs(cx * dz) + std::fabs(cz * dx)) +
                           std::fabs(bz) * (std::fabs(cx * dy) + std::fabs(cy * dx));
  // Generous against the rounding of the differences as well as of the products.
  if (std::fabs(det) > 1e-12 * permanent) return det > 0 ? 1 : -1;
  return sgn(exact.Det(ia, ib, ic, id));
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
  const ScaledPoints exact(points);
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
    sign = Orient(points, exact, 0, i1, i2, i);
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
      if (Orient(points, exact, face.a, face.b, face.c, p) > 0) visible[f] = any = true;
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
  mpz_class sum = 0;
  for (const Face& f : m_Faces) sum += exact.Det(0, f.a, f.b, f.c);
  m_Volume = mpq_class(sum, mpz_class(6) << (3 * exact.shift));
  m_Volume.canonicalize();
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
