/*
 * Generates closed triangle meshes in doubles and measures them in exact rationals. The shape
 * makers return points plus index triples wound counter-clockwise seen from outside, and the
 * transforms return altered copies. Snap moves the points onto a rational grid without touching
 * the triangles, so the shape's own index triples go with the snapped points into Volume and
 * Classify. Rounding therefore ends at Snap, and what follows it is exact.
 */
#include "KIVDUXTestExactMeshes.h"
#include "KIVDUXTestMeshShapes.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace KIVDUXTestExactMeshes {
namespace {
// Scales p along its ray from the origin to the given radius; p must not be the origin, as its
// length is the divisor.
KIVMathPoint Normalised(const KIVMathPoint& p, double radius) {
  const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return KIVMathPoint(p.x * radius / n, p.y * radius / n, p.z * radius / n);
}

// A prism over a ring of 2D polygons given as vertex loops: bottom at z = 0, top at height.
// The caps are given as triangles of ring indices (counter-clockwise seen from above).
Shape Prism(const std::string& name, const std::vector<std::array<double, 2>>& ring,
            const std::vector<std::array<int, 3>>& cap, const std::vector<std::vector<int>>& loops, double height) {
  Shape s;
  s.name = name;
  const int n = int(ring.size());
  for (const auto& p : ring) s.points.emplace_back(p[0], p[1], 0.0);
  for (const auto& p : ring) s.points.emplace_back(p[0], p[1], height);
  // Ring point k has its top copy at k + n. The bottom triangle swaps two corners so that it faces
  // down.
  for (const auto& t : cap) {
    s.triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
    s.triangles.push_back({t[0], t[2], t[1]});
  }
  // Each loop runs with the solid on its left, seen from above.
  for (const std::vector<int>& loop : loops)
    for (size_t k = 0; k < loop.size(); ++k) {
      // The wall over edge a-b is split along the diagonal from a to b + n. Ring points in no loop
      // get no wall, which is how a cap may use an inner point.
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      s.triangles.push_back({a, b, b + n});
      s.triangles.push_back({a, b + n, a + n});
    }
  return s;
}

// Twice the signed area of a, b and (y, z) in the (y, z) projection, x being ignored: positive
// when they turn counter-clockwise. For a = (0, 0), b = (1, 0) and the point (0, 1) it is 1.
mpq_class Orient2(const RationalPoint& a, const RationalPoint& b, const mpq_class& y, const mpq_class& z) {
  return (b[1] - a[1]) * (z - a[2]) - (b[2] - a[2]) * (y - a[1]);
}
}  // namespace

Shape Cube(double side) {
  Shape s;
  s.name = "cube";
  const double h = side / 2;
  // Bits 0, 1 and 2 of k choose the high side in x, y and z: k = 5 gives (h, -h, h).
  for (int k = 0; k < 8; ++k) s.points.emplace_back(k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h);
  s.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                 {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return s;
}

Shape Block(double sx, double sy, double sz) {
  // Centred in x and y only; in z the block runs from 0 to sz, unlike the cube.
  const std::vector<std::array<double, 2>> ring = {{-sx / 2, -sy / 2}, {sx / 2, -sy / 2}, {sx / 2, sy / 2}, {-sx / 2, sy / 2}};
  return Prism("block", ring, {{0, 1, 2}, {0, 2, 3}}, {{0, 1, 2, 3}}, sz);
}

Shape Icosphere(double radius, int subdivisions) {
  Shape s;
  s.name = "icosphere";
  const double t = (1 + std::sqrt(5.0)) / 2;
  const double raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (const auto& p : raw) s.points.push_back(Normalised(KIVMathPoint(p[0], p[1], p[2]), radius));
  s.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  // Each level turns a triangle into four, so two levels make 320 triangles from 20.
  for (int level = 0; level < subdivisions; ++level) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      // The key ignores the edge's direction, because the two triangles sharing an edge run along
      // it in opposite ways. Both then get the same middle point; separate copies would leave the
      // mesh open there.
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      const KIVMathPoint& p = s.points[size_t(a)];
      const KIVMathPoint& q = s.points[size_t(b)];
      // The new point is computed before push_back may reallocate the vector; p and q must not be
      // used after it.
      s.points.push_back(Normalised(KIVMathPoint((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2), radius));
      return middle[key] = int(s.points.size()) - 1;
    };
    std::vector<std::array<int, 3>> finer;
    for (const auto& tr : s.triangles) {
      const int a = mid(tr[0], tr[1]), b = mid(tr[1], tr[2]), c = mid(tr[2], tr[0]);
      // The three corner triangles and the middle one keep the winding of the parent.
      finer.push_back({tr[0], a, c});
      finer.push_back({tr[1], b, a});
      finer.push_back({tr[2], c, b});
      finer.push_back({a, b, c});
    }
    s.triangles.swap(finer);
  }
  return s;
}

Shape Torus(double majorRadius, double minorRadius, int n, int m) {
  Shape s;
  s.name = "torus";
  const double pi = std::numbers::pi;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      const double u = 2 * pi * i / n, v = 2 * pi * j / m;
      const double r = majorRadius + minorRadius * std::cos(v);
      s.points.emplace_back(r * std::cos(u), r * std::sin(u), minorRadius * std::sin(v));
    }
  // Wraps both indices, so the last row and column join the first: with n = 4 and m = 3, at(4, 3)
  // is 0.
  auto at = [&](int i, int j) { return ((i + n) % n) * m + (j + m) % m; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

Shape StarPrism(int spikes, double outerRadius, double innerRadius, double height) {
  // Index 0 is the centre, used by the caps alone; the outline starts at index 1, hence the k + 1
  // below.
  std::vector<std::array<double, 2>> ring = {{0.0, 0.0}};
  std::vector<int> loop;
  std::vector<std::array<int, 3>> cap;
  for (int k = 0; k < 2 * spikes; ++k) {
    const double a = std::numbers::pi * k / spikes, r = k % 2 ? innerRadius : outerRadius;
    ring.push_back({r * std::cos(a), r * std::sin(a)});
    loop.push_back(k + 1);
  }
  // The modulo closes the fan: with 5 spikes, k = 9 gives {0, 10, 1}.
  for (int k = 0; k < 2 * spikes; ++k) cap.push_back({0, k + 1, (k + 1) % (2 * spikes) + 1});
  Shape s = Prism("star prism", ring, cap, {loop}, height);
  return s;
}

Shape BlockWithHole(double outerHalf, double innerHalf, double height) {
  const double o = outerHalf, i = innerHalf;
  // Outer square 0..3 and inner square 4..7, both counter-clockwise from (-, -).
  const std::vector<std::array<double, 2>> ring = {{-o, -o}, {o, -o}, {o, o}, {-o, o},
                                                   {-i, -i}, {i, -i}, {i, i}, {-i, i}};
  std::vector<std::array<int, 3>> cap;
  // Each side of the frame between the squares is a quad cut in two; k = 3 gives {3, 0, 4} and {3,
  // 4, 7}. The inner square must be the smaller one.
  for (int k = 0; k < 4; ++k) {
    const int a = k, b = (k + 1) % 4;
    cap.push_back({a, b, b + 4});
    cap.push_back({a, b + 4, a + 4});
  }
  // The inner loop runs clockwise to keep the solid on its left, so its walls face into the hole.
  Shape s = Prism("block with a hole", ring, cap, {{0, 1, 2, 3}, {4, 7, 6, 5}}, height);
  return s;
}

Shape Rotated(const Shape& shape, std::mt19937& random, const KIVMathPoint& shift) {
  // Four normal draws scaled to unit length give a uniformly distributed quaternion, hence a
  // uniformly random rotation. The distribution is local, so no cached draw passes from one call
  // to the next.
  std::normal_distribution<double> gauss;
  double q[4];
  double norm = 0;
  for (double& c : q) {
    c = gauss(random);
    norm += c * c;
  }
  norm = std::sqrt(norm);
  for (double& c : q) c /= norm;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  Shape s = shape;
  // The results are rounded, so points that shared a plane before may be slightly off it
  // afterwards.
  for (KIVMathPoint& p : s.points) {
    const KIVMathPoint o = p;
    p = KIVMathPoint(r[0][0] * o.x + r[0][1] * o.y + r[0][2] * o.z + shift.x,
                     r[1][0] * o.x + r[1][1] * o.y + r[1][2] * o.z + shift.y,
                     r[2][0] * o.x + r[2][1] * o.y + r[2][2] * o.z + shift.z);
  }
  return s;
}

Shape Turned(const Shape& shape, double angleAboutZ, const KIVMathPoint& shift) {
  Shape s = shape;
  const double c = std::cos(angleAboutZ), d = std::sin(angleAboutZ);
  // z is only shifted, so points at equal height stay at exactly equal height.
  for (KIVMathPoint& p : s.points) p = KIVMathPoint(c * p.x - d * p.y + shift.x, d * p.x + c * p.y + shift.y, p.z + shift.z);
  return s;
}

Shape InsideOut(const Shape& shape) {
  Shape s = shape;
  // Reversing the winding negates Volume but leaves Classify unchanged, since both signs it
  // compares flip.
  for (auto& t : s.triangles) std::swap(t[1], t[2]);
  return s;
}

KIVIPolyMesh* MakeMesh(const Shape& shape) { return KIVDUXTestMeshShapes::MakeMesh(shape.points, shape.triangles); }

std::vector<RationalPoint> Snap(const Shape& shape, double step) {
  std::vector<RationalPoint> points;
  // The conversion takes the double's exact value, so a step of 0.1 is the nearest double, not
  // 1/10. The step must not be zero. With step 0.25, a coordinate 0.6 gives 2.4, rounds to 2 and
  // becomes 1/2. Points closer than the step can merge and leave triangles without area.
  const mpq_class q(step);
  for (const KIVMathPoint& p : shape.points)
    points.push_back({mpq_class(std::nearbyint(p.x / step)) * q, mpq_class(std::nearbyint(p.y / step)) * q,
                      mpq_class(std::nearbyint(p.z / step)) * q});
  return points;
}

mpq_class Volume(const std::vector<RationalPoint>& p, const std::vector<std::array<int, 3>>& triangles) {
  // Sums six times the signed volume of the tetrahedron from the origin to each triangle. The
  // origin's position cancels out only for a closed mesh. A cube of side 2 centred on it gives 12
  // times 4, and 48 / 6 = 8.
  mpq_class six = 0;
  for (const auto& t : triangles) {
    const RationalPoint &a = p[size_t(t[0])], &b = p[size_t(t[1])], &c = p[size_t(t[2])];
    six += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return six / 6;
}

// Counts the triangles hit by a ray from q towards +x: 1 is inside, 0 outside, and -1 undecided,
// when q lies on a triangle or the ray's line meets a border. The line counts in both directions,
// so a border behind q also gives -1. The mesh must be closed for the parity to mean anything.
int Classify(const std::vector<RationalPoint>& p, const std::vector<std::array<int, 3>>& triangles, const KIVMathPoint& q) {
  const mpq_class x(q.x), y(q.y), z(q.z);
  int crossings = 0;
  for (const auto& t : triangles) {
    const RationalPoint &a = p[size_t(t[0])], &b = p[size_t(t[1])], &c = p[size_t(t[2])];
    // Triangles whose projection on (y, z) leaves out the ray's foot cannot be crossed.
    if ((a[1] < y && b[1] < y && c[1] < y) || (a[1] > y && b[1] > y && c[1] > y) ||
        (a[2] < z && b[2] < z && c[2] < z) || (a[2] > z && b[2] > z && c[2] > z))
      continue;
    const int s0 = sgn(Orient2(a, b, y, z)), s1 = sgn(Orient2(b, c, y, z)), s2 = sgn(Orient2(c, a, y, z));
    const mpq_class area = Orient2(a, b, c[1], c[2]);
    if (area == 0) {
      // All zero puts the foot on the line the triangle projects to, and the range test above has
      // already limited it to the triangle's extent.
      if (s0 == 0 && s1 == 0 && s2 == 0) return -1;
      continue;  // seen edge-on: the neighbours decide
    }
    if (s0 == 0 || s1 == 0 || s2 == 0) {
      // With a zero among them, agreeing signs put the foot on the border. Mixed signs put it on
      // an edge's extension: for (0, 0), (1, 0), (3, 3) and foot (2, 0) the signs are 0, -1, +1, a
      // miss.
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return -1;
      continue;
    }
    if (s0 != s1 || s1 != s2) continue;
    // The plane's x at the foot, against the point's x.
    const mpq_class nx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
    const mpq_class ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
    const mpq_class nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    const mpq_class side = nx * (x - a[0]) + ny * (y - a[1]) + nz * (z - a[2]);
    if (side == 0) return -1;
    // side equals nx times (x minus the plane's x at the foot), and nx equals area, so it is not
    // zero here. Differing signs mean the plane lies ahead: with nx = 2 and the plane at 3, x = 1
    // gives -4 and counts, x = 5 gives 4 and does not.
    if (sgn(side) != sgn(nx)) ++crossings;
  }
  return crossings % 2;
}
}  // namespace KIVDUXTestExactMeshes
