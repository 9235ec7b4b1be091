#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXTestPolytope.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct XY {
  int64_t x, y;
};

// A convex polygon of the plane z = 0 (support normal +z), its vertices given
// counter-clockwise; edge k runs from vertex k-1 to vertex k on an integer line.
class Polygon2D {
public:
  Polygon2D(KIVDUXBSPObjectFactory* factory, const std::vector<XY>& vertices) : m_Factory(factory) {
    bool flipped = false;
    m_Support = factory->CreatePlane(0, 0, 1, 0, flipped, 0);
    const size_t n = vertices.size();
    std::vector<KIVDUXBSPPlane*> edges;
    for (size_t k = 0; k < n; ++k) {
      const XY a = vertices[(k + n - 1) % n], b = vertices[k];
      // Outward normal of a counter-clockwise loop: (dy, -dx).
      const double nx = double(b.y - a.y), ny = double(a.x - b.x);
      edges.push_back(Own(factory->CreatePlane(nx, ny, 0, -(nx * double(a.x) + ny * double(a.y)), flipped, 0)));
    }
    std::vector<KIVDUXBSPPoint*> points;
    for (size_t k = 0; k < n; ++k) {
      bool ok = true;
      points.push_back(OwnPoint(factory->CreatePoint(m_Support, edges[k], edges[(k + 1) % n], ok)));
    }
    std::vector<KIVDUXOrientation> orientations(n, 1);
    m_Polygon = new KIVDUXBSPPolygon(m_Support, edges, points, &orientations);
  }
  ~Polygon2D() {
    m_Polygon->Release();
    for (KIVDUXBSPPoint* p : m_Points) p->Release();
    for (KIVDUXBSPPlane* p : m_Planes) p->Release();
    m_Support->Release();
  }
  KIVDUXBSPPolygon* Get() const { return m_Polygon; }
  KIVDUXBSPPlane* Support() const { return m_Support; }
  KIVDUXBSPPoint* Vertex(int k) const { return m_Polygon->GetCachedPoint(k); }
  // A plane a x + b y + d = 0 across the polygon's plane.
  KIVDUXBSPPlane* Line(double a, double b, double d) {
    bool flipped = false;
    return Own(m_Factory->CreatePlane(a, b, 0, d, flipped, 0));
  }
  KIVDUXBSPPlane* Own(KIVDUXBSPPlane* p) { m_Planes.push_back(p); return p; }
  KIVDUXBSPPoint* OwnPoint(KIVDUXBSPPoint* p) { m_Points.push_back(p); return p; }

private:
  KIVDUXBSPObjectFactory* m_Factory;
  KIVDUXBSPPlane* m_Support = nullptr;
  KIVDUXBSPPolygon* m_Polygon = nullptr;
  std::vector<KIVDUXBSPPlane*> m_Planes;
  std::vector<KIVDUXBSPPoint*> m_Points;
};

struct Split {
  KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap sides;
  KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap edges;
  std::unique_ptr<KIVDUXBSPSplitPolygonByPlaneOpe> ope;
  KIVDUXErrorTypes code = KIVDUXFailure;
  KIVDUXBSPPolygon *negative = nullptr, *positive = nullptr, *coplanar = nullptr;
  KIVDUXExtendedBool result = KIVDUXNotEvaluated;

  void Run(KIVDUXBSPPlane* plane, KIVDUXBSPPolygon* polygon, KIVDUXBSPObjectFactory* factory) {
    ope = std::make_unique<KIVDUXBSPSplitPolygonByPlaneOpe>(plane, polygon, sides, edges);
    ope->SetObjectFactory(factory);
    code = ope->Run();
    result = ope->GetResult(negative, positive, coplanar);
  }
};

// Exact positions of a part's vertices, in loop order, as "(x, y)" texts.
typedef std::vector<std::string> Positions;

std::string Q(const mpq_class& x, const mpq_class& y) {
  std::string text = "(";
  text += KIVDUXTestSplitText(x);
  text += ", ";
  text += KIVDUXTestSplitText(y);
  text += ")";
  return text;
}
std::string Q(long x, long y) { return Q(mpq_class(x), mpq_class(y)); }

Positions Loop(const KIVDUXBSPPolygon* polygon) {
  Positions loop;
  for (int k = 0; k < polygon->GetNbPoints(); ++k) {
    const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(polygon->GetCachedPoint(k));
    loop.push_back(p.valid ? Q(p.x, p.y) : "invalid");
  }
  return loop;
}

class SplitPolygonTest : public ::testing::Test {
protected:
  void SetUp() override { m_Factory.reset(KIVDUXCreateObjectFactory(false)); }
  std::unique_ptr<KIVDUXBSPObjectFactory> m_Factory;
};

// The table of uncut cases: where the polygon goes, and what the operator reports.
TEST_F(SplitPolygonTest, UncutCasesGoWholeToOneSide) {
  Polygon2D square(m_Factory.get(), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  struct Case {
    const char* name;
    KIVDUXBSPPlane* plane;
    KIVDUXExtendedBool result;
    bool throughPoint;
    size_t tangentEdges;
  };
  KIVDUXBSPPlane* ownEdge = square.Get()->GetEdgePlane(2);          // x = 4, the polygon behind it
  KIVDUXBSPPlane* cornerTouch = square.Line(1, 1, 0);               // x + y = 0 touches (0, 0)
  bool flipped = false;
  KIVDUXBSPPlane* tiltedAlongEdge = square.Own(m_Factory->CreatePlane(-1, 0, 1, 0, flipped, 0));  // contains x = 0
  KIVDUXBSPPlane* equalToSupport = square.Own(KIVDUXBSPPlaneNS::CreateCartesianPlane(std::array<double, 4>{0, 0, 2, 0}.data()));
  KIVDUXBSPPlane* away = square.Line(1, 0, 10);                      // x = -10
  const Case cases[] = {
      {"own supporting plane", square.Support(), KIVDUXOnPlane, false, 0},
      {"equal to the support", equalToSupport, KIVDUXOnPlane, true, 0},
      {"one of its edge planes", ownEdge, KIVDUXBehind, false, 1},
      {"touch at one vertex", cornerTouch, KIVDUXInFront, true, 0},
      {"touch along an edge", tiltedAlongEdge, KIVDUXBehind, true, 1},
      {"wholly in front", away, KIVDUXInFront, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Split s;
    s.Run(c.plane, square.Get(), m_Factory.get());
    ASSERT_EQ(s.code, KIVDUXNoError);
    EXPECT_EQ(s.result, c.result);
    KIVDUXBSPPolygon* whole = c.result == KIVDUXInFront ? s.positive : c.result == KIVDUXBehind ? s.negative : s.coplanar;
    EXPECT_EQ(whole, square.Get());
    EXPECT_EQ((s.positive != nullptr) + (s.negative != nullptr) + (s.coplanar != nullptr), 1);
    EXPECT_EQ(s.ope->HasBeenSplitThroughPoint(), c.throughPoint);
    EXPECT_EQ(s.ope->GetTangentEdges().size(), c.tangentEdges);
    KIVDUXBSPPoint *a = nullptr, *b = nullptr;
    s.ope->GetResultIntersectionPoints(a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(s.edges.empty());
  }
  // The tangent edge of the edge-plane case is that edge, as an undirected key.
  Split s;
  s.Run(ownEdge, square.Get(), m_Factory.get());
  EXPECT_EQ(s.ope->GetTangentEdges()[0], square.Get()->GetPolygonEdge(2).Undirected());
}

// The table of cut cases: exact loops of both parts, split edges, shared points.
TEST_F(SplitPolygonTest, CutCasesGiveExactParts) {
  Polygon2D square(m_Factory.get(), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  Polygon2D hexagon(m_Factory.get(), {{2, 0}, {1, 2}, {-1, 2}, {-2, 0}, {-1, -2}, {1, -2}});
  struct Case {
    const char* name;
    Polygon2D* polygon;
    KIVDUXBSPPlane* plane;
    Positions positive, negative;  // loops from vertex 0
    bool positivePonctual, negativePonctual;                          // split edges through a vertex
    size_t newPoints;
  };
  std::vector<Case> cases;
  cases.push_back({"generic cut x = 1", &square, square.Line(1, 0, -1),
                   {Q(1, 0), Q(4, 0), Q(4, 4), Q(1, 4)}, {Q(1, 4), Q(0, 4), Q(0, 0), Q(1, 0)}, false, false, 2});
  cases.push_back({"through two opposite vertices", &square, square.Line(1, -1, 0),
                   {Q(0, 0), Q(4, 0), Q(4, 4)}, {Q(4, 4), Q(0, 4), Q(0, 0)}, true, true, 0});
  // Sides F F B B O F: the deduction after the second event must still evaluate vertex 5.
  cases.push_back({"sides F F B B O F", &hexagon, hexagon.Line(4, -1, 2),
                   {Q(-1, -2), Q(1, -2), Q(2, 0), Q(1, 2), Q(0, 2)}, {Q(0, 2), Q(-1, 2), Q(-2, 0), Q(-1, -2)}, true, false, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Split s;
    s.Run(c.plane, c.polygon->Get(), m_Factory.get());
    ASSERT_EQ(s.code, KIVDUXNoError);
    ASSERT_EQ(s.result, KIVDUXOnPlane);
    ASSERT_TRUE(s.positive && s.negative);
    EXPECT_EQ(s.coplanar, nullptr);
    for (KIVDUXBSPPolygon* part : {s.positive, s.negative}) {
      EXPECT_EQ(KIVDUXTestSplitCheckPolygon(*part), "");
      EXPECT_EQ(part->GetEdgePlane(0), c.plane);
      EXPECT_EQ(part->GetSupportingPlane(), c.polygon->Support());
    }
    // The cut edge: the positive part lies in front of the plane, the negative behind.
    EXPECT_EQ(s.positive->GetEdgeOrientation(0), -1);
    EXPECT_EQ(s.negative->GetEdgeOrientation(0), 1);
    EXPECT_EQ(Loop(s.positive), c.positive);
    EXPECT_EQ(Loop(s.negative), c.negative);
    const int n = c.polygon->Get()->GetNbEdges();
    // A cut crossing two edges: both crossed edges and the cut appear in both parts.
    if (!c.positivePonctual && !c.negativePonctual) {
      EXPECT_EQ(s.positive->GetNbEdges() + s.negative->GetNbEdges(), n + 4);
    }
    // Both parts share the cut's end points as objects.
    KIVDUXBSPPoint *a = nullptr, *b = nullptr;
    s.ope->GetResultIntersectionPoints(a, b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(s.positive->GetCachedPoint(s.positive->GetNbPoints() - 1), a);
    EXPECT_EQ(s.positive->GetCachedPoint(0), b);
    EXPECT_EQ(s.negative->GetCachedPoint(0), a);
    EXPECT_EQ(s.negative->GetCachedPoint(s.negative->GetNbPoints() - 1), b);
    const std::array<KIVDUXBSPPolygonEdge, 2> split = s.ope->GetSplittedEdges();
    EXPECT_EQ(split[0].IsPonctual(), c.positivePonctual);
    EXPECT_EQ(split[1].IsPonctual(), c.negativePonctual);
    // Only crossed edges get a new point, and the map knows it under the edge's key.
    EXPECT_EQ(s.edges.size(), c.newPoints);
    for (int side = 0; side < 2; ++side) {
      if (split[side].IsPonctual()) continue;
      const auto found = s.edges.find(split[side]);
      ASSERT_NE(found, s.edges.end());
      EXPECT_EQ(found->second, side == 0 ? b : a);
    }
  }
  // The F F B B O F split edges, by name: the positive part starts at vertex 4, the cut
  // ends on the edge from vertex 1 to vertex 2.
  Split s;
  s.Run(cases[2].plane, hexagon.Get(), m_Factory.get());
  EXPECT_EQ(s.ope->GetSplittedEdges()[0], KIVDUXBSPPolygonEdge(hexagon.Vertex(4), hexagon.Vertex(4)));
  EXPECT_EQ(s.ope->GetSplittedEdges()[1], KIVDUXBSPPolygonEdge(hexagon.Vertex(1), hexagon.Vertex(2)).Undirected());
}

// Several points inserted on one edge: consecutive edges on one plane, the points given.
TEST_F(SplitPolygonTest, InsertedPointsOnOneEdge) {
  bool flipped = false, ok = true;
  KIVDUXBSPObjectFactory* f = m_Factory.get();
  KIVDUXScopedRef<KIVDUXBSPPlane> support = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(0, 0, 1, 0, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> bottom = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(0, -1, 0, 0, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> right = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(1, 0, 0, -6, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> top = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(0, 1, 0, -6, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> left = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(-1, 0, 0, 0, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> at2 = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(1, 0, 0, -2, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> at4 = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(1, 0, 0, -4, flipped, 0));
  auto point = [&](KIVDUXBSPPlane* a, KIVDUXBSPPlane* b) {
    return KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(f->CreatePoint(support.Get(), a, b, ok));
  };
  KIVDUXScopedRef<KIVDUXBSPPoint> p0 = point(left.Get(), bottom.Get()), p1 = point(bottom.Get(), at2.Get()),
                                  p2 = point(bottom.Get(), at4.Get()), p3 = point(bottom.Get(), right.Get()),
                                  p4 = point(right.Get(), top.Get()), p5 = point(top.Get(), left.Get());
  // Vertex k ends edge k: (0,0) (2,0) (4,0) (6,0) (6,6) (0,6), the first three edges on y = 0.
  KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(
      support.Get(), {left.Get(), bottom.Get(), bottom.Get(), bottom.Get(), right.Get(), top.Get()},
      {p0.Get(), p1.Get(), p2.Get(), p3.Get(), p4.Get(), p5.Get()}));
  struct Case {
    const char* name;
    double d;
    Positions positive, negative;
  };
  const Case cases[] = {
      {"between two inserted points", -3, {Q(3, 0), Q(4, 0), Q(6, 0), Q(6, 6), Q(3, 6)},
       {Q(3, 6), Q(0, 6), Q(0, 0), Q(2, 0), Q(3, 0)}},
      {"through an inserted point", -4, {Q(4, 0), Q(6, 0), Q(6, 6), Q(4, 6)}, {Q(4, 6), Q(0, 6), Q(0, 0), Q(2, 0), Q(4, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(f->CreatePlane(1, 0, 0, c.d, flipped, 0));
    Split s;
    s.Run(plane.Get(), polygon.Get(), f);
    ASSERT_EQ(s.code, KIVDUXNoError);
    ASSERT_TRUE(s.positive && s.negative);
    EXPECT_EQ(Loop(s.positive), c.positive);
    EXPECT_EQ(Loop(s.negative), c.negative);
    for (KIVDUXBSPPolygon* part : {s.positive, s.negative}) EXPECT_EQ(KIVDUXTestSplitCheckPolygon(*part), "");
  }
}

// Neighbouring polygons cut with the same maps share the point made on their common edge.
TEST_F(SplitPolygonTest, NeighboursShareTheirIntersectionPoint) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  bool flipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> plane =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(m_Factory->CreatePlane(1, 1, 1, -5, flipped, 0));
  KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap sides;
  KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap edges;
  KIVDUXBSPPolygon* front = cube.GetFace(1);   // x = 2
  KIVDUXBSPPolygon* right = cube.GetFace(3);   // y = 2, shares the edge x = y = 2
  KIVDUXBSPSplitPolygonByPlaneOpe first(plane.Get(), front, sides, edges), second(plane.Get(), right, sides, edges);
  ASSERT_EQ(first.Run(), KIVDUXNoError);
  ASSERT_EQ(second.Run(), KIVDUXNoError);
  KIVDUXBSPPoint *a1 = nullptr, *b1 = nullptr, *a2 = nullptr, *b2 = nullptr;
  first.GetResultIntersectionPoints(a1, b1);
  second.GetResultIntersectionPoints(a2, b2);
  ASSERT_TRUE(a1 && b1 && a2 && b2);
  // Of the four ends, exactly one object is common: the point on the shared edge.
  const int shared = (a1 == a2) + (a1 == b2) + (b1 == a2) + (b1 == b2);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(edges.size(), 3u);
}

// Past the second side change the remaining vertices are deduced, not evaluated; in
// automatic completion mode their sides are written into the point side map.
TEST_F(SplitPolygonTest, DeducedSidesGoToTheMapOnlyInAutomaticCompletionMode) {
  Polygon2D hexagon(m_Factory.get(), {{2, 0}, {1, 2}, {-1, 2}, {-2, 0}, {-1, -2}, {1, -2}});
  KIVDUXBSPPlane* plane = hexagon.Line(0, 1, -1);  // y = 1: sides B F F B, then B B deduced
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap sides;
    KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap edges;
    KIVDUXBSPSplitPolygonByPlaneOpe ope(plane, hexagon.Get(), sides, edges);
    ope.SetAutoCompletePointEvaluationMode(automatic);
    EXPECT_EQ(ope.GetAutoCompletePointEvaluationMode(), automatic);
    ASSERT_EQ(ope.Run(), KIVDUXNoError);
    KIVDUXBSPPolygon *n = nullptr, *p = nullptr, *c = nullptr;
    ASSERT_EQ(ope.GetResult(n, p, c), KIVDUXOnPlane);
    EXPECT_EQ(Loop(p), (Positions{Q(mpq_class(3, 2), mpq_class(1)), Q(1, 2), Q(-1, 2), Q(mpq_class(-3, 2), mpq_class(1))}));
    if (automatic) {
      EXPECT_EQ(sides, (KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap{{hexagon.Vertex(4), KIVDUXBehind},
                                                                      {hexagon.Vertex(5), KIVDUXBehind}}));
    } else {
      EXPECT_TRUE(sides.empty());
    }
  }
}

TEST_F(SplitPolygonTest, BadInputIsAnError) {
  KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap sides;
  KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap edges;
  bool flipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(m_Factory->CreatePlane(1, 0, 0, 0, flipped, 0));
  KIVDUXScopedRef<KIVDUXBSPPlane> support = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(m_Factory->CreatePlane(0, 0, 1, 0, flipped, 0));
  KIVDUXBSPSplitPolygonByPlaneOpe noInput(plane.Get(), nullptr, sides, edges);
  EXPECT_EQ(noInput.Run(), KIVDUXFailure);

  // A polygon without a single vertex has no side: an error, never a success without part.
  KIVDUXScopedRef<KIVDUXBSPPolygon> empty = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(support.Get(), 0));
  KIVPYXScopedRecording recording;
  KIVDUXBSPSplitPolygonByPlaneOpe sideless(plane.Get(), empty.Get(), sides, edges);
  EXPECT_EQ(sideless.Run(), KIVDUXUndeterminableSide);
  KIVDUXBSPPolygon *n = nullptr, *p = nullptr, *c = nullptr;
  EXPECT_EQ(sideless.GetResult(n, p, c), KIVDUXNotEvaluated);
  EXPECT_NE(recording.sink.Text().find("KIVDUXBSPSplitPolygonByPlaneOpe::Run DEBUG cas non prevu !"), std::string::npos);
}

// A vertex without a side (an invalid point: the predicate answers 2) cannot be placed:
// the split is an error, never two parts built around it.
TEST_F(SplitPolygonTest, AVertexWithoutASideIsAnError) {
  Polygon2D square(m_Factory.get(), {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  KIVDUXBSPPolygon* sound = square.Get();
  bool ok = true;
  // Edges 1 and 3 are parallel: no common point.
  KIVDUXScopedRef<KIVDUXBSPPoint> invalid = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
      m_Factory->CreatePoint(square.Support(), sound->GetEdgePlane(1), sound->GetEdgePlane(3), ok));
  ASSERT_FALSE(invalid->IsValid());
  for (int broken = 0; broken < 4; ++broken) {
    SCOPED_TRACE(broken);
    std::vector<KIVDUXBSPPlane*> edges;
    std::vector<KIVDUXBSPPoint*> points;
    for (int k = 0; k < 4; ++k) {
      edges.push_back(sound->GetEdgePlane(k));
      points.push_back(k == broken ? invalid.Get() : sound->GetCachedPoint(k));
    }
    const std::vector<KIVDUXOrientation> orientations(4, 1);
    KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        new KIVDUXBSPPolygon(square.Support(), edges, points, &orientations));
    KIVPYXScopedRecording recording;
    Split s;
    s.Run(square.Line(1, 0, -1), polygon.Get(), m_Factory.get());
    EXPECT_EQ(s.code, KIVDUXUndeterminableSide);
    EXPECT_TRUE(!s.positive && !s.negative && !s.coplanar);
    EXPECT_TRUE(s.edges.empty());
    EXPECT_NE(recording.sink.Text().find("has no side"), std::string::npos);
  }
}

// A cut point that the planes cannot make (the edge plane parallel to the splitting plane,
// its ends not on it: input from outside the kernel) is an error, and no part and no map
// entry holds a vertex without a place.
TEST_F(SplitPolygonTest, ACutPointWithoutAPlaceIsAnError) {
  Polygon2D square(m_Factory.get(), {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  std::vector<KIVDUXBSPPlane*> edges;
  std::vector<KIVDUXBSPPoint*> points;
  for (int k = 0; k < 4; ++k) {
    edges.push_back(k == 1 ? square.Line(1, 0, -5) : square.Get()->GetEdgePlane(k));
    points.push_back(square.Get()->GetCachedPoint(k));
  }
  const std::vector<KIVDUXOrientation> orientations(4, 1);
  KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      new KIVDUXBSPPolygon(square.Support(), edges, points, &orientations));
  KIVPYXScopedRecording recording;
  Split s;
  s.Run(square.Line(1, 0, -1), polygon.Get(), m_Factory.get());
  EXPECT_EQ(s.code, KIVDUXImpossibleCase);
  EXPECT_NE(recording.sink.Text().find("meets a cut edge in no single point"), std::string::npos) << recording.sink.Text();
  for (const KIVDUXBSPPolygon* part : {s.positive, s.negative}) {
    if (!part) continue;
    for (int k = 0; k < part->GetNbPoints(); ++k) {
      const KIVDUXBSPPoint* point = part->GetCachedPoint(k);
      EXPECT_TRUE(!point || point->IsValid()) << k;
    }
  }
  for (const auto& entry : s.edges) EXPECT_TRUE(entry.second->IsValid());
}

// A polygon built without its vertices gets them, with one warning for the whole process.
TEST_F(SplitPolygonTest, PolygonsWithoutPointsAreCompletedWithOneWarning) {
  Polygon2D square(m_Factory.get(), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  KIVDUXBSPPlane* cut = square.Line(1, 0, -1);
  KIVPYXScopedRecording recording;
  for (int round = 0; round < 3; ++round) {
    KIVDUXScopedRef<KIVDUXBSPPolygon> bare =
        KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(square.Support(), 4));
    for (int k = 0; k < 4; ++k) bare->AddBoundary(square.Get()->GetEdgePlane(k), 1);
    Split s;
    s.Run(cut, bare.Get(), m_Factory.get());
    ASSERT_EQ(s.code, KIVDUXNoError);
    ASSERT_TRUE(s.positive && s.negative);
    EXPECT_EQ(Loop(s.positive), (Positions{Q(1, 0), Q(4, 0), Q(4, 4), Q(1, 4)}));
  }
  const std::string text = recording.sink.Text();
  const std::string warning = "Performance/Robustess Pbm : input polygon have no points cache !";
  const size_t first = text.find(warning);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(text.find(warning, first + 1), std::string::npos);
}

}  // namespace
