// The predicates against an independent oracle: exact rationals from the doubles,
// the meet solved by Gaussian elimination, the sides evaluated in rationals.
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace KIVDUXBSPPredicates;

mpq_class Rational(double x) {
  mpq_class r;
  // A finite double is an integer times a power of two, so it converts without rounding.
  // Infinities and NaN have no rational value and must not be passed.
  mpq_set_d(r.get_mpq_t(), x);  // exact for every finite double
  return r;
}

// The single common point of three planes, or false.
bool OracleMeet(const KIVDUXBSPPlane* const planes[3], mpq_class x[3]) {
  mpq_class m[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = Rational(planes[i]->GetCoefficient(j));
    // The plane equation ax + by + cz + d = 0 becomes the row a, b, c | -d, hence the negated
    // offset. For 3x - 1 = 0 the row is 3, 0, 0 | 1 and gives x = 1/3.
    m[i][3] = -Rational(planes[i]->GetCoefficient(3));
  }
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    while (pivot < 3 && m[pivot][col] == 0) ++pivot;
    // No pivot left means that the normals are linearly dependent: the planes are parallel, share
    // a line or have no common point. The caller's x is not written in this case and must not be
    // read.
    if (pivot == 3) return false;
    for (int j = 0; j < 4; ++j) std::swap(m[col][j], m[pivot][j]);
    for (int r = 0; r < 3; ++r) {
      if (r == col || m[r][col] == 0) continue;
      const mpq_class f = m[r][col] / m[col][col];
      // Starting at col is enough, because the pivot row already holds zeros to the left of it.
      for (int j = col; j < 4; ++j) m[r][j] -= f * m[col][j];
    }
  }
  // Each column was cleared above and below its pivot, so the matrix is diagonal and one division
  // gives each coordinate. The pivots are not zero, or the loop would have returned.
  for (int i = 0; i < 3; ++i) x[i] = m[i][3] / m[i][i];
  return true;
}

int OracleSide(const KIVDUXBSPPlane* q, const mpq_class x[3]) {
  const mpq_class v = Rational((*q)[0]) * x[0] + Rational((*q)[1]) * x[1] + Rational((*q)[2]) * x[2] + Rational((*q)[3]);
  return sgn(v);
}

KIVDUXExtendedBool AsAnswer(int sign) { return sign > 0 ? KIVDUXTrue : (sign < 0 ? KIVDUXFalse : KIVDUXNeither); }

// 1 proportional with a positive factor, -1 negative, 0 not proportional.
int OracleProportional(const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q) {
  // Two rows are proportional when every product p[i] * q[j] equals p[j] * q[i]. The products are
  // taken in rationals, since doubles could round or overflow them. For (3, 0, 0, -1) and (-6, 0,
  // 0, 2), 3 * 2 = -1 * -6 holds; the first coefficients then have opposite signs, so the result
  // is -1.
  int ratioSign = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (Rational((*p)[i]) * Rational((*q)[j]) != Rational((*p)[j]) * Rational((*q)[i])) return 0;
  for (int i = 0; i < 4 && !ratioSign; ++i)
    if ((*p)[i] != 0) ratioSign = ((*p)[i] > 0) == ((*q)[i] > 0) ? 1 : -1;
  return ratioSign;
}

int OracleDeterminant(const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b, const KIVDUXBSPPlane* c) {
  mpq_class m[3][3];
  const KIVDUXBSPPlane* rows[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = Rational((*rows[i])[j]);
  // Expansion along the first row, over the normals alone. The offsets play no part: the sign is 0
  // just when OracleMeet finds no single point.
  const mpq_class det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return sgn(det);
}

// Source of test values from a fixed seed, so a run can be repeated. The engine's output is set by
// the standard but that of the distributions is not, so the cases may differ between standard
// libraries. Integer and Exponent include both ends of their range.
class Generator {
public:
  explicit Generator(uint64_t seed) : m_Random(seed) {}
  int64_t Integer(int64_t bound) { return std::uniform_int_distribution<int64_t>(-bound, bound)(m_Random); }
  int Exponent(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Random); }
  double Uniform() { return std::uniform_real_distribution<double>(-1, 1)(m_Random); }
  bool Coin() { return m_Random() & 1; }
  // A positive or negative scaling by 2^k (k in -200..200), sometimes by 3 too.
  double Scaling() { return std::ldexp(Coin() ? 3.0 : 1.0, Exponent(-200, 200)) * (Coin() ? -1 : 1); }

private:
  std::mt19937_64 m_Random;
};

// Equation n.(X - p) = 0 times s, exact for the small integers used here.
PlaneRef PlaneThrough(const int64_t n[3], const double p[3], double s) {
  // With normals of 26 bits and points of 24 bits each product stays within about 2^50, and the
  // sum of three is under 2^53. So d is exact before the scaling, and the plane really passes
  // through p.
  const double d = -(double(n[0]) * p[0] + double(n[1]) * p[1] + double(n[2]) * p[2]);
  return MakePlane(double(n[0]) * s, double(n[1]) * s, double(n[2]) * s, d * s);
}

// Counts of what the random cases covered. Tests check them at the end, because a run that never
// met a degenerate case, or never left the filter, would pass without proving much.
struct Tally {
  int cases = 0, degenerate = 0, filterDecided = 0, invalid = 0;
};

// Every predicate stage against the oracle for one point and one query plane.
void CheckPointAgainstPlane(const KIVDUXBSPPoint* point, bool valid, const mpq_class x[3], const KIVDUXBSPPlane* q,
                            Tally& tally) {
  ++tally.cases;
  // Without a single meet x holds no answer, so the function returns before using it. The
  // predicate has to report KIVDUXNotEvaluated and not a side.
  if (!valid) {
    ++tally.invalid;
    EXPECT_FALSE(point->IsValid());
    EXPECT_EQ(IsPointInFrontOfPlane(q, point), KIVDUXNotEvaluated);
    return;
  }
  ASSERT_TRUE(point->IsValid());
  const KIVDUXExtendedBool expected = AsAnswer(OracleSide(q, x));
  tally.degenerate += expected == KIVDUXNeither;
  // The filter may decline with KIVDUXNotEvaluated, but an answer it does give must agree with the
  // oracle.
  const KIVDUXExtendedBool filtered = IsPointInFrontOfPlaneFilterStage(q, point);
  if (filtered != KIVDUXNotEvaluated) {
    ++tally.filterDecided;
    ASSERT_EQ(filtered, expected) << "filter certified a wrong sign";
  }
  // The exact stage is called directly for every valid case, also where the filter decided, so
  // both stages are tested on the same inputs.
  ASSERT_EQ(IsPointInFrontOfPlaneExactStage(q, point), expected);
  ASSERT_EQ(IsPointInFrontOfPlane(q, point), expected);
  ASSERT_EQ(IsPointInFrontOfPlaneFast(q, point), expected);
}

void CheckApproximation(const KIVDUXBSPPoint* point, const mpq_class x[3]) {
  const KIVMathPoint a = point->GetApproximatedPoint();
  const double* bound = point->GetApproximationErrorBound();
  for (int i = 0; i < 3; ++i) {
    mpq_class magnitude = abs(x[i]);
    if (!std::isfinite(bound[i]) || !std::isfinite(a[i])) {
      // Only a coordinate beyond the doubles may lack a finite approximation.
      ASSERT_TRUE(magnitude > Rational(1e307)) << "coordinate " << i;
      continue;
    }
    // The difference is taken in rationals, so the check adds no rounding of its own. Equality is
    // allowed: a coordinate that is itself a double may have a bound of 0.
    const mpq_class error = abs(Rational(a[i]) - x[i]);
    ASSERT_TRUE(error <= Rational(bound[i])) << "approximation bound " << i << ": " << a[i] << " +- " << bound[i];
  }
}

// A point on lattice planes through p (integer normals up to 2^normalBits, independently
// scaled), queried with planes through p, next to p, coincident with its planes, nearly
// parallel to them, and random.
void RunLatticeCase(Generator& g, int normalBits, const double p[3], Tally& tally) {
  const int64_t bound = int64_t(1) << normalBits;
  int64_t n[3][3];
  PlaneRef planes[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) n[i][j] = g.Integer(bound);
    // One case in ten, on average, makes the third normal the difference of the first two. The
    // determinant is then 0 and the invalid path gets exercised.
    if (i == 2 && g.Exponent(0, 9) == 0)  // now and then, dependent normals: no single meet
      for (int j = 0; j < 3; ++j) n[2][j] = n[0][j] - n[1][j];
    planes[i] = PlaneThrough(n[i], p, g.Scaling());
  }
  const KIVDUXBSPPlane* raw[3] = {planes[0].Get(), planes[1].Get(), planes[2].Get()};
  mpq_class x[3];
  const bool valid = OracleMeet(raw, x);
  // The flag starts as the opposite of the expected result, so the check on it fails if
  // CreatePoint leaves it untouched.
  bool ok = !valid;
  PointRef point = PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(planes[0].Get(), planes[1].Get(), planes[2].Get(), ok));
  EXPECT_EQ(ok, valid);
  EXPECT_EQ(SignOf3PlanesDeterminant(raw[0], raw[1], raw[2]), OracleDeterminant(raw[0], raw[1], raw[2]));
  if (valid) CheckApproximation(point.Get(), x);

  std::vector<PlaneRef> queries;
  int64_t m[3];
  for (int j = 0; j < 3; ++j) m[j] = g.Integer(bound);
  // A zero normal describes no plane, so it is replaced by (1, 0, 0).
  if (m[0] == 0 && m[1] == 0 && m[2] == 0) m[0] = 1;
  queries.push_back(PlaneThrough(m, p, g.Scaling()));  // through the point
  {
    // The shift is added before the scaling. At p the unscaled sum is +1 or -1 instead of 0, so
    // the expected side is the sign of that shift times the sign of s.
    PlaneRef through = PlaneThrough(m, p, 1.0);
    const double s = g.Scaling();  // next to the point: offset by one unit of the lattice
    queries.push_back(MakePlane((*through)[0] * s, (*through)[1] * s, (*through)[2] * s,
                                ((*through)[3] + (g.Coin() ? 1 : -1)) * s));
  }
  const int k = g.Exponent(0, 2);
  const double s = g.Scaling();
  // A rescaled and perhaps negated copy of one of the point's own planes: the point lies on it,
  // and the coincidence checks below must see through the factor.
  queries.push_back(MakePlane((*planes[k])[0] * s, (*planes[k])[1] * s, (*planes[k])[2] * s, (*planes[k])[3] * s));
  int64_t tilted[3] = {n[k][0] + 1, n[k][1], n[k][2]};  // nearly parallel to plane k, through the point
  queries.push_back(PlaneThrough(tilted, p, g.Scaling()));
  queries.push_back(MakePlane(g.Uniform(), g.Uniform(), g.Uniform(), g.Uniform()));
  for (const PlaneRef& q : queries) {
    CheckPointAgainstPlane(point.Get(), valid, x, q.Get(), tally);
    for (const KIVDUXBSPPlane* own : raw) {
      // Each query is compared with all three planes of the point. The rescaled copy gives
      // coincident pairs of either orientation, and the others give mostly unrelated ones.
      const int o = OracleProportional(own, q.Get());
      EXPECT_EQ(ArePlanesCoincident(own, q.Get()), o ? KIVDUXTrue : KIVDUXFalse);
      EXPECT_EQ(CoincidentOrientation(own, q.Get()), o > 0 ? KIVDUXTrue : (o < 0 ? KIVDUXFalse : KIVDUXNeither));
    }
  }
  if (valid) {
    // Another triple through the same point, and one through a lattice neighbour.
    PlaneRef same[3], moved[3];
    const double q[3] = {p[0], p[1] + 1, p[2]};
    for (int i = 0; i < 3; ++i) {
      // The same three planes in rotated order and with new factors. Equality must come from the
      // position, as neither the plane objects nor their coefficients need match.
      same[i] = PlaneThrough(n[(i + 1) % 3], p, g.Scaling());
      // Keeping the normals and moving the common point by one unit in y leaves the meet valid, so
      // the two points differ in that coordinate alone.
      moved[i] = PlaneThrough(n[i], q, g.Scaling());
    }
    PointRef other = MakePoint(same[0].Get(), same[1].Get(), same[2].Get());
    PointRef neighbour = MakePoint(moved[0].Get(), moved[1].Get(), moved[2].Get());
    EXPECT_EQ(ArePointsEqual(point.Get(), other.Get()), KIVDUXTrue);
    EXPECT_EQ(ArePointsEqual(point.Get(), neighbour.Get()), KIVDUXFalse);
  }
}

TEST(KIVDUXBSPPredicatesOracle, LatticePlanesScaledNegatedAndNearlyParallel) {
  Generator g(20261231);
  Tally tally;
  for (int round = 0; round < 1500; ++round) {
    // Small lattices give exact floating cofactors; 26-bit normals make them round.
    const int normalBits = round % 3 == 0 ? 4 : (round % 3 == 1 ? 12 : 26);
    // The point range shrinks as the normals grow, which keeps n.p within the 53 bits of a double.
    const int64_t pointBound = normalBits == 26 ? (int64_t(1) << 24) : (int64_t(1) << 20);
    const double p[3] = {double(g.Integer(pointBound)), double(g.Integer(pointBound)), double(g.Integer(pointBound))};
    RunLatticeCase(g, normalBits, p, tally);
    // A fatal assertion in a helper leaves only that helper, so the test itself has to look for
    // the failure and stop.
    if (HasFatalFailure()) return;
  }
  // The table must really exercise both stages and the degeneracies.
  EXPECT_GT(tally.degenerate, tally.cases / 4);
  // Three of the five queries per point pass through it, so a quarter is a cautious floor for the
  // degenerate count. The filter needs a floor as well, or the exact stage could be doing all the
  // work unnoticed.
  EXPECT_GT(tally.filterDecided, tally.cases / 4);
  EXPECT_GT(tally.invalid, 0);
  // At least one valid case must have been left to the exact stage.
  EXPECT_LT(tally.filterDecided, tally.cases - tally.invalid);
}

TEST(KIVDUXBSPPredicatesOracle, DyadicPointsAndTableOfExtremeRows) {
  Generator g(7);
  Tally tally;
  // Dyadic points (multiples of 2^-30) on small normals: exact equations, the point's
  // coordinates far below the unit.
  for (int round = 0; round < 500; ++round) {
    // An integer of up to 2^38 times 2^-30 gives coordinates from -256 to 256 in steps of 2^-30.
    const double p[3] = {std::ldexp(double(g.Integer(int64_t(1) << 38)), -30),
                         std::ldexp(double(g.Integer(int64_t(1) << 38)), -30),
                         std::ldexp(double(g.Integer(int64_t(1) << 38)), -30)};
    RunLatticeCase(g, 8, p, tally);
    if (HasFatalFailure()) return;
  }
  // Rows mixing 1e300 and 1e-300, and magnitudes at both ends.
  const double table[][4] = {
      {1e300, 1e-300, 0, -1e300},   {1e-300, 1e300, 0, 0},       {0, 0, 1e-300, 1e-300},
      {1, 1, 1, -3},                {0x1p-200, 0, 0, -0x1p-200}, {0, 0x1p200, 0x1p200, -0x1p201},
      {1e300, 1e300, 1e-300, 0},    {3, -1e-300, 1e300, -1e300}, {0x1p-1074, 1, 0, 0},
      {1, 0x1p-1074, 0x1p-1074, -1}, {1e-300, 1e-300, 1e-300, -3e-300}, {1e300, 0, 0, 1e300}};
  const int n = sizeof table / sizeof table[0];
  std::vector<PlaneRef> planes;
  // In doubles, products such as 1e300 * 1e300 overflow and 1e-300 * 1e-300 vanish to zero. The
  // rationals keep both, so the oracle's signs hold for these rows too.
  for (const auto& e : table) planes.push_back(MakePlane(e[0], e[1], e[2], e[3]));
  // Taking a < b < c visits each set of three rows once: 220 sets for the 12 rows.
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c) {
        const KIVDUXBSPPlane* raw[3] = {planes[a].Get(), planes[b].Get(), planes[c].Get()};
        mpq_class x[3];
        const bool valid = OracleMeet(raw, x);
        PointRef point = MakePoint(planes[a].Get(), planes[b].Get(), planes[c].Get());
        ASSERT_EQ(point->IsValid(), valid) << a << " " << b << " " << c;
        EXPECT_EQ(SignOf3PlanesDeterminant(raw[0], raw[1], raw[2]), OracleDeterminant(raw[0], raw[1], raw[2]));
        if (valid) CheckApproximation(point.Get(), x);
        // The queries include the three planes that define the point, so every valid set adds
        // degenerate cases.
        for (const PlaneRef& q : planes) CheckPointAgainstPlane(point.Get(), valid, x, q.Get(), tally);
        if (HasFatalFailure()) return;
      }
  EXPECT_GT(tally.degenerate, 0);
}

TEST(KIVDUXBSPPredicatesOracle, DoublePointsAndDotProducts) {
  Generator g(99);
  int degenerate = 0;
  for (int round = 0; round < 4000; ++round) {
    const double x[3] = {std::ldexp(double(g.Integer(1 << 20)), g.Exponent(-12, 12)),
                         std::ldexp(double(g.Integer(1 << 20)), g.Exponent(-12, 12)),
                         std::ldexp(double(g.Integer(1 << 20)), g.Exponent(-12, 12))};
    const KIVMathPoint point(x[0], x[1], x[2]);
    PlaneRef q;
    switch (round % 3) {
      case 0: {  // through the point, when the offset is exact
        // The third component is 1, so the normal cannot be zero. Factors up to 7 on 20-bit
        // integers with exponents from -12 to 12 need at most 49 bits for the offset, so it stays
        // exact.
        const int64_t n[3] = {g.Integer(7), g.Integer(7), 1 + g.Integer(6) * 0};
        q = PlaneThrough(n, x, g.Scaling());
        break;
      }
      case 1:
        q = MakePlane(g.Uniform(), g.Uniform(), g.Uniform(), g.Uniform());
        break;
      default: {  // through the floating evaluation: a hair off
        const double a = g.Uniform(), b = g.Uniform(), c = g.Uniform();
        // The offset is the rounded value of the sum, so the true value at the point is no more
        // than rounding error. Plain double arithmetic cannot be relied on for its sign.
        q = MakePlane(a, b, c, -(a * x[0] + b * x[1] + c * x[2]));
      }
    }
    const mpq_class v = Rational(q->GetCoefficient(0)) * Rational(x[0]) + Rational(q->GetCoefficient(1)) * Rational(x[1]) +
                        Rational(q->GetCoefficient(2)) * Rational(x[2]) + Rational(q->GetCoefficient(3));
    degenerate += sgn(v) == 0;
    // Here the point is given by its doubles, not by three planes, so the oracle evaluates the
    // plane at x directly without solving a meet.
    ASSERT_EQ(IsPointInFrontOfPlane(q.Get(), point), AsAnswer(sgn(v)));
    ASSERT_EQ(IsPointInFrontOfPlaneFast(q.Get(), point), AsAnswer(sgn(v)));
    const KIVMathVector u(g.Uniform(), g.Uniform() * 1e300, std::ldexp(g.Uniform(), -1000));
    // On odd rounds w = (-u.y, u.x, 0) is perpendicular to u, and the terms -u.x * u.y and u.y *
    // u.x cancel to exactly 0. On even rounds the factors 1e300 and 1e-300 meet in the y term.
    const KIVMathVector w = round % 2 ? KIVMathVector(-u.y, u.x, 0) : KIVMathVector(g.Uniform(), g.Uniform() * 1e-300, g.Uniform());
    const mpq_class dot = Rational(u.x) * Rational(w.x) + Rational(u.y) * Rational(w.y) + Rational(u.z) * Rational(w.z);
    ASSERT_EQ(SignOf3DimDotProduct(u, w), sgn(dot));
  }
  // Case 0 comes up in 1334 of the 4000 rounds and lies on the plane each time, so more than 1000
  // zeros are due.
  EXPECT_GT(degenerate, 1000);
}

}  // namespace
