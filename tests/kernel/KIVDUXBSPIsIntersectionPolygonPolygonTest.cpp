/*
 * Checks the test that tells whether two polygons in space cross each other. Most cases put one
 * polygon on z = 0 and the other on y = 0, so both planes meet in the x axis and the answer comes
 * down to whether two intervals on that axis overlap. Crossing cases are asked in both orders,
 * since swapping the polygons must not change the answer. The remaining cases cover polygons on
 * one common plane, which gives a third answer, and input that makes Run fail.
 */
#include "KIVDUXBSPIsIntersectionPolygonPolygon.h"

#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;

const double kPlaneZ0[4] = {0, 0, 1, 0};   // holds the x axis
const double kPlaneY0[4] = {0, -1, 0, 0};  // holds the x axis; normal -y, so corners run (x, z) counter-clockwise
// This plane and the next one describe z = 0 again, once with scaled coefficients and once with
// the normal turned round, so comparing coefficients directly would not recognise them.
const double kPlaneZ0Doubled[4] = {0, 0, 2, 0};
const double kPlaneZ0Opposite[4] = {0, 0, -1, 0};

// Without points the polygon has only its planes, and its number of points is 0 until they are
// built.
PolygonRef InZ0(std::vector<KIVMathPoint> corners, const double* plane = kPlaneZ0, bool withPoints = true) {
  return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(plane, corners, withPoints));
}
PolygonRef InY0(const std::vector<KIVMathPoint>& corners, bool withPoints = true) {
  return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kPlaneY0, corners, withPoints));
}

KIVDUXExtendedBool Intersect(KIVDUXBSPPolygon* a, KIVDUXBSPPolygon* b) {
  KIVDUXBSPIsIntersectionPolygonPolygon test(a, b);
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a failed
  // run the answer is still read and returned.
  EXPECT_EQ(KIVDUXNoError, test.Run());
  return test.IsIntersection();
}

// Rectangles crossing the x axis over [low, high]: their chords on the common line.
PolygonRef ChordInZ0(double low, double high) {
  // The sides at low and high run from y = -1 to y = 1 and so cross the axis exactly there, which
  // makes the chord [low, high].
  return InZ0({{low, -1, 0}, {high, -1, 0}, {high, 1, 0}, {low, 1, 0}});
}
PolygonRef ChordInY0(double low, double high, bool withPoints = true) {
  return InY0({{low, 0, -1}, {high, 0, -1}, {high, 0, 1}, {low, 0, 1}}, withPoints);
}
}  // namespace

TEST(KIVDUXBSPIsIntersectionPolygonPolygon, ChainLinkedTrianglesIntersect) {
  // Each pierces the other's plane inside the other: chords [-0.5, 2.5] and [2.375, 4.625].
  PolygonRef first = InZ0({{-1, -1, 0}, {3, -1, 0}, {1, 3, 0}});
  // The axis is a quarter of the way up this triangle, so its left side crosses at 2 + 1.5 / 4 =
  // 2.375. The two chords share only the short stretch from 2.375 to 2.5.
  PolygonRef second = InY0({{2, 0, -1}, {5, 0, -1}, {3.5, 0, 3}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(KIVDUXTrue, Intersect(first.Get(), second.Get()));
  EXPECT_EQ(KIVDUXTrue, Intersect(second.Get(), first.Get()));
  // Moved apart along the common line, they miss each other.
  PolygonRef away = InY0({{3, 0, -1}, {6, 0, -1}, {4.5, 0, 3}});
  // Moved by 1, the chord starts at 3.375, past the end of the first one at 2.5.
  EXPECT_EQ(KIVDUXFalse, Intersect(first.Get(), away.Get()));
  EXPECT_EQ(KIVDUXFalse, Intersect(away.Get(), first.Get()));
}

// The chords always lie on one line; the answer must be the overlap of their interiors.
TEST(KIVDUXBSPIsIntersectionPolygonPolygon, CollinearChordsAgainstIntervalOverlap) {
  struct Interval { double low, high; };
  std::vector<std::pair<Interval, Interval>> cases = {
      {{0, 1}, {2, 3}}, {{2, 3}, {0, 1}}, {{0, 2}, {1, 3}}, {{0, 3}, {1, 2}}, {{1, 2}, {0, 3}},
      {{0, 1}, {1, 2}}, {{1, 2}, {0, 1}}, {{0, 1}, {0, 1}}, {{0, 2}, {0, 1}}, {{0, 2}, {1, 2}}};
  std::mt19937 random(9);
  std::uniform_int_distribution<int> end(0, 8);
  for (int i = 0; i < 60; ++i) {
    int a = end(random), b = end(random), c = end(random), d = end(random);
    // Equal ends would give a rectangle without width, so such draws are dropped and fewer than 60
    // random cases may be added.
    if (a == b || c == d) continue;
    cases.push_back({{double(std::min(a, b)), double(std::max(a, b))}, {double(std::min(c, d)), double(std::max(c, d))}});
  }
  for (const auto& [first, second] : cases) {
    // The strict comparison makes touching chords a miss: for [0, 1] and [1, 2] it asks whether 1
    // < 1.
    const bool overlap = std::max(first.low, second.low) < std::min(first.high, second.high);
    PolygonRef p = ChordInZ0(first.low, first.high);
    PolygonRef q = ChordInY0(second.low, second.high);
    SCOPED_TRACE(testing::Message() << "[" << first.low << ", " << first.high << "] and [" << second.low << ", "
                                    << second.high << "]");
    EXPECT_EQ(overlap ? KIVDUXTrue : KIVDUXFalse, Intersect(p.Get(), q.Get()));
    EXPECT_EQ(overlap ? KIVDUXTrue : KIVDUXFalse, Intersect(q.Get(), p.Get()));
  }
}

TEST(KIVDUXBSPIsIntersectionPolygonPolygon, NoCrossingOrTouching) {
  PolygonRef base = InZ0({{0, -1, 0}, {3, -1, 0}, {3, 1, 0}, {0, 1, 0}});
  // Wholly above z = 0, and touching it at one vertex inside the base: no sign change.
  PolygonRef above = InY0({{1, 0, 1}, {2, 0, 1}, {1.5, 0, 2}});
  PolygonRef touching = InY0({{1, 0, 0}, {2, 0, 1}, {1.5, 0, 2}});
  // Standing on z = 0 along a whole side.
  PolygonRef standing = InY0({{1, 0, 0}, {2, 0, 0}, {1.5, 0, 2}});
  // The base does cross the plane y = 0, so only the fact that the other polygon stays on one side
  // of z = 0 can decide, whichever of the two is passed first.
  for (KIVDUXBSPPolygon* other : {above.Get(), touching.Get(), standing.Get()}) {
    EXPECT_EQ(KIVDUXFalse, Intersect(base.Get(), other));
    EXPECT_EQ(KIVDUXFalse, Intersect(other, base.Get()));
  }
}

TEST(KIVDUXBSPIsIntersectionPolygonPolygon, SamePlaneIsUndecided) {
  PolygonRef first = InZ0({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  KIVDUXScopedRef<KIVDUXBSPPolygon> sameObject =
      KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(first->GetSupportingPlane()));
  // The boundaries come first, because UpdatePoints works the points out from them. This polygon
  // shares the very plane object of the first one.
  sameObject->AddBoundaries(*first);
  ASSERT_EQ(KIVDUXNoError, sameObject->UpdatePoints());
  // Lies well apart from the first polygon and is still undecided: a common plane settles the
  // answer before any positions count.
  PolygonRef doubled = InZ0({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, kPlaneZ0Doubled);
  // The corners run the other way round because they are ordered as seen from the reversed normal.
  PolygonRef opposite = InZ0({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, kPlaneZ0Opposite);
  for (KIVDUXBSPPolygon* other : {sameObject.Get(), doubled.Get(), opposite.Get()})
    EXPECT_EQ(KIVDUXNeither, Intersect(first.Get(), other));
}

TEST(KIVDUXBSPIsIntersectionPolygonPolygon, MissingInputIsAnError) {
  PolygonRef first = InZ0({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  {
    KIVPYXScopedRecording recording;
    KIVDUXBSPIsIntersectionPolygonPolygon test(nullptr, first.Get());
    EXPECT_EQ(KIVDUXFailure, test.Run());
    // A failed run also answers False, so a caller has to look at the code to tell a miss from an
    // error.
    EXPECT_EQ(KIVDUXFalse, test.IsIntersection());
    // The whole message is compared, with colour marks and source position, so moving the null
    // check within its source file changes the expected text.
    EXPECT_EQ(
        "<c:12>[E] Error Null Pointer : (m_pPolygon1) ( Error happened in function "
        "KIVDUXBSPIsIntersectionPolygonPolygon::Run / Source : src/kernel/KIVDUXBSPIsIntersectionPolygonPolygon.cpp / "
        "Line : 46)<c:7>\n",
        recording.sink.TextWithColors());
  }
  {
    KIVPYXScopedRecording recording;
    KIVDUXBSPIsIntersectionPolygonPolygon test(first.Get(), nullptr);
    EXPECT_EQ(KIVDUXFailure, test.Run());
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Error Null Pointer : (m_pPolygon2)"));
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Line : 47)"));
    KIVDUXExtendedBool between = KIVDUXTrue;
    int edge = 7;
    EXPECT_EQ(KIVDUXFailure, test.IsPointBetweenTwoPoints(nullptr, 0, 1, first.Get(), between, edge));
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Error Null Pointer : (iPoint)"));
  }
  // A crossing edge declared on the other polygon's own plane: the chord end cannot be built.
  PolygonRef base = ChordInZ0(0, 2);
  PolygonRef malformed = ChordInY0(1, 3);
  // A chord end is the meeting point of both supporting planes and an edge plane. Here two of the
  // three are the same plane, so they have no single point in common.
  malformed->SetEdgePlane(0, base->GetSupportingPlane(), 1);
  {
    KIVPYXScopedRecording recording;
    KIVDUXBSPIsIntersectionPolygonPolygon test(base.Get(), malformed.Get());
    EXPECT_EQ(KIVDUXImpossibleCase, test.Run());
    EXPECT_EQ(KIVDUXFalse, test.IsIntersection());
    EXPECT_NE(std::string::npos, recording.sink.Text().find("Error Invalid Point : (chord end)"));
  }
  // Polygons whose points are not built yet are answered as if they were.
  PolygonRef cross = ChordInZ0(0, 2);
  PolygonRef bare = ChordInY0(1, 3, false);
  // Makes sure that the points really are missing before the run. The chords [0, 2] and [1, 3]
  // overlap, so the answer must be True all the same.
  ASSERT_EQ(0, bare->GetNbPoints());
  EXPECT_EQ(KIVDUXTrue, Intersect(cross.Get(), bare.Get()));
}
