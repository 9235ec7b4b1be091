/*
 * Fits, combines and tests boxes given by a centre, three axes and half extents. Fitting projects
 * points on a set of axes and widens the result slightly for rounding; both the fit to a point
 * cloud and the merging of two boxes go through it. The axes for a cloud come from the
 * eigenvectors of its covariance. Containment and intersection work by projection too, so they
 * rely on unit axes at right angles. A box that is not set holds nothing and is handled apart in
 * the tests.
 */
#include "KIVMathOBB.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Relative margin added around enclosing boxes: covers the rounding of the
// projections and of a later evaluation of the corners from centre and axes.
constexpr double kRelativeMargin = 1e-12;

// Eigenvectors of a symmetric 3x3 matrix by cyclic Jacobi rotations (columns of v).
void SymmetricEigenvectors(double a[3][3], double v[3][3]) {
  // v starts as the identity and gathers each rotation. The matrix a is overwritten on the way,
  // and its diagonal tends to the eigenvalues.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = (i == j) ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    // The limit is relative to the diagonal, so the size of the coordinates does not matter. The
    // test for exactly 0 covers the zero matrix, where 0 < 0 would not stop the loop.
    if (off < 1e-30 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2]) || off == 0.0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        // t is the tangent of the rotation that makes a[p][q] zero, taking the smaller of the two
        // possible angles, at most 45 degrees. With both diagonal entries 2 and a[p][q] = 1, theta
        // is 0, t is 1, c and s are about 0.707, and the diagonal becomes 1 and 3.
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // The rows are turned after the columns by the same angle. Both passes together keep a
        // symmetric.
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
}

// Box of the points along three unit axes, centred in that frame, with the margin.
KIVMathOBB FitAlongAxes(const KIVMathPoint* points, size_t count, const KIVMathVector axes[3]) {
  double lo[3], hi[3];
  // Starting from reversed infinities, the first point sets both bounds. At least one point is
  // needed for finite extents.
  for (int i = 0; i < 3; ++i) { lo[i] = std::numeric_limits<double>::infinity(); hi[i] = -lo[i]; }
  double magnitude = 0.0;
  for (size_t k = 0; k < count; ++k) {
    const KIVMathPoint& p = points[k];
    magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (int i = 0; i < 3; ++i) {
      const double d = axes[i].x * p.x + axes[i].y * p.y + axes[i].z * p.z;
      lo[i] = std::min(lo[i], d);
      hi[i] = std::max(hi[i], d);
    }
  }
  // The margin follows the size of the coordinates, not of the box, since rounding grows with the
  // distance from the origin: coordinates up to 1000 give about 1e-9. The tiny second term keeps
  // it above zero when all the points are at the origin.
  const double margin = kRelativeMargin * magnitude + std::numeric_limits<double>::min();
  double half[3];
  KIVMathVector c(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    half[i] = (hi[i] - lo[i]) / 2 + margin;
    // The midpoints are distances along the axes, so adding up axis times midpoint leads back to
    // world coordinates.
    c += axes[i] * ((hi[i] + lo[i]) / 2);
  }
  return KIVMathOBB(KIVMathPoint(c), axes, half);
}

}  // namespace

KIVMathOBB::KIVMathOBB(const KIVMathBox& box) {
  if (!box.set) return;
  center = box.GetCenter();
  for (int i = 0; i < 3; ++i) halfExtent[i] = (box.high[i] - box.low[i]) / 2;
  set = true;
}

KIVMathOBB::KIVMathOBB(const KIVMathPoint& c, const KIVMathVector axes[3], const double half[3]) {
  center = c;
  for (int i = 0; i < 3; ++i) { axis[i] = axes[i]; halfExtent[i] = half[i]; }
  set = true;
}

void KIVMathOBB::GetCorners(KIVMathPoint corners[8]) const {
  for (int k = 0; k < 8; ++k) {
    KIVMathPoint p = center;
    // Bit i of k picks the side along axis i. For k = 5, binary 101, the corner is on the plus
    // side of axes 0 and 2 and on the minus side of axis 1.
    for (int i = 0; i < 3; ++i) p += axis[i] * ((k >> i) & 1 ? halfExtent[i] : -halfExtent[i]);
    corners[k] = p;
  }
}

std::vector<KIVMathPoint> KIVMathOBB::GetCorners() const {
  std::vector<KIVMathPoint> c(8);
  GetCorners(c.data());
  return c;
}

KIVMathBox KIVMathOBB::GetBox() const {
  KIVMathBox b;
  if (!set) return b;
  for (int j = 0; j < 3; ++j) {
    // The reach along a world axis is the sum of what each half extent contributes to it. Half
    // extents 2 and 1 turned by 45 degrees in the xy plane reach (2 + 1) * 0.707, about 2.12,
    // along x.
    const double r = std::fabs(axis[0][j]) * halfExtent[0] + std::fabs(axis[1][j]) * halfExtent[1] +
                     std::fabs(axis[2][j]) * halfExtent[2];
    const double margin = kRelativeMargin * (std::fabs(center[j]) + r);
    b.low[j] = center[j] - r - margin;
    b.high[j] = center[j] + r + margin;
  }
  b.set = true;
  return b;
}

// Keeps this box's axes and refits centre and extents round the 16 corners of both boxes. The
// result holds both but need not be the smallest such box. An unset box takes over the other one
// whole.
void KIVMathOBB::Absorb(const KIVMathOBB& other) {
  if (!other.set) return;
  if (!set) { *this = other; return; }
  KIVMathPoint pts[16];
  GetCorners(pts);
  other.GetCorners(pts + 8);
  const KIVMathVector axes[3] = {axis[0], axis[1], axis[2]};
  *this = FitAlongAxes(pts, 16, axes);
}

bool KIVMathOBB::IsContaining(const KIVMathPoint& p, double tol) const {
  if (!set) return false;
  const KIVMathVector d = p - center;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(d.Dot(axis[i])) > halfExtent[i] + tol) return false;
  return true;
}

bool KIVMathOBB::IsContaining(const KIVMathOBB& other, double tol) const {
  if (!set || !other.set) return false;
  KIVMathPoint c[8];
  other.GetCorners(c);
  // A box is convex, so if its eight corners are inside, all of it is.
  for (const KIVMathPoint& p : c)
    if (!IsContaining(p, tol)) return false;
  return true;
}

// Separating axis test: two boxes are apart exactly when their projections on one of 15 directions
// do not overlap, namely the 3 axes of each and the 9 cross products. Returns 1 when they meet, 0
// when apart and -1 when either is not set.
int KIVMathOBB::IsIntersecting(const KIVMathOBB& other) const {
  if (!set || !other.set) return -1;
  const KIVMathVector t = other.center - center;
  auto separated = [&](const KIVMathVector& l) {
    const double n2 = l.SquareNorm();
    if (n2 < 1e-24) return false;  // degenerate cross product of parallel axes
    // ra and rb are the half lengths of the two projections. The direction need not have unit
    // length, as both sides of the comparison scale with it. Two aligned cubes of half extent 1
    // with centres 3 apart along x give 3 > 2 and are separate; at 2 apart they touch and meet.
    double ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += halfExtent[i] * std::fabs(axis[i].Dot(l));
      rb += other.halfExtent[i] * std::fabs(other.axis[i].Dot(l));
    }
    const double dist = std::fabs(t.Dot(l));
    // Touching is meeting: separated only when strictly apart beyond rounding.
    const double slack = 1e-12 * (ra + rb + dist);
    return dist > ra + rb + slack;
  };
  for (int i = 0; i < 3; ++i) {
    if (separated(axis[i])) return 0;
    if (separated(other.axis[i])) return 0;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated(axis[i].Cross(other.axis[j]))) return 0;
  return 1;
}

// Tries a box along the world axes and one along the principal axes of the points, and keeps the
// one with the smaller volume. The aligned box also serves whenever no usable frame comes out.
void KIVMathOBB::DefineElements(const KIVMathPoint* points, size_t count) {
  *this = KIVMathOBB();
  if (!points || count == 0) return;
  const KIVMathVector worldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  KIVMathOBB aligned = FitAlongAxes(points, count, worldAxes);
  // Up to three points lie in one plane, so the principal axes are not worked out for them.
  if (count < 4) { *this = aligned; return; }

  KIVMathVector mean(0, 0, 0);
  for (size_t k = 0; k < count; ++k) mean += points[k].AsVector();
  mean = mean / static_cast<double>(count);
  double cov[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // The sums are not divided by the count, because scaling the matrix leaves its eigenvectors
  // unchanged.
  for (size_t k = 0; k < count; ++k) {
    const KIVMathVector d = points[k].AsVector() - mean;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) cov[i][j] += d[i] * d[j];
  }
  double v[3][3];
  SymmetricEigenvectors(cov, v);
  KIVMathVector axes[3];
  for (int j = 0; j < 3; ++j) {
    axes[j] = KIVMathVector(v[0][j], v[1][j], v[2][j]);
    if (!axes[j].Normalize()) { *this = aligned; return; }
  }
  // Re-orthogonalise and make the frame right-handed.
  axes[1] = axes[1] - axes[0] * axes[0].Dot(axes[1]);
  if (!axes[1].Normalize()) { *this = aligned; return; }
  // The third eigenvector is replaced by the cross product, which is at right angles to the other
  // two and fixes the handedness.
  axes[2] = axes[0].Cross(axes[1]);
  if (!axes[2].Normalize()) { *this = aligned; return; }
  KIVMathOBB principal = FitAlongAxes(points, count, axes);
  *this = principal.GetVolume() < aligned.GetVolume() ? principal : aligned;
}

void KIVMathOBB::Inflate(double d) {
  if (!set) return;
  // Each side moves by d, so the full size along an axis changes by 2d.
  for (int i = 0; i < 3; ++i) halfExtent[i] += d;
}

double KIVMathOBB::GetVolume() const {
  return set ? 8.0 * halfExtent[0] * halfExtent[1] * halfExtent[2] : 0.0;
}
