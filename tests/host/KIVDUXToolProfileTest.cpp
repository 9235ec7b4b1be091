/*
 * Tool outlines are built as half profiles, with x the distance from the axis and y the height,
 * and followed through what is done to them: discretising, offsetting, merging straight runs,
 * classifying and converting to truncated cones. Small builders make the outlines, and the results
 * are compared with values worked out from plain geometry. Offsetting and merging change the tool
 * in place, so those tests build fresh tools. The last test runs the steps in sequence and checks
 * that the kind of the rebuilt polyline is still the one expected.
 */
#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXToolUtilities.h"
#include <cmath>
#include <random>

namespace {
typedef KIVDUXScopedRef<KIVDUXAnalyticalTool> ToolRef;

// The first point becomes the start and each later one ends a straight element, so n points give n
// - 1 elements. The list must not be empty.
ToolRef Polyline(const std::vector<KIVMathPoint2D>& points) {
  ToolRef tool = ToolRef::Adopt(KIVCreateDUXAnalyticalTool(points.front()));
  for (size_t i = 1; i < points.size(); ++i) tool->AppendProfilePoint(points[i], true, 0);
  return tool;
}

// Ball end mill of radius r and length h: quarter arc from the tip, side, top.
ToolRef Ball(double r, double h) {
  // The arc ends at (r, r) around the centre (0, r), so the side needs h greater than r to run
  // upward.
  ToolRef tool = ToolRef::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
  tool->AppendProfileArc({r, r}, {0, r}, true, true);
  tool->AppendProfilePoint({r, h}, true, 0);
  tool->AppendProfilePoint({0, h}, true, 0);
  return tool;
}

// Flat bottom out to r - c, then a quarter arc of radius c about (r - c, c). BullNose(5, 1, 20)
// has its corner centre at (4, 1).
ToolRef BullNose(double r, double c, double h) {
  ToolRef tool = ToolRef::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
  tool->AppendProfilePoint({r - c, 0}, true, 0);
  tool->AppendProfileArc({r, c}, {r - c, c}, true, true);
  tool->AppendProfilePoint({r, h}, true, 0);
  tool->AppendProfilePoint({0, h}, true, 0);
  return tool;
}

// Sagitta of the chord ab of a circle of the given radius: the largest distance from
// the chord to its arc.
double Sagitta(const KIVMathPoint2D& a, const KIVMathPoint2D& b, double radius) {
  // Half the chord, the radius and the distance from centre to chord form a right triangle. With
  // radius 5 and a chord of 6 that distance is 4, so the sagitta is 1. Half the chord must not
  // exceed the radius.
  const double half = std::hypot(b.x - a.x, b.y - a.y) / 2.0;
  return radius - std::sqrt(radius * radius - half * half);
}
}  // namespace

class KIVDUXToolProfileTest : public KIVDUXTestHostLeakCheck {};

TEST_F(KIVDUXToolProfileTest, QuarterArcPointsLieOnTheCircleWithinTheChordalTolerance) {
  const double radius = 5.0;
  for (double tolerance : {0.05, 0.01, 0.001, 1e-5}) {
    ToolRef tool = ToolRef::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
    tool->AppendProfileArc({radius, radius}, {0, radius}, true, true);
    // Starts as a failure, so the check below passes only if the call itself reports success.
    KIVDUXErrorTypes error = KIVDUXFailure;
    const auto points = KIVDUXToolUtilities::DiscretizeProfile2(error, tool.Get(), tolerance, 0.001);
    ASSERT_EQ(error, KIVDUXNoError);
    // Fewest chords within the tolerance: n = ceil((pi / 2) / (2 acos(1 - tol / r))).
    const int expected = static_cast<int>(std::ceil((M_PI / 2) / (2 * std::acos(1 - tolerance / radius))));
    // The arc, about 7.854 long, has room for 7853 pieces of the minimal length 0.001. The
    // tolerances here need 6, 13, 40 and 393 chords, so the cap does not lower any of them.
    const int minimalLengthCap = static_cast<int>(std::floor((M_PI / 2) * radius / 0.001));
    EXPECT_EQ(static_cast<int>(points.size()) - 1, std::min(expected, minimalLengthCap)) << tolerance;
    EXPECT_EQ(points.front().x, 0.0);
    EXPECT_EQ(points.front().y, 0.0);
    // Exact comparison: the end of the arc has to be the given point, not one recomputed from an
    // angle with rounding.
    EXPECT_EQ(points.back().x, radius);
    EXPECT_EQ(points.back().y, radius);
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(std::hypot(points[i].x, points[i].y - radius), radius, 1e-12);
      if (i > 0 && expected <= minimalLengthCap) {
        EXPECT_LE(Sagitta(points[i - 1], points[i], radius), tolerance * (1 + 1e-9));
      }
    }
  }
}

TEST_F(KIVDUXToolProfileTest, FixedParallelsSplitEveryArcEqually) {
  ToolRef tool = BullNose(5, 1, 20);
  KIVDUXErrorTypes error = KIVDUXFailure;
  const auto points = KIVDUXToolUtilities::DiscretizeProfileFixedParallels(error, tool.Get(), 8, 0.001);
  ASSERT_EQ(error, KIVDUXNoError);
  // start, bottom rim, 8 arc points (the last the arc's end), side top, top centre.
  ASSERT_EQ(points.size(), 12u);
  for (int k = 0; k <= 8; ++k) {
    // Angles run from straight down to level with the corner centre (4, 1): k = 0 is the bottom
    // rim (4, 0) and k = 8 the arc's end (5, 1). The offset of 1 in the index skips the start
    // point on the axis.
    const double a = -M_PI / 2 + k * (M_PI / 2) / 8;
    EXPECT_NEAR(points[1 + k].x, 4 + std::cos(a), 1e-12);
    EXPECT_NEAR(points[1 + k].y, 1 + std::sin(a), 1e-12);
  }
}

TEST_F(KIVDUXToolProfileTest, DiscretisationErrors) {
  KIVDUXErrorTypes error = KIVDUXNoError;
  EXPECT_TRUE(KIVDUXToolUtilities::DiscretizeProfile2(error, nullptr, 0.01, 0.001).empty());
  // No tool is a plain failure, while a tool that has a start but no element gets its own error
  // code.
  EXPECT_EQ(error, KIVDUXFailure);
  ToolRef empty = ToolRef::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
  EXPECT_TRUE(KIVDUXToolUtilities::DiscretizeProfile2(error, empty.Get(), 0.01, 0.001).empty());
  EXPECT_EQ(error, KIVDUXToolNotDiscretisable);
  ToolRef ball = Ball(5, 20);
  // NaN needs its own case, because every ordering comparison with it is false and a test for "not
  // above zero" written as tolerance <= 0 would let it through.
  for (double tolerance : {0.0, -1.0, double(NAN)}) {
    EXPECT_TRUE(KIVDUXToolUtilities::DiscretizeProfile2(error, ball.Get(), tolerance, 0.001).empty());
    EXPECT_EQ(error, KIVDUXToolNotDiscretisable);
  }
  EXPECT_TRUE(KIVDUXToolUtilities::DiscretizeProfileFixedParallels(error, ball.Get(), 0, 0.001).empty());
  EXPECT_EQ(error, KIVDUXToolNotDiscretisable);
  // A start that is not a number or has a negative radius gives no tool at all, so callers must
  // check for null before use.
  EXPECT_EQ(KIVCreateDUXAnalyticalTool({NAN, 0}), nullptr);
  EXPECT_EQ(KIVCreateDUXAnalyticalTool({-1, 0}), nullptr);
  EXPECT_LT(ball->AppendProfilePoint({1, 1}, true, 1), 0);               // an arc needs its centre
  EXPECT_LT(ball->AppendProfileArc({3, 3}, {0, 0}, true, true), 0);      // ends on different circles
}

TEST_F(KIVDUXToolProfileTest, OffsetMovesEveryPointOutwardAndKeepsTheStartOnTheAxis) {
  const double d = 0.0002;
  // Flat end mill: the offset outline is known exactly.
  ToolRef flat = Polyline({{0, 0}, {5, 0}, {5, 20}, {0, 20}});
  ASSERT_EQ(flat->GetToolImpl()->OffsetProfile(d), KIVDUXNoError);
  KIVDUXErrorTypes error = KIVDUXFailure;
  auto points = KIVDUXToolUtilities::DiscretizeProfile2(error, flat.Get(), 0.01, 0.0);
  // Each corner moves by d along both of its sides, while the two end points move in height alone:
  // they stay at x = 0, or the tool would get a hole or overlap along its axis.
  const std::vector<KIVMathPoint2D> expected{{0, -d}, {5 + d, -d}, {5 + d, 20 + d}, {0, 20 + d}};
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(points[i].y, expected[i].y, 1e-12);
  }
  EXPECT_EQ(points.front().x, 0.0);
  EXPECT_EQ(points.back().x, 0.0);

  // Ball end mill: the arc grows by d about its centre, the side moves out by d.
  ToolRef ball = Ball(5, 20);
  ASSERT_EQ(ball->GetToolImpl()->OffsetProfile(d), KIVDUXNoError);
  const KIVDUXToolProfile* profile = ball->GetProfile();
  EXPECT_EQ(profile->GetStartPoint().x, 0.0);
  EXPECT_NEAR(profile->GetStartPoint().y, -d, 1e-12);
  points = KIVDUXToolUtilities::DiscretizeProfile2(error, ball.Get(), 1e-4, 0.0);
  for (const auto& p : points) {
    // Up to the height of the arc's centre, points must lie on a circle of radius 5.0002 about the
    // unmoved centre (0, 5). Above that, points off the axis and below the top belong to the side.
    if (p.y <= 5.0) {
      EXPECT_NEAR(std::hypot(p.x, p.y - 5.0), 5.0 + d, 1e-9) << p.x << " " << p.y;
    } else if (p.x > 0.0 && p.y < 20.0) {
      EXPECT_NEAR(p.x, 5.0 + d, 1e-12);
    }
  }
  EXPECT_NEAR(points.back().y, 20 + d, 1e-12);
  EXPECT_EQ(points.back().x, 0.0);

  // A tapered tool from a point: the start slides down the offset side to the axis.
  ToolRef vee = Polyline({{0, 0}, {3, 4}, {0, 4}});
  ASSERT_EQ(vee->GetToolImpl()->OffsetProfile(d), KIVDUXNoError);
  // The side from (0, 0) to (3, 4) is slanted, so its offset meets the axis lower than d: at y =
  // -5d / 3, about -0.000333 for d = 0.0002.
  const KIVMathPoint2D start = vee->GetProfile()->GetStartPoint();
  EXPECT_EQ(start.x, 0.0);
  // On the line 4x - 3y = 5d (the side moved by d along its outward normal (4, -3) / 5).
  EXPECT_NEAR(-3 * start.y, 5 * d, 1e-12);
}

TEST_F(KIVDUXToolProfileTest, RemoveColinearSegmentMergesOnlyStraightRuns) {
  // The six elements hold two needless points on straight runs, (2, 0) and (5, 10), and a tiny
  // step to (5, 10.00001). Bottom, side and top are what remains.
  ToolRef tool = Polyline({{0, 0}, {2, 0}, {5, 0}, {5, 10}, {5, 10.00001}, {5, 20}, {0, 20}});
  tool->GetToolImpl()->RemoveColinearSegment(1e-4f);
  const KIVDUXToolProfile* p = tool->GetProfile();
  ASSERT_EQ(p->GetNbElements(), 3);
  EXPECT_EQ(p->GetElement(0).GetEndPoint(), KIVMathPoint2D(5, 0));
  EXPECT_EQ(p->GetElement(1).GetEndPoint(), KIVMathPoint2D(5, 20));
  EXPECT_EQ(p->GetElement(2).GetEndPoint(), KIVMathPoint2D(0, 20));
  // A point that turns back along the line is a real corner of the outline.
  ToolRef back = Polyline({{0, 0}, {5, 0}, {3, 0}, {3, 5}, {0, 5}});
  back->GetToolImpl()->RemoveColinearSegment(1e-4f);
  // The outline goes out to (5, 0) and back to (3, 0) on the same line. Merging the two would lose
  // the reach to 5, so all four elements stay.
  EXPECT_EQ(back->GetProfile()->GetNbElements(), 4);
}

TEST_F(KIVDUXToolProfileTest, KindFollowsTheShape) {
  // Holds a reference to its tool, so the tools live as long as the table.
  struct Case {
    const char* name;
    ToolRef tool;
    int kind;
  };
  // A flat bottom with one side up to a flat top is a cylinder if the side is upright and a
  // truncated cone if it slants. An arc anywhere decides for the kind with arcs, other straight
  // outlines are general, and a profile that starts off the axis or has no element is not usable.
  Case cases[] = {
      {"flat end mill", Polyline({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindCylinder},
      {"tapered", Polyline({{0, 0}, {2, 0}, {4, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindTruncatedCone},
      {"ball", Ball(5, 20), KIVDUXAnalyticalTool::KindWithArcs},
      {"bull-nose", BullNose(5, 1, 20), KIVDUXAnalyticalTool::KindWithArcs},
      {"pointed", Polyline({{0, 0}, {3, 4}, {0, 4}}), KIVDUXAnalyticalTool::KindGeneral},
      {"stepped", Polyline({{0, 0}, {2, 0}, {2, 5}, {4, 5}, {4, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindGeneral},
      {"off the axis", Polyline({{1, 0}, {5, 0}, {5, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindNotUsable},
      {"no element", ToolRef::Adopt(KIVCreateDUXAnalyticalTool({0, 0})), KIVDUXAnalyticalTool::KindNotUsable},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tool->GetToolKind(), c.kind) << c.name;
}

TEST_F(KIVDUXToolProfileTest, TruncatedConesOfConvexToolsFollowTheSideFromTheBottomRim) {
  // The first value is the chord tolerance, the same 0.01 from which the expected number of arc
  // chords is computed further down.
  const KIVDUXAnalyticalToolImpl::DataForAnalyticalConversion settings{0.01, 0.0, 20, 1};
  // One output serves all the conversions, so each must replace the points and counts left by the
  // one before.
  DUXAnalyticalTool out;
  KIVUnicodeString message;
  ToolRef tapered = Polyline({{0, 0}, {2, 0}, {4, 20}, {0, 20}});
  ASSERT_TRUE(tapered->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  // Only the side makes a cone; the flat bottom and top make none. The points are the cone ends in
  // order, so there is always one more of them than there are cones.
  ASSERT_EQ(out.m_NbTruncatedCones, 1);
  EXPECT_EQ(out.m_ProfilePoints[0], std::make_pair(2.0f, 0.0f));
  EXPECT_EQ(out.m_ProfilePoints[1], std::make_pair(4.0f, 20.0f));
  EXPECT_EQ(out.m_Convexity, 1);

  // Bull-nose: one cone per arc chord, all on the circle, then the side.
  ToolRef bull = BullNose(5, 1, 20);
  ASSERT_TRUE(bull->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  EXPECT_EQ(out.m_Convexity, 1);
  EXPECT_EQ(out.m_NbTruncatedCones, static_cast<int>(out.m_ProfilePoints.size()) - 1);
  // For the corner radius 1 a chord may span 2 acos(0.99), about 0.283, and a quarter turn needs
  // 5.55 of those, so 6 chords. With the side that makes 7 cones.
  const int arcChords = static_cast<int>(std::ceil((M_PI / 2) / (2 * std::acos(1 - 0.01 / 1.0))));
  EXPECT_EQ(out.m_NbTruncatedCones, arcChords + 1);
  for (int k = 0; k <= arcChords; ++k)
    EXPECT_NEAR(std::hypot(out.m_ProfilePoints[k].first - 4.0, out.m_ProfilePoints[k].second - 1.0), 1.0, 1e-6);

  // A waist makes the tool non-convex: converted, but said so.
  ToolRef waist = Polyline({{0, 0}, {5, 0}, {3, 10}, {5, 20}, {0, 20}});
  ASSERT_TRUE(waist->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  EXPECT_EQ(out.m_Convexity, 0);

  // Without a flat bottom the first cone starts from the apex.
  ToolRef ball = Ball(5, 20);
  ASSERT_TRUE(ball->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  EXPECT_EQ(out.m_ProfilePoints.front(), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(out.m_NbTruncatedCones, static_cast<int32_t>(out.m_ProfilePoints.size()) - 1);
  ToolRef vbit = Polyline({{0, 0}, {3, 3}, {3, 10}, {0, 10}});
  ASSERT_TRUE(vbit->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  // One cone from the apex to (3, 3) and one for the upright side.
  EXPECT_EQ(out.m_NbTruncatedCones, 2);
  // A profile that leaves the axis neither flat nor upward has no first cone.
  ToolRef down = Polyline({{0, 1}, {3, 0}, {3, 10}, {0, 10}});
  // The outline falls from (0, 1) to (3, 0), so the conversion returns false and puts the reason
  // in the message.
  EXPECT_FALSE(down->GetToolImpl()->ConvertToGPUDataStructures(out, 0, settings, message));
  EXPECT_EQ(message.GetString(), "the tool has no flat bottom");
}

TEST_F(KIVDUXToolProfileTest, UsabilityReportsClosureAndConvexity) {
  bool closed = false, convex = false;
  EXPECT_TRUE(Ball(5, 20)->IsUsable(closed, convex));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(convex);
  // This outline stops at (5, 20) without returning to the axis. It is reported as open but still
  // counts as usable, so a caller that needs a closed tool has to look at the flag.
  EXPECT_TRUE(Polyline({{0, 0}, {5, 0}, {5, 20}})->IsUsable(closed, convex));
  EXPECT_FALSE(closed);
  // The step out from radius 2 to 4 makes an inward corner, which costs the convexity but neither
  // closure nor usability.
  EXPECT_TRUE(Polyline({{0, 0}, {2, 0}, {2, 5}, {4, 5}, {4, 20}, {0, 20}})->IsUsable(closed, convex));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(convex);
  // Starting off the axis, here at 0.5, is what makes a profile unusable.
  EXPECT_FALSE(Polyline({{0.5, 0}, {5, 0}, {5, 20}, {0, 20}})->IsUsable(closed, convex));
}

TEST_F(KIVDUXToolProfileTest, DiscretisedToolKeepsTheKindTheSweepsChooseBy) {
  // The sweeper's road: offset, merge colinear segments, discretise, rebuild as a polyline;
  // the generator manager then asks the polyline for its kind.
  struct Case {
    const char* name;
    ToolRef tool;
    // The kind after rebuilding, which for the ball and the bull-nose is no longer the one with
    // arcs.
    int kind;
  };
  Case cases[] = {
      {"flat end mill", Polyline({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindCylinder},
      {"tapered", Polyline({{0, 0}, {2, 0}, {4, 20}, {0, 20}}), KIVDUXAnalyticalTool::KindTruncatedCone},
      {"ball", Ball(5, 20), KIVDUXAnalyticalTool::KindGeneral},
      {"bull-nose", BullNose(5, 1, 20), KIVDUXAnalyticalTool::KindGeneral},
  };
  for (Case& c : cases) {
    ASSERT_EQ(c.tool->GetToolImpl()->OffsetProfile(0.0002), KIVDUXNoError);
    c.tool->GetToolImpl()->RemoveColinearSegment(1e-4f);
    KIVDUXErrorTypes error = KIVDUXFailure;
    // The 20 parallels divide arcs and leave straight elements whole, so the flat and the tapered
    // tool keep their four corners and with them their kind.
    const auto points = KIVDUXToolUtilities::DiscretizeProfileFixedParallels(error, c.tool.Get(), 20, 0.001);
    ASSERT_EQ(error, KIVDUXNoError) << c.name;
    // Rebuilding uses straight elements alone, so a former arc is now a run of chords and the tool
    // falls into the general kind.
    ToolRef discretised = Polyline(points);
    EXPECT_EQ(discretised->GetToolKind(), c.kind) << c.name;
    // The rebuilt start must still lie on the axis, within 0.001, after the offset and the
    // discretising.
    EXPECT_LE(discretised->GetProfile()->GetStartPoint().x, 0.001) << c.name;
  }
}
