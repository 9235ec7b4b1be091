/*
 * Checks which polygon the selector for removal picks, and how a selector counts its hold on a
 * source polyhedron. A layout string is turned into one set of polygons offered in three forms: a
 * polyhedron, a list of polygon and orientation pairs, and a plain pointer list. Each table row
 * then states the expected position per form, since the forms can differ on the same faces. A
 * minimal subclass exercises what the base class supplies by itself.
 */
#include "KIVDUXBSPPlaneSelector.h"
#include "KIVDUXBSPPlaneSelectorForRemoval.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;

// Planes P, Q, R and a plane equal to P that is another object.
struct Planes {
  PlaneRef p = PlaneRef::Adopt(new KIVDUXBSPPlane(1, 0, 0, -1));
  PlaneRef q = PlaneRef::Adopt(new KIVDUXBSPPlane(0, 1, 0, -1));
  PlaneRef r = PlaneRef::Adopt(new KIVDUXBSPPlane(0, 0, 1, -1));
  PlaneRef pTwin = PlaneRef::Adopt(new KIVDUXBSPPlane(1, 0, 0, -1));
};

// One entry of the piece: the plane its polygon lies on ('P', 'Q', 'R', 'T' for P's
// twin, '0' for a polygon without a plane, 'n' for a null entry).
struct Piece {
  // Owns the polygons. The raw pointers in the other lists stay valid because this lives as long
  // as they do.
  std::vector<PolygonRef> held;
  std::vector<KIVDUXBSPPolygon*> polygons;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXBSPPlaneSelector::PolygonAndOrientationList pairs;

  // Each letter adds one entry to both lists, null or not, so a position there equals the position
  // in the layout. With "nPn" the face on P is at 1 in both, while held has a single element.
  Piece(const Planes& planes, const std::string& layout) {
    for (char c : layout) {
      KIVDUXBSPPlane* support = c == 'P'   ? planes.p.Get()
                                : c == 'Q' ? planes.q.Get()
                                : c == 'R' ? planes.r.Get()
                                : c == 'T' ? planes.pTwin.Get()
                                           : nullptr;
      KIVDUXBSPPolygon* polygon = nullptr;
      if (c != 'n') {
        held.push_back(PolygonRef::Adopt(new KIVDUXBSPPolygon(support, 0)));
        polygon = held.back().Get();
      }
      polygons.push_back(polygon);
      pairs.emplace_back(polygon, char(1));
    }
  }
  // The polyhedron form cannot hold a null entry: only the non-null polygons, in order.
  const KIVDUXBSPPolyhedron& AsPolyhedron() {
    // Filled on the first call only; without this test a second call would append the same
    // polygons again and shift the count.
    if (polyhedron->GetNbPolygons() == 0)
      for (KIVDUXBSPPolygon* polygon : polygons)
        if (polygon) polyhedron->AddAPolygon(polygon, 1);
    return *polyhedron;
  }
};

// Overrides the polyhedron form alone. The using line keeps the base overloads for pairs and lists
// visible, which the override would otherwise hide.
class FirstFaceSelector : public KIVDUXBSPPlaneSelector {
public:
  explicit FirstFaceSelector(KIVDUXBSPPolyhedron* source) : KIVDUXBSPPlaneSelector(source) {}
  int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron&) const override { return 0; }
  using KIVDUXBSPPlaneSelector::SelectNextPolygonIndexByPlane;
};

TEST(KIVDUXBSPPlaneSelector, ForRemovalChoices) {
  Planes planes;
  struct Case {
    const char* name;
    std::vector<char> priority;  // 'P', 'Q', '0' (a null priority plane)
    std::string layout;
    int polyhedronIndex;  // index into the non-null polygons
    int pairIndex;
    int listIndex;
  };
  // When several faces lie on the chosen plane, the indexed forms give the last and the list form
  // the first: "RRPRRPR" has P at 2 and 5, hence 5, 5, 2. Without a match the answer is position
  // 0. In "nPn" the polyhedron drops the nulls, so P moves from 1 to 0.
  const Case cases[] = {
      {"empty priority list", {}, "QRP", 0, 0, 0},
      {"priority order beats position", {'P', 'Q'}, "RQRRQRP", 6, 6, 6},
      {"two faces on one plane", {'P'}, "RRPRRPR", 5, 5, 2},
      {"second priority plane when the first has no face", {'P', 'Q'}, "RQRQR", 3, 3, 1},
      {"no face on any priority plane", {'P', 'Q'}, "RRR", 0, 0, 0},
      {"an equal plane object does not match", {'P'}, "RT", 0, 0, 0},
      {"null polygon entries are skipped", {'P'}, "nPn", 0, 1, 1},
      {"a null priority plane never matches a planeless face", {'0', 'Q'}, "0Q0", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KIVDUXBSPPlane*> priority;
    // Any letter other than P or Q, such as '0', becomes a null priority plane.
    for (char p : c.priority) priority.push_back(p == 'P' ? planes.p.Get() : p == 'Q' ? planes.q.Get() : nullptr);
    Piece piece(planes, c.layout);
    const KIVDUXBSPPlaneSelectorForRemoval selector(&priority);
    EXPECT_EQ(selector.SelectNextPolygonIndexByPlane(piece.AsPolyhedron()), c.polyhedronIndex);
    EXPECT_EQ(selector.SelectNextPolygonIndexByPlane(piece.pairs), c.pairIndex);
    // The list form returns an iterator into the vector it was given, so subtracting that vector's
    // begin yields the index.
    EXPECT_EQ(selector.SelectNextPolygonByPlane(&piece.polygons) - piece.polygons.cbegin(), c.listIndex);
  }
}

TEST(KIVDUXBSPPlaneSelector, EmptyAndMissingLists) {
  Planes planes;
  const std::vector<KIVDUXBSPPolygon*> none;
  const KIVDUXBSPPlaneSelectorForRemoval noPriority(nullptr);
  Piece piece(planes, "QP");
  EXPECT_EQ(noPriority.SelectNextPolygonIndexByPlane(piece.AsPolyhedron()), 0);
  EXPECT_EQ(noPriority.SelectNextPolygonIndexByPlane(piece.pairs), 0);
  EXPECT_EQ(noPriority.SelectNextPolygonByPlane(&piece.polygons), piece.polygons.cbegin());
  EXPECT_EQ(noPriority.SelectNextPolygonByPlane(&none), none.cend());
  // A null list has no end to return, so the expected result is a value-initialized iterator; an
  // empty list gives its own end.
  EXPECT_EQ(noPriority.SelectNextPolygonByPlane(nullptr), std::vector<KIVDUXBSPPolygon*>::const_iterator());

  const FirstFaceSelector base(nullptr);
  EXPECT_EQ(base.SelectNextPolygonIndexByPlane(piece.pairs), 0);
  EXPECT_EQ(base.SelectNextPolygonByPlane(&none), none.cend());
  EXPECT_EQ(base.SelectNextPolygonByPlane(nullptr), std::vector<KIVDUXBSPPolygon*>::const_iterator());
}

TEST(KIVDUXBSPPlaneSelector, SourcePolyhedronIsCounted) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> source = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> other = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  {
    FirstFaceSelector selector(source.Get());
    // A count of 0 means a single holder, here the scoped reference, so 1 shows that the selector
    // added its own.
    EXPECT_EQ(source->GetRefCount(), 1);
    {
      FirstFaceSelector copy(selector);
      EXPECT_EQ(copy.GetSourcePolyhedron(), source.Get());
      EXPECT_EQ(source->GetRefCount(), 2);
    }
    EXPECT_EQ(source->GetRefCount(), 1);
    FirstFaceSelector& alias = selector;
    selector = alias;  // self-assignment keeps the one reference
    EXPECT_EQ(source->GetRefCount(), 1);
    EXPECT_EQ(selector.GetSourcePolyhedron(), source.Get());
    FirstFaceSelector onOther(other.Get());
    selector = onOther;
    // Assignment gives up the old source and takes the new one: source falls back to 0, and other
    // is at 2, one each for onOther and selector.
    EXPECT_EQ(source->GetRefCount(), 0);
    EXPECT_EQ(other->GetRefCount(), 2);
  }
  EXPECT_EQ(source->GetRefCount(), 0);
  EXPECT_EQ(other->GetRefCount(), 0);
}

}  // namespace
