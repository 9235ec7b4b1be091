/*
 * Checks the sign predicates for planes and for points given as the meeting of three planes, using
 * inputs where plain double arithmetic would lose the answer. Planes and points are built through
 * the shared helpers, then passed as raw pointers while the scoped references keep them alive.
 * Answers are three-way, with KIVDUXNotEvaluated as a fourth value for unusable input. The last
 * test also reads counters that outlive a single call, so it resets them first.
 */
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

using namespace KIVDUXBSPPredicates;

TEST(KIVDUXBSPPredicates, SidesOfALatticePointIncludingExactDegeneracies) {
  PlaneRef x = MakePlane(1, 0, 0, -1), y = MakePlane(0, 1, 0, -2), z = MakePlane(0, 0, 1, -3);
  PointRef p = MakePoint(x.Get(), y.Get(), z.Get());  // (1, 2, 3)
  ASSERT_TRUE(p->IsValid());
  EXPECT_EQ(p->GetApproximatedPoint(), KIVMathPoint(1, 2, 3));
  struct Case { double a, b, c, d; KIVDUXExtendedBool side; };
  // The expected side is the sign of a*x + b*y + c*z + d at (1, 2, 3): the second row gives 1 + 2
  // + 3 - 5 = 1, hence KIVDUXTrue. In the 1e300 rows the large terms cancel and only ±2e-300 is
  // left, which a rounded double sum would drop.
  const Case cases[] = {
      {1, 1, 1, -6, KIVDUXNeither},       // through the point, not one of its planes
      {1, 1, 1, -5, KIVDUXTrue},
      {-1, -1, -1, 5, KIVDUXFalse},
      {3, -3, 1, 0, KIVDUXNeither},       // 3 - 6 + 3
      {0x1p-200, 0x1p-200, 0, -0x1p-200 * 3, KIVDUXNeither},
      {0x1p200, 0, 0, -0x1p200, KIVDUXNeither},  // x's plane scaled: the coincidence shortcut
      {1e300, 1e-300, 0, -1e300, KIVDUXTrue},    // mixed magnitudes: 1e-300 * 2 > 0
      {1e300, -1e-300, 0, -1e300, KIVDUXFalse},
  };
  // The point's coordinates are exact doubles here, so the overloads taking a KIVMathPoint must
  // agree with those taking the three-plane point.
  for (const Case& c : cases) {
    PlaneRef q = MakePlane(c.a, c.b, c.c, c.d);
    EXPECT_EQ(IsPointInFrontOfPlane(q.Get(), p.Get()), c.side) << c.a << " " << c.b << " " << c.c << " " << c.d;
    EXPECT_EQ(IsPointInFrontOfPlaneFast(q.Get(), p.Get()), c.side);
    EXPECT_EQ(IsPointInFrontOfPlane(q.Get(), KIVMathPoint(1, 2, 3)), c.side);
    EXPECT_EQ(IsPointInFrontOfPlaneFast(q.Get(), KIVMathPoint(1, 2, 3)), c.side);
  }
  EXPECT_EQ(IsPointInFrontOfPlane(x.Get(), p.Get()), KIVDUXNeither);
}

TEST(KIVDUXBSPPredicates, InvalidInputsAnswerTwo) {
  // x2 is the plane x = -0.5, parallel to x, so x, y and x2 have no common point.
  PlaneRef x = MakePlane(1, 0, 0, 0), y = MakePlane(0, 1, 0, 0), x2 = MakePlane(2, 0, 0, 1);
  PlaneRef zero = MakePlane(0, 0, 0, 1), nan = MakePlane(std::nan(""), 0, 1, 0);
  bool ok = true;
  // CreatePoint is called directly because MakePoint discards the ok flag. A failed call still
  // returns an object, which can be queried and must be released like a valid one.
  PointRef parallel = PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(x.Get(), y.Get(), x2.Get(), ok));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(parallel->IsValid());
  EXPECT_TRUE(std::isinf(parallel->GetApproximationErrorBound()[0]));
  PlaneRef z = MakePlane(0, 0, 1, 0);
  PointRef origin = MakePoint(x.Get(), y.Get(), z.Get());
  EXPECT_EQ(IsPointInFrontOfPlane(z.Get(), parallel.Get()), KIVDUXNotEvaluated);
  EXPECT_EQ(IsPointInFrontOfPlane(zero.Get(), origin.Get()), KIVDUXNotEvaluated);
  EXPECT_EQ(IsPointInFrontOfPlane(nan.Get(), origin.Get()), KIVDUXNotEvaluated);
  EXPECT_EQ(IsPointInFrontOfPlane(zero.Get(), KIVMathPoint(0, 0, 0)), KIVDUXNotEvaluated);
  EXPECT_EQ(IsPointInFrontOfPlane(z.Get(), KIVMathPoint(0, 0, std::numeric_limits<double>::infinity())),
            KIVDUXNotEvaluated);
  EXPECT_EQ(ArePointsEqual(parallel.Get(), origin.Get()), KIVDUXNotEvaluated);
  EXPECT_EQ(ArePlanesCoincident(zero.Get(), z.Get()), KIVDUXNotEvaluated);
  EXPECT_FALSE(zero->IsValid());
  EXPECT_FALSE(nan->IsValid());
}

TEST(KIVDUXBSPPredicates, PointEqualityAndPlaneCoincidence) {
  PlaneRef x = MakePlane(1, 0, 0, 0), y = MakePlane(0, 1, 0, 0), z = MakePlane(0, 0, 1, 0);
  // With z = 0, diagonal gives x + y = 0 and tilted gives x - y = 0, so both coordinates are zero.
  PlaneRef diagonal = MakePlane(1, 1, 0, 0), tilted = MakePlane(1, -1, 1, 0), shifted = MakePlane(1, 1, 1, -1e-300);
  PointRef a = MakePoint(x.Get(), y.Get(), z.Get());
  PointRef b = MakePoint(diagonal.Get(), tilted.Get(), z.Get());   // also the origin
  PointRef c = MakePoint(z.Get(), x.Get(), y.Get());               // same planes, other order
  PointRef d = MakePoint(x.Get(), y.Get(), shifted.Get());         // (0, 0, 1e-300)
  EXPECT_EQ(ArePointsEqual(a.Get(), b.Get()), KIVDUXTrue);
  EXPECT_EQ(ArePointsEqual(a.Get(), c.Get()), KIVDUXTrue);
  EXPECT_EQ(ArePointsEqual(a.Get(), d.Get()), KIVDUXFalse);
  EXPECT_EQ(ArePointsEqual(d.Get(), d.Get()), KIVDUXTrue);

  // pNeg is p times -2^-300, the same plane facing the other way.
  PlaneRef p = MakePlane(1, 2, 3, 4), p3 = MakePlane(3, 6, 9, 12), pNeg = MakePlane(-0x1p-300, -0x1p-299, -3 * 0x1p-300, -0x1p-298);
  // 2^-50 is the spacing of doubles just above 4, so this is the smallest step up in d.
  PlaneRef near = MakePlane(1, 2, 3, 4 + 0x1p-50);
  EXPECT_EQ(ArePlanesCoincident(p.Get(), p3.Get()), KIVDUXTrue);
  EXPECT_EQ(ArePlanesCoincident(p.Get(), pNeg.Get()), KIVDUXTrue);
  EXPECT_EQ(ArePlanesCoincident(p.Get(), near.Get()), KIVDUXFalse);
  EXPECT_EQ(CoincidentOrientation(p.Get(), p3.Get()), KIVDUXTrue);
  EXPECT_EQ(CoincidentOrientation(p.Get(), pNeg.Get()), KIVDUXFalse);
  EXPECT_EQ(CoincidentOrientation(p.Get(), near.Get()), KIVDUXNeither);
  // Coincident planes must hash alike whatever their scale or sign, or a lookup by hash would miss
  // them.
  EXPECT_EQ(p->GetSharingHash(), pNeg->GetSharingHash());
  EXPECT_EQ(p->GetSharingHash(), p3->GetSharingHash());
}

TEST(KIVDUXBSPPredicates, DeterminantDotProductAndBoxCrossing) {
  PlaneRef x = MakePlane(1, 0, 0, 0), y = MakePlane(0, 1, 0, 0), z = MakePlane(0, 0, 1, 0);
  PlaneRef xy = MakePlane(1, 1, 0, 5), tiny = MakePlane(1, 1, 0x1p-1074, 0);
  EXPECT_EQ(SignOf3PlanesDeterminant(x.Get(), y.Get(), z.Get()), 1);
  EXPECT_EQ(SignOf3PlanesDeterminant(y.Get(), x.Get(), z.Get()), -1);
  EXPECT_EQ(SignOf3PlanesDeterminant(x.Get(), y.Get(), xy.Get()), 0);
  // The determinant is exactly 2^-1074, the smallest positive double, and must not be taken for
  // zero.
  EXPECT_EQ(SignOf3PlanesDeterminant(x.Get(), y.Get(), tiny.Get()), 1);
  EXPECT_EQ(SignOf3DimDotProduct({1, 1, 0}, {1, -1, 0}), 0);
  EXPECT_EQ(SignOf3DimDotProduct({1e300, 1e-300, 0}, {1e-300, 1e300, 0}), 1);
  EXPECT_EQ(SignOf3DimDotProduct({0.1, 0.2, 0.3}, {-0.3, 0, 0.1}), 0);  // the two products are the same double product

  const KIVMathOBB box(KIVMathBox(0, 0, 0, 1, 1, 1));
  KIVDUXExtendedBool side = KIVDUXNotEvaluated;
  PlaneRef cut = MakePlane(1, 0, 0, -0.5), touch = MakePlane(1, 0, 0, 0), away = MakePlane(-1, 0, 0, -2);
  // The corners at x = 0 give -0.5 and those at x = 1 give 0.5. The side is checked only for
  // planes that do not cross.
  EXPECT_NE(IsCrossingOBB(cut.Get(), box, &side), 0);
  EXPECT_EQ(IsCrossingOBB(touch.Get(), box, &side), 0);
  EXPECT_EQ(side, KIVDUXTrue);  // four corners on, four in front
  EXPECT_EQ(IsCrossingOBB(away.Get(), box, &side), 0);
  EXPECT_EQ(side, KIVDUXFalse);
}

TEST(KIVDUXBSPPredicates, StatisticsCountFilterFallThrough) {
  PlaneRef x = MakePlane(1, 0, 0, -1), y = MakePlane(0, 1, 0, -2), z = MakePlane(0, 0, 1, -3);
  PointRef p = MakePoint(x.Get(), y.Get(), z.Get());
  PlaneRef through = MakePlane(1, 1, 1, -6), away = MakePlane(1, 1, 1, 0);
  ResetStatistics();
  // The value here is 6, far enough from zero for the filter to decide. The next query's value is
  // exactly 0, which needs the exact evaluation counted below.
  EXPECT_EQ(IsPointInFrontOfPlane(away.Get(), p.Get()), KIVDUXTrue);
  EXPECT_EQ(IsPointInFrontOfPlane(through.Get(), p.Get()), KIVDUXNeither);
  EXPECT_EQ(IsPointInFrontOfPlane(x.Get(), p.Get()), KIVDUXNeither);  // identity shortcut: not a query
  const Statistics s = GetStatistics();
  EXPECT_EQ(s.queries, 2u);
  EXPECT_EQ(s.exactEvaluations, 1u);
}

}  // namespace
