/*
 * Checks the oriented box KIVMathOBB together with the axis-aligned KIVMathBox and the vector
 * helpers. Boxes come from an aligned box, from a centre with axes and half lengths, or from a
 * point set through DefineElements, and are then tested for corner numbering, intersection,
 * containment and growth. Results that plain arithmetic gives are compared directly, while those
 * that pass through rotations get a small tolerance.
 */
#include "KIVDUXMathUtilities.h"
#include "KIVMathOBB.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {
// Turns the box by angleZ radians about the z direction through its centre c. The extents hx, hy
// and hz are half lengths along the turned axes, so a full side is twice as long.
KIVMathOBB RotatedBox(const KIVMathPoint& c, double angleZ, double hx, double hy, double hz) {
  const double ca = std::cos(angleZ), sa = std::sin(angleZ);
  const KIVMathVector axes[3] = {{ca, sa, 0}, {-sa, ca, 0}, {0, 0, 1}};
  const double half[3] = {hx, hy, hz};
  return KIVMathOBB(c, axes, half);
}
}  // namespace

TEST(KIVMathOBBTest, CornerNumberingIsBinary) {
  KIVMathOBB box(KIVMathBox(0, 0, 0, 1, 2, 3));
  KIVMathPoint c[8];
  box.GetCorners(c);
  for (int k = 0; k < 8; ++k) {
    // Bit 0 of k selects the high x, bit 1 the high y and bit 2 the high z: corner 5, binary 101,
    // is (1, 0, 3).
    EXPECT_EQ(c[k].x, (k & 1) ? 1.0 : 0.0) << k;
    EXPECT_EQ(c[k].y, (k & 2) ? 2.0 : 0.0) << k;
    EXPECT_EQ(c[k].z, (k & 4) ? 3.0 : 0.0) << k;
  }
  KIVMathPoint v[8];
  KIVDUXMathUtilities::VisitBoxVertices(KIVMathBox(0, 0, 0, 1, 2, 3), v);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(v[k], c[k]);
  EXPECT_DOUBLE_EQ(box.GetVolume(), 6.0);
}

TEST(KIVMathOBBTest, IsIntersectingTable) {
  const KIVMathOBB unit(KIVMathBox(0, 0, 0, 1, 1, 1));
  // Expected values are 1 for an intersection, touching included, 0 for none and -1 when the other
  // box is unset. For the separated diamond, the centre projects on the diagonal at 1.25 * sqrt(2)
  // = 1.768, so its near face is at 1.468, beyond the cube's edge at 1.414. With the centre at 1.1
  // the near face is at 1.256 and the boxes overlap.
  struct Case {
    const char* name;
    KIVMathOBB other;
    int expected;
  } cases[] = {
      {"disjoint along x", KIVMathOBB(KIVMathBox(2, 0, 0, 3, 1, 1)), 0},
      {"touching a face", KIVMathOBB(KIVMathBox(1, 0, 0, 2, 1, 1)), 1},
      {"touching an edge", KIVMathOBB(KIVMathBox(1, 1, 0, 2, 2, 1)), 1},
      {"touching a corner", KIVMathOBB(KIVMathBox(1, 1, 1, 2, 2, 2)), 1},
      {"overlapping", KIVMathOBB(KIVMathBox(0.5, 0.5, 0.5, 2, 2, 2)), 1},
      {"inside", KIVMathOBB(KIVMathBox(0.25, 0.25, 0.25, 0.75, 0.75, 0.75)), 1},
      // A diamond facing the cube's vertical edge: the world axes overlap, only the
      // diamond's own face axis separates it.
      {"rotated, separated", RotatedBox({1.25, 1.25, 0.5}, M_PI / 4, 0.3, 0.3, 0.5), 0},
      {"rotated, overlapping", RotatedBox({1.1, 1.1, 0.5}, M_PI / 4, 0.3, 0.3, 0.5), 1},
      {"empty", KIVMathOBB(), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unit.IsIntersecting(c.other), c.expected) << c.name;
    if (c.expected >= 0) {
      EXPECT_EQ(c.other.IsIntersecting(unit), c.expected) << c.name << " (swapped)";
    }
  }
}

TEST(KIVMathOBBTest, DefineElementsEnclosesRandomPointSets) {
  // The fixed seed makes a failing trial repeatable by its number.
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    // Elongated, rotated, offset clouds, at magnitudes from 1e-3 to 1e6.
    const double scale = std::pow(10.0, -3 + (trial % 10));
    const double offset = scale * 1e3 * u(rng);
    const KIVMathVector dir = KIVMathVector(u(rng), u(rng), u(rng));
    std::vector<KIVMathPoint> pts;
    // Sizes run from 1 to 40, so single points and pairs, whose boxes have no volume, are covered
    // too.
    const int n = 1 + trial % 40;
    for (int i = 0; i < n; ++i) {
      const double t = 10 * u(rng);
      pts.emplace_back(offset + scale * (t * dir.x + 0.1 * u(rng)), offset + scale * (t * dir.y + 0.1 * u(rng)),
                       scale * (t * dir.z + 0.1 * u(rng)));
    }
    KIVMathOBB box;
    box.DefineElements(pts);
    ASSERT_TRUE(box.IsSet());
    for (const KIVMathPoint& p : pts) EXPECT_TRUE(box.IsContaining(p)) << "trial " << trial;
    const KIVMathBox aabb = box.GetBox();
    for (const KIVMathPoint& p : pts) EXPECT_TRUE(aabb.IsInside(p)) << "trial " << trial;
  }
  KIVMathOBB empty;
  empty.DefineElements(nullptr, 0);
  EXPECT_FALSE(empty.IsSet());
}

TEST(KIVMathOBBTest, AbsorbContainingAndInflate) {
  KIVMathOBB a(KIVMathBox(0, 0, 0, 1, 1, 1));
  const KIVMathOBB b = RotatedBox({2, 2, 2}, 0.3, 0.5, 0.2, 0.1);
  EXPECT_FALSE(a.IsContaining(b));
  a.Absorb(b);
  EXPECT_TRUE(a.IsContaining(b, 1e-12));
  EXPECT_TRUE(a.IsContaining(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), 1e-12));
  // Absorbing a turned box extends the receiver along its existing axes and does not refit them.
  EXPECT_EQ(a.GetAxis(0), KIVMathVector(1, 0, 0));  // grown in its own frame

  KIVMathOBB c(KIVMathBox(0, 0, 0, 1, 1, 1));
  c.Inflate(0.5);
  // Inflate moves each face outward by 0.5, so a side grows from 1 to 2 and the volume to 8.
  EXPECT_DOUBLE_EQ(c.GetVolume(), 8.0);
  KIVMathBox box(0, 0, 0, 1, 1, 1);
  box.Inflate(0.01);
  EXPECT_DOUBLE_EQ(box.low[0], -0.01);
  box.AddInside(KIVMathBox(5, 5, 5, 6, 6, 6));
  EXPECT_DOUBLE_EQ(box.high[2], 6.0);
}

TEST(KIVMathUtilitiesTest, OrthogonalBasisAndNormalize) {
  for (const KIVMathVector& axis : {KIVMathVector(0, 0, 1), KIVMathVector(1, 2, 3), KIVMathVector(-1, 0, 0)}) {
    KIVMath3x3Matrix m;
    ASSERT_TRUE(KIVDUXMathUtilities::CompleteOrthogonalBasis(axis, m));
    const KIVMathVector u = m.GetColumn(0), v = m.GetColumn(1), w = m.GetColumn(2);
    KIVMathVector n = axis;
    n.Normalize();
    EXPECT_NEAR((w - n).Norm(), 0, 1e-15);
    EXPECT_NEAR(u.Dot(v), 0, 1e-15);
    EXPECT_NEAR(u.Cross(v).Dot(w), 1, 1e-15);  // right-handed
  }
  KIVMath3x3Matrix m;
  EXPECT_FALSE(KIVDUXMathUtilities::CompleteOrthogonalBasis(KIVMathVector(0, 0, 0), m));
  KIVMathVector zero;
  // A zero vector has no direction: Normalize reports failure and leaves it as it was, where a
  // division by its length would give NaN.
  EXPECT_FALSE(zero.Normalize());
  EXPECT_EQ(zero, KIVMathVector(0, 0, 0));
}
