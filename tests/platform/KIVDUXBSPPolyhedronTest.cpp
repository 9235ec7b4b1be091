/*
 * Builds polyhedra from oriented boxes and from lists of polygons, and checks their topology,
 * enclosing box and reference counts. A polyhedron holds a list of polygons, each with an
 * orientation of its own, and takes a reference for each entry. Box faces are expected to meet in
 * common corner points, which is what lets an edge of one face be matched with the same edge of
 * its neighbour. Geometric checks go through the plane predicates where rounding could hide an
 * error.
 */
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>

namespace {

using KIVDUXBSPPredicates::IsPointInFrontOfPlane;
using PolyhedronRef = KIVDUXScopedRef<KIVDUXBSPPolyhedron>;

KIVMathOBB RotatedBox(bool leftHanded) {
  // The first two axes are unit vectors, as 0.36 + 0.64 = 1. Negating the third turns the frame
  // into a mirrored one, where face loops taken straight from the axes would run clockwise.
  KIVMathVector axes[3] = {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}};
  if (leftHanded) axes[2] = {0, 0, -1};
  const double half[3] = {1.5, 0.25, 3};
  return KIVMathOBB(KIVMathPoint(10, -2, 0.125), axes, half);
}

// Closed and consistently oriented: each side appears once in each direction; V - E + F = 2;
// every vertex sits exactly on its support and its two edges; loops run counter-clockwise
// about the outward support normal; every edge side is +1.
void ExpectClosedBox(const KIVDUXBSPPolyhedron& box) {
  ASSERT_EQ(box.GetNbPolygons(), 6);
  std::map<KIVDUXBSPPolygonEdge, int> directed, undirected;
  for (int f = 0; f < 6; ++f) {
    const KIVDUXBSPPolygon* face = box.GetPolygon(f);
    EXPECT_EQ(box.GetPolygonOrientation(f), 1);
    ASSERT_EQ(face->GetNbEdges(), 4);
    for (int k = 0; k < 4; ++k) {
      const KIVDUXBSPPoint* p = face->GetCachedPoint(k);
      ASSERT_TRUE(p && p->IsValid());
      EXPECT_EQ(IsPointInFrontOfPlane(face->GetSupportingPlane(), p), KIVDUXNeither);
      EXPECT_EQ(IsPointInFrontOfPlane(face->GetEdgePlane(k), p), KIVDUXNeither);
      EXPECT_EQ(IsPointInFrontOfPlane(face->GetEdgePlane((k + 1) % 4), p), KIVDUXNeither);
      EXPECT_EQ(face->GetEdgeOrientation(k), 1);
      // Edges are counted with their direction here and without it below. Six faces of four edges
      // give 24 directed edges and 12 undirected ones; two faces running along an edge the same
      // way would count one direction twice and its reverse not at all.
      ++directed[face->GetPolygonEdge(k)];
    }
    for (const auto& e : face->GetAllPolygonEdges()) ++undirected[e];
    const KIVMathPoint a = face->GetCachedPoint(0)->GetApproximatedPoint();
    const KIVMathPoint b = face->GetCachedPoint(1)->GetApproximatedPoint();
    const KIVMathPoint c = face->GetCachedPoint(2)->GetApproximatedPoint();
    // The cross product of two successive sides points along the outward normal when the loop
    // turns counter-clockwise, so a positive sign is required.
    EXPECT_GT(KIVDUXBSPPredicates::SignOf3DimDotProduct((b - a).Cross(c - b), face->GetSupportingPlane()->GetNormal()), 0);
  }
  EXPECT_EQ(undirected.size(), 12u);
  for (const auto& [e, n] : undirected) EXPECT_EQ(n, 2);
  for (const auto& [e, n] : directed) {
    EXPECT_EQ(n, 1);
    KIVDUXBSPPolygonEdge reversed = e;
    reversed.SwapPoints();
    EXPECT_EQ(directed.count(reversed), 1u);
  }
  // The faces have 24 vertex slots, and each corner belongs to three of them. Eight distinct
  // points, and 8 - 12 + 6 = 2, come out only if the corners are shared.
  const size_t v = box.GetAllPoints().size();
  EXPECT_EQ(v, 8u);
  EXPECT_EQ(int(v) - int(undirected.size()) + 6, 2);
}

TEST(KIVDUXBSPPolyhedron, BoxPolyhedronIsClosedWithSharedCorners) {
  struct FactoryDeleter { void operator()(KIVDUXBSPObjectFactory* f) const { delete f; } };
  // The factory is declared before the loop and outlives the polyhedra built with it, which are
  // released at the end of each pass.
  std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> factory(KIVDUXCreateObjectFactory(false));
  const KIVMathOBB boxes[] = {KIVMathOBB(KIVMathBox(-1, 0, 2, 3, 0.5, 7)), RotatedBox(false), RotatedBox(true)};
  for (const KIVMathOBB& obb : boxes) {
    PolyhedronRef unshared = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(obb, nullptr));
    ExpectClosedBox(*unshared);
    PolyhedronRef shared = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(obb, factory.get()));
    ExpectClosedBox(*shared);
  }
  // The corner numbering of the box: corner k on the high side of axis i when bit i of k is set.
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 2, 4)), nullptr));
  std::set<std::tuple<double, double, double>> corners;
  for (const KIVDUXBSPPoint* p : box->GetAllPoints()) {
    const KIVMathPoint a = p->GetApproximatedPoint();
    corners.insert({a.x, a.y, a.z});
  }
  KIVMathPoint expected[8];
  KIVMathOBB(KIVMathBox(0, 0, 0, 1, 2, 4)).GetCorners(expected);
  // The set lookup compares doubles for equality. That works because this box has small integer
  // corners; the rotated boxes would need a tolerance.
  for (const KIVMathPoint& c : expected) EXPECT_EQ(corners.count({c.x, c.y, c.z}), 1u);
  // Each face's neighbours across its sides.
  for (int f = 0; f < 6; ++f)
    for (const auto& e : box->GetPolygon(f)->GetAllPolygonEdges()) {
      // The second argument is the face to pass over, so the answer must be the other face on that
      // edge.
      const KIVDUXBSPPolygon* other = box->FindPolygonSharingEdge(e, box->GetPolygon(f));
      ASSERT_NE(other, nullptr);
      EXPECT_NE(other, box->GetPolygon(f));
    }
}

TEST(KIVDUXBSPPolyhedron, GetOBBEnclosesTheExactVertices) {
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(RotatedBox(false), nullptr));
  // A vertex off any lattice: the meet of three tilted planes.
  PlaneRef p = MakePlane(1, 1e-17, 3, -0.1), q = MakePlane(0.3, 7, 1, 1.0 / 3), r = MakePlane(1e-8, 1, 1e8, -1e-5);
  PlaneRef s = MakePlane(1, 2, 3, 4);
  PolygonRef extra = PolygonRef::Adopt(new KIVDUXBSPPolygon(s.Get(), 0));
  // The temporary reference to the point ends with this statement, so the slot's own reference
  // keeps the point alive.
  extra->SetPoint(0, MakePoint(p.Get(), q.Get(), r.Get()).Get());
  box->AddAPolygon(extra.Get(), -1);
  const KIVMathBox enclosing = box->GetOBB(nullptr).GetBox();
  for (const KIVDUXBSPPoint* v : box->GetAllPoints())
    for (int i = 0; i < 3; ++i) {
      // The low plane reads x - low and the high one -x + high, each positive strictly inside the
      // box. KIVDUXTrue therefore demands that the exact vertex lies inside; a box rounded onto
      // the vertex would give KIVDUXNeither.
      double lo[4] = {0, 0, 0, -enclosing.low[i]}, hi[4] = {0, 0, 0, enclosing.high[i]};
      lo[i] = 1;
      hi[i] = -1;
      PlaneRef low = MakePlane(lo[0], lo[1], lo[2], lo[3]), high = MakePlane(hi[0], hi[1], hi[2], hi[3]);
      EXPECT_EQ(IsPointInFrontOfPlane(low.Get(), v), KIVDUXTrue);
      EXPECT_EQ(IsPointInFrontOfPlane(high.Get(), v), KIVDUXTrue);
    }
}

TEST(KIVDUXBSPPolyhedron, ListsReferencesAndReversal) {
  PlaneRef z = MakePlane(0, 0, 1, 0);
  PolygonRef a = PolygonRef::Adopt(new KIVDUXBSPPolygon(z.Get(), 0));
  PolygonRef b = PolygonRef::Adopt(new KIVDUXBSPPolygon(z.Get(), 0));
  PolyhedronRef h = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron);
  // With true as the last argument the given orientations are negated on entry: 1 and -1 are
  // stored as -1 and 1.
  h->AddPolygons({a.Get(), b.Get()}, {1, -1}, true);
  EXPECT_EQ(h->GetPolygonOrientation(0), -1);
  EXPECT_EQ(h->GetPolygonOrientation(1), 1);
  EXPECT_EQ(a->GetRefCount(), 1);
  {
    PolyhedronRef copy = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(*h));
    EXPECT_EQ(a->GetRefCount(), 2);
    PolyhedronRef both = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{h.Get(), copy.Get()}));
    EXPECT_EQ(both->GetNbPolygons(), 4);
    // The count is the number of holders less one. Five references, with both holding the polygon
    // twice, give 4, and leaving the scope takes away the three of copy and both.
    EXPECT_EQ(a->GetRefCount(), 4);  // ours, h, copy and twice both
  }
  EXPECT_EQ(a->GetRefCount(), 1);
  h->ReversePolygonsOrientation();
  EXPECT_EQ(h->GetPolygonOrientation(0), 1);
  EXPECT_TRUE(h->RemovePolygon(a.Get()));
  EXPECT_FALSE(h->RemovePolygon(a.Get()));
  EXPECT_EQ(a->GetRefCount(), 0);
  EXPECT_EQ(h->GetNbPolygons(), 1);
  // Removal closes the gap, so b moves from index 1 to index 0.
  EXPECT_EQ(h->GetPolygon(0), b.Get());
}

// A null polygon has no faces to give: it is refused, so that no reader has to skip it.
TEST(KIVDUXBSPPolyhedron, NullPolygonsAreNotStored) {
  PlaneRef z = MakePlane(0, 0, 1, 0);
  PolygonRef a = PolygonRef::Adopt(new KIVDUXBSPPolygon(z.Get(), 0));
  PolyhedronRef h = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron);
  h->AddAPolygon(nullptr, 1);
  EXPECT_EQ(h->GetNbPolygons(), 0);
  // Orientations stay paired with their own polygons when nulls are dropped: the polygon at index
  // 1 keeps the -1 at index 1, and does not take the 1 that stood first.
  h->AddPolygons({nullptr, a.Get(), nullptr}, {1, -1, 1}, false);
  ASSERT_EQ(h->GetNbPolygons(), 1);
  EXPECT_EQ(h->GetPolygon(0), a.Get());
  EXPECT_EQ(h->GetPolygonOrientation(0), -1);
  oneapi::tbb::concurrent_vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> pairs;
  pairs.push_back({nullptr, 1});
  pairs.push_back({a.Get(), 1});
  h->AddPolygons(pairs);
  ASSERT_EQ(h->GetNbPolygons(), 2);
  EXPECT_EQ(h->GetPolygon(1), a.Get());
  // The same polygon may be stored twice, and each entry holds its own reference: two entries and
  // the test's own make a count of 2.
  EXPECT_EQ(a->GetRefCount(), 2);
}

}  // namespace
