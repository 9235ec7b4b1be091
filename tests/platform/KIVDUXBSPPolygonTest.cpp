/*
 * Builds polygons from a supporting plane and a loop of edge planes, and checks the vertices,
 * sides and reference counts that follow from them. Vertices are completed on demand:
 * UpdatePoints, or the first read of an unresolved side, meets the support with each pair of
 * successive edge planes. A side given as 0 is unresolved and is settled from the vertices, while
 * +1 or -1 is kept. The reversal and insertion tests check that planes, sides and vertices move
 * together, so that vertex k stays between edges k and k+1. The last two tests share one polygon
 * between threads, which replace its points or race to complete them.
 */
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using KIVDUXBSPPredicates::IsPointInFrontOfPlane;

// Every vertex k lies exactly on the support and on edges k and k+1.
void ExpectVertexConvention(const KIVDUXBSPPolygon& polygon) {
  const int n = polygon.GetNbEdges();
  ASSERT_EQ(polygon.GetNbPoints(), n);
  for (int k = 0; k < n; ++k) {
    const KIVDUXBSPPoint* p = polygon.GetCachedPoint(k);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(IsPointInFrontOfPlane(polygon.GetSupportingPlane(), p), KIVDUXNeither) << k;
    EXPECT_EQ(IsPointInFrontOfPlane(polygon.GetEdgePlane(k), p), KIVDUXNeither) << k;
    EXPECT_EQ(IsPointInFrontOfPlane(polygon.GetEdgePlane((k + 1) % n), p), KIVDUXNeither) << k;
  }
}

// The square |x|, |y| <= 1 of z = 0, counter-clockwise about +z, outward edge planes
// except edge 1, given inward: edges (y = -1, x = 1, y = 1, x = -1).
struct Square {
  // A plane (a, b, c, d) is ax + by + cz + d = 0, with its front where the sum is positive. At the
  // centre of the square, edge 1 gives +1 and the other three give -1, so edge 1 resolves to -1
  // and the others to +1.
  PlaneRef support = MakePlane(0, 0, 1, 0);
  PlaneRef edges[4] = {MakePlane(0, -1, 0, -1), MakePlane(-1, 0, 0, 1), MakePlane(0, 1, 0, -1), MakePlane(-1, 0, 0, -1)};
  PolygonRef polygon = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), 4));
  Square() {
    for (auto& e : edges) polygon->AddBoundary(e.Get(), 0);
  }
};

TEST(KIVDUXBSPPolygon, UpdatePointsAndResolvedOrientations) {
  Square s;
  EXPECT_EQ(s.polygon->GetNbPoints(), 0);
  EXPECT_EQ(s.polygon->GetEdgeOrientation(1), -1);  // the first read completes the points
  ASSERT_EQ(s.polygon->GetNbPoints(), 4);
  ExpectVertexConvention(*s.polygon);
  // Vertex 0 is the meet of edges 0 and 1, y = -1 and x = 1; vertex 1 is the meet of edges 1 and
  // 2, x = 1 and y = 1.
  EXPECT_EQ(s.polygon->GetCachedPoint(0)->GetApproximatedPoint(), KIVMathPoint(1, -1, 0));
  EXPECT_EQ(s.polygon->GetCachedPoint(1)->GetApproximatedPoint(), KIVMathPoint(1, 1, 0));
  const int expected[4] = {1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.polygon->GetEdgeOrientation(i), expected[i]) << i;
  // A set point is never recomputed.
  KIVDUXBSPPoint* first = s.polygon->GetCachedPoint(0);
  EXPECT_EQ(s.polygon->UpdatePoints(), KIVDUXNoError);
  EXPECT_EQ(s.polygon->GetCachedPoint(0), first);
  // A given orientation is kept as given.
  PolygonRef given = PolygonRef::Adopt(new KIVDUXBSPPolygon(s.support.Get(), 0));
  // No side is 0 here, so reading one needs no vertices: the point count is 0 before the read and
  // still 0 after it.
  for (int i = 0; i < 4; ++i) given->AddBoundary(s.edges[i].Get(), static_cast<KIVDUXOrientation>(expected[i]));
  EXPECT_EQ(given->GetNbPoints(), 0);
  EXPECT_EQ(given->GetEdgeOrientation(1), -1);
  EXPECT_EQ(given->GetNbPoints(), 0);
}

TEST(KIVDUXBSPPolygon, SlotsByPositionCopiedSidesAndResizedPoints) {
  Square s;
  // Slots 1 and 3 first, then 0 and 2: the loop grows with empty slots.
  PolygonRef byPosition = PolygonRef::Adopt(new KIVDUXBSPPolygon(s.support.Get(), 0));
  // Adding at slot 1 gives two slots and adding at slot 3 gives four. The calls for 0 and 2 then
  // fill the gaps without making the loop longer.
  for (int i : {1, 3, 0, 2}) byPosition->AddBoundary(s.edges[i].Get(), i, 0);
  ASSERT_EQ(byPosition->GetNbEdges(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byPosition->GetEdgePlane(i), s.edges[i].Get());
  ASSERT_EQ(byPosition->UpdatePoints(), KIVDUXNoError);
  ExpectVertexConvention(*byPosition);
  // Copied edges carry their resolved sides, not the 0 they were given.
  PolygonRef copy = PolygonRef::Adopt(new KIVDUXBSPPolygon(s.support.Get(), 0));
  copy->AddBoundaries(*byPosition);
  EXPECT_EQ(copy->GetNbPoints(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(copy->GetEdgeOrientation(i), i == 1 ? -1 : 1);
  EXPECT_EQ(copy->GetNbPoints(), 0);  // nothing had to be resolved
  std::vector<PointRef> held;
  for (KIVDUXBSPPoint* p : byPosition->GetPoints()) held.push_back(PointRef::Share(p));
  // Resizing leaves two empty slots and does not keep the first two vertices. The references of
  // all four old points are given up, so each count falls to 0, which means one holder: the entry
  // in held.
  byPosition->ResizePoints(2);
  EXPECT_EQ(byPosition->GetNbPoints(), 2);
  EXPECT_EQ(byPosition->GetCachedPoint(0), nullptr);
  for (const PointRef& p : held) EXPECT_EQ(p->GetRefCount(), 0);
  // An index outside the loop is answered with null or a default edge, on either side of the
  // range.
  EXPECT_EQ(byPosition->GetCachedPoint(7), nullptr);
  EXPECT_EQ(byPosition->GetEdgePlane(-1), nullptr);
  EXPECT_EQ(byPosition->GetPolygonEdge(9), KIVDUXBSPPolygonEdge());
}

TEST(KIVDUXBSPPolygon, UpdatePointsErrors) {
  PlaneRef z = MakePlane(0, 0, 1, 0), x = MakePlane(1, 0, 0, 0), x2 = MakePlane(2, 0, 0, -1), y = MakePlane(0, 1, 0, 0);
  PolygonRef missing = PolygonRef::Adopt(new KIVDUXBSPPolygon(z.Get(), 0));
  missing->AddBoundary(x.Get(), 0);
  missing->AddBoundary(y.Get(), 2, 0);  // slot 1 stays empty
  EXPECT_EQ(missing->GetNbEdges(), 3);
  EXPECT_EQ(missing->UpdatePoints(), KIVDUXFailure);
  PolygonRef parallel = PolygonRef::Adopt(new KIVDUXBSPPolygon(z.Get(), 0));
  parallel->AddBoundary(x.Get(), 0);
  // x = 0 and 2x - 1 = 0 are parallel, so no vertex can lie on both. This is reported with a
  // different code from the empty slot above.
  parallel->AddBoundary(x2.Get(), 0);
  parallel->AddBoundary(y.Get(), 0);
  EXPECT_EQ(parallel->UpdatePoints(), KIVDUXImpossibleCase);
}

TEST(KIVDUXBSPPolygon, TrianglesAcrossOneEdgePlaneResolveOppositeSides) {
  // Two triangles of a mesh share the edge on the x axis; its plane y = z stands
  // across both, with (0, 1, 0) in front and (0, 0, 1) behind.
  PlaneRef shared = MakePlane(0, 1, -1, 0), x0 = MakePlane(1, 0, 0, 0);
  // In z = 0 the first triangle has y > 0, where y - z is positive, so the shared plane faces its
  // inside and the side is -1. In y = 0 the second has z > 0, where y - z is negative, so the side
  // is +1.
  PlaneRef z = MakePlane(0, 0, 1, 0), y = MakePlane(0, -1, 0, 0);
  PlaneRef hypotenuseZ = MakePlane(1, 1, 0, -1), hypotenuseY = MakePlane(1, 0, 1, -1);
  PolygonRef t1 = PolygonRef::Adopt(
      new KIVDUXBSPPolygon(z.Get(), {shared.Get(), hypotenuseZ.Get(), x0.Get()}, {}));
  PolygonRef t2 = PolygonRef::Adopt(
      new KIVDUXBSPPolygon(y.Get(), {shared.Get(), x0.Get(), hypotenuseY.Get()}, {}));
  ASSERT_EQ(t1->UpdatePoints(), KIVDUXNoError);
  ASSERT_EQ(t2->UpdatePoints(), KIVDUXNoError);
  const int expected1[3] = {-1, 1, -1}, expected2[3] = {1, -1, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t1->GetEdgeOrientation(i), expected1[i]) << i;
    EXPECT_EQ(t2->GetEdgeOrientation(i), expected2[i]) << i;
  }
}

TEST(KIVDUXBSPPolygon, ReverseLoopKeepsTheVertexConvention) {
  for (int n : {3, 4, 7}) {
    PlaneRef support = MakePlane(0, 0, 1, 0);
    std::vector<PlaneRef> edges;
    std::vector<KIVDUXBSPPlane*> raw;
    std::vector<KIVDUXOrientation> orientations;
    // Tangent planes of a regular polygon on a lattice-free circle: distinct normals.
    for (int k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * k / n;
      // Each plane touches the unit circle and has its front away from the centre, so +1 is the
      // right side for every edge.
      edges.push_back(MakePlane(std::cos(a), std::sin(a), 0, -1));
      raw.push_back(edges.back().Get());
      orientations.push_back(1);
    }
    PolygonRef polygon = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), raw, {}, &orientations));
    ASSERT_EQ(polygon->UpdatePoints(), KIVDUXNoError);
    // The reversal moves this slot from 0 to n - 1. Its 0 must still resolve to +1 there, which
    // needs the reversed vertices to be right.
    polygon->SetEdgePlane(0, edges[0].Get(), 0);  // one unresolved slot travels with its edge
    const std::vector<KIVDUXBSPPoint*> before = polygon->GetPoints();
    std::vector<PointRef> held;
    for (KIVDUXBSPPoint* p : before) held.push_back(PointRef::Share(p));
    polygon->ReverseLoop();
    ExpectVertexConvention(*polygon);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(polygon->GetEdgePlane(k), raw[n - 1 - k]);
      // Points shift by one against the planes. For n = 4, new edges 0 and 1 are old edges 3 and
      // 2, whose common vertex is old vertex 2, and (2 * 4 - 2 - 0) % 4 = 2.
      EXPECT_EQ(polygon->GetCachedPoint(k), before[(2 * n - 2 - k) % n]);
      EXPECT_EQ(polygon->GetEdgeOrientation(k), 1);
    }
    // A second reversal restores the plane order, but this one drops the vertices, so the
    // references in held are the last ones.
    polygon->ReverseLoopWithoutPoint();
    EXPECT_EQ(polygon->GetEdgePlane(0), raw[0]);
    for (int k = 0; k < polygon->GetNbPoints(); ++k) EXPECT_EQ(polygon->GetCachedPoint(k), nullptr);
    for (const PointRef& p : held) EXPECT_EQ(p->GetRefCount(), 0);  // released by the slots
  }
}

TEST(KIVDUXBSPPolygon, EdgesPositionsAndInsertionAlongAnEdge) {
  Square s;
  ASSERT_EQ(s.polygon->UpdatePoints(), KIVDUXNoError);
  std::vector<KIVDUXBSPPoint*> v = s.polygon->GetPoints();
  // Edge k runs from vertex k-1 to vertex k, so v[0] and v[1] bound edge 1, and v[3] and v[0]
  // bound edge 0. The order of the two ends does not matter; a diagonal such as v[0], v[2] gives
  // -1.
  EXPECT_EQ(s.polygon->FindEdgePosition(KIVDUXBSPPolygonEdge(v[1], v[0])), 1);
  EXPECT_EQ(s.polygon->FindEdgePosition(KIVDUXBSPPolygonEdge(v[3], v[0])), 0);
  EXPECT_EQ(s.polygon->FindEdgePosition(KIVDUXBSPPolygonEdge(v[0], v[2])), -1);
  EXPECT_EQ(s.polygon->FindPointPosition(v[2]), 2);
  const auto all = s.polygon->GetAllPolygonEdges();
  ASSERT_EQ(all.size(), 4u);
  for (const auto& e : all) EXPECT_EQ(e, e.Undirected());

  // Two points on edge 1 (x = 1), nearest the edge's second end first.
  PlaneRef cutHigh = MakePlane(0, 1, 0, -0.5), cutLow = MakePlane(0, 1, 0, 0.5);
  PointRef high = MakePoint(s.support.Get(), s.edges[1].Get(), cutHigh.Get());
  PointRef low = MakePoint(s.support.Get(), s.edges[1].Get(), cutLow.Get());
  // Each new point goes between v[0] and whatever follows it. Inserting y = 0.5 and then y = -0.5
  // gives -1, -0.5, 0.5, 1 along the edge; the opposite order of calls would make the loop double
  // back.
  s.polygon->InsertPointOnEdge(1, high.Get(), s.edges[1].Get(), 0);
  s.polygon->InsertPointOnEdge(1, low.Get(), s.edges[1].Get(), 0);
  ASSERT_EQ(s.polygon->GetNbEdges(), 6);
  const KIVDUXBSPPoint* order[6] = {v[0], low.Get(), high.Get(), v[1], v[2], v[3]};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.polygon->GetCachedPoint(k), order[k]) << k;
  const KIVDUXBSPPlane* planes[6] = {s.edges[0].Get(), s.edges[1].Get(), s.edges[1].Get(), s.edges[1].Get(),
                                     s.edges[2].Get(), s.edges[3].Get()};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(s.polygon->GetEdgePlane(k), planes[k]) << k;
    EXPECT_EQ(s.polygon->GetEdgeOrientation(k), planes[k] == s.edges[1].Get() ? -1 : 1) << k;
  }
  ExpectVertexConvention(*s.polygon);
  // Vertices 1 and 2 each lie between two slots holding the plane x = 1, which have no single meet
  // with the support. They survive only because a point already set is left alone.
  EXPECT_EQ(s.polygon->UpdatePoints(), KIVDUXNoError);  // the vertices between equal planes stay
  EXPECT_EQ(s.polygon->GetCachedPoint(1), low.Get());
}

TEST(KIVDUXBSPPolygon, ConcurrentReplacePointLosesNoUpdate) {
  constexpr int n = 256, kThreads = 8;
  PlaneRef support = MakePlane(0, 0, 1, 0);
  PlaneRef x = MakePlane(1, 0, 0, 0);
  PolygonRef polygon = PolygonRef::Adopt(new KIVDUXBSPPolygon(support.Get(), n));
  std::vector<PlaneRef> cuts;
  std::vector<PointRef> olds, news;
  for (int k = 0; k < n; ++k) {
    // All slots share one edge plane, so no vertex could be computed from neighbours; each point
    // is set by hand. The side is given as 1, so nothing has to be resolved.
    polygon->AddBoundary(x.Get(), 1);
    cuts.push_back(MakePlane(0, 1, 0, -k));
    olds.push_back(MakePoint(support.Get(), x.Get(), cuts.back().Get()));
    // Old and new points lie at the same place but are separate objects, so the checks below
    // compare identity, not position.
    news.push_back(MakePoint(support.Get(), x.Get(), cuts.back().Get()));
    polygon->SetPoint(k, olds.back().Get());
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t takes slots t, t + 8, t + 16 and so on. No two threads replace the same point,
      // yet all of them work on the one point list, where a lost write would leave an old point
      // behind.
      for (int k = t; k < n; k += kThreads) polygon->ReplacePoint(olds[k].Get(), news[k].Get());
    });
  for (auto& th : threads) th.join();
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(polygon->GetCachedPoint(k), news[k].Get());
    EXPECT_EQ(olds[k]->GetRefCount(), 0);  // ours only
    EXPECT_EQ(news[k]->GetRefCount(), 1);  // ours and the slot's
  }
}

TEST(KIVDUXBSPPolygon, ConcurrentFirstReadsAgree) {
  for (int round = 0; round < 20; ++round) {
    // Completion happens once per polygon, so each round needs a new square to have the race
    // again.
    Square s;
    std::vector<std::thread> threads;
    std::vector<int> seen(8 * 4);
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Each thread starts at a different edge and writes only its own four entries of seen, so
        // the vector needs no lock.
        for (int i = 0; i < 4; ++i) seen[t * 4 + (i + t) % 4] = s.polygon->GetEdgeOrientation((i + t) % 4);
      });
    for (auto& th : threads) th.join();
    for (int k = 0; k < 32; ++k) EXPECT_EQ(seen[k], k % 4 == 1 ? -1 : 1);
    for (KIVDUXBSPPoint* p : s.polygon->GetPoints()) EXPECT_EQ(p->GetRefCount(), 0);  // the loser's copies are gone
  }
}

}  // namespace
