/*
 * Places points on a line at coordinates that doubles cannot hold or tell apart, and checks that a
 * comparator still separates and sorts them. The comparator takes the line, the two ends of an
 * edge and an evaluator, and its order follows the line's direction, not the order in which points
 * were made. A second test takes a point held as three planes and has a builder turn it into
 * double coordinates within a tolerance, reporting apart whether a point exists and whether the
 * tolerance was met.
 */
#include "KIVDUXBSPLine.h"
#include "KIVDUXBSPPointBuilder.h"
#include "KIVDUXBSPPointOnEdgeComparator.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

TEST(KIVDUXBSPPointOnEdgeComparator, OrdersPointsOfALineExactly) {
  // The line y = z = 0 (written with tilted planes, so the direction is not an axis).
  PlaneRef a = MakePlane(0, 1, 1, 0), b = MakePlane(0, 1, -1, 0);
  // The direction is the cross product of the normals: (0, 1, 1) x (0, 1, -1) = (-2, 0, 0). It
  // points towards -x, so the sorted list below runs from x = 2 down to x = -1e-300.
  KIVDUXBSPLine line(a.Get(), b.Get());
  EXPECT_EQ(line.GetDirection(), KIVMathVector(-2, 0, 0));
  std::vector<PlaneRef> cuts;
  std::vector<PointRef> at;
  // x = 0, 1/3, 1/3 + 2^-50 / 3 (closer than any double can tell), 1, 2 and -1e-300.
  const double cut[][2] = {{1, 0}, {3, -1}, {3, -(1 + 0x1p-50)}, {1, -1}, {1, -2}, {1, 1e-300}};
  for (const auto& c : cut) {
    cuts.push_back(MakePlane(c[0], 0, 0, c[1]));
    at.push_back(MakePoint(a.Get(), b.Get(), cuts.back().Get()));
  }
  // This point has x = 1/3, between the two ends, but y = 1. Being off the line is what must fail
  // both the inside test and the sort.
  PlaneRef other = MakePlane(0, 1, 0, -1);
  PointRef off = MakePoint(other.Get(), cuts[1].Get(), MakePlane(0, 0, 1, 0).Get());
  KIVDUXBSPPredicatesEvaluator evaluator;
  // From x = 1 to x = 0.
  KIVDUXBSPPointOnEdgeComparator comparator(line, at[3].Get(), at[0].Get(), evaluator);
  EXPECT_TRUE(comparator.IsStrictlyInsideEdge(at[1].Get(), nullptr));
  EXPECT_TRUE(comparator.IsStrictlyInsideEdge(at[2].Get(), nullptr));
  EXPECT_FALSE(comparator.IsStrictlyInsideEdge(at[0].Get(), nullptr));
  EXPECT_FALSE(comparator.IsStrictlyInsideEdge(at[3].Get(), nullptr));
  EXPECT_FALSE(comparator.IsStrictlyInsideEdge(at[4].Get(), nullptr));
  EXPECT_FALSE(comparator.IsStrictlyInsideEdge(at[5].Get(), nullptr));
  EXPECT_FALSE(comparator.IsStrictlyInsideEdge(off.Get(), nullptr));
  std::vector<KIVDUXBSPPoint*> points = {at[5].Get(), at[1].Get(), at[4].Get(), at[2].Get(), at[0].Get()};
  ASSERT_EQ(comparator.SortPoints(points), KIVDUXNoError);
  const std::vector<KIVDUXBSPPoint*> expected = {at[4].Get(), at[2].Get(), at[1].Get(), at[0].Get(), at[5].Get()};
  EXPECT_EQ(points, expected);
  points.push_back(off.Get());
  EXPECT_NE(comparator.SortPoints(points), KIVDUXNoError);
}

TEST(KIVDUXBSPPointBuilder, MeetsTheToleranceItIsGiven) {
  PlaneRef x = MakePlane(3, 0, 0, -1), y = MakePlane(1, 1, 0, 0), z = MakePlane(0, 1, 3, -0.5);
  PointRef p = MakePoint(x.Get(), y.Get(), z.Get());
  KIVDUXBSPPointBuilder builder(*p);
  builder.SetTolerance(0.01);
  EXPECT_EQ(builder.GetTolerance(), 0.01);
  bool ok = false, within = false;
  builder.Run(ok, within);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(within);
  KIVMathPoint r;
  builder.GetResult(r);
  EXPECT_NEAR(r.x, 1.0 / 3, 1e-15);
  builder.SetTolerance(0.0);
  builder.Run(ok, within);
  EXPECT_FALSE(within);  // no double is the exact 1/3
  // 6x - 2 = 0 is 3x - 1 = 0 doubled, so these planes have no single common point and Run has to
  // say so through ok.
  PlaneRef x2 = MakePlane(6, 0, 0, -2);
  PointRef invalid = MakePoint(x.Get(), x2.Get(), z.Get());
  KIVDUXBSPPointBuilder none(*invalid);
  none.Run(ok, within);
  EXPECT_FALSE(ok);
}

}  // namespace
