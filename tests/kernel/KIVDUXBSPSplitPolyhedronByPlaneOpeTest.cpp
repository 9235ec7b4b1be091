#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXTestPlanePrism.h"
#include "KIVDUXTestPolytope.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVMathBox.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

enum Option : unsigned {
  Convex = 1,
  Closed = 2,
  Capping = 4,
  Coplanar = 8,
  Journal = 16,
  Parallel = 32,
};
constexpr unsigned ConvexClosedCapped = Convex | Closed | Capping;

class SplitPolyhedronTest : public ::testing::Test {
protected:
  void SetUp() override { m_Factory.reset(KIVDUXCreateObjectFactory(false)); }

  KIVDUXBSPPlane* Plane(double a, double b, double c, double d) {
    bool flipped = false;
    m_Planes.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(m_Factory->CreatePlane(a, b, c, d, flipped, 0)));
    return m_Planes.back().Get();
  }
  // An equal plane that is another object than the factory's.
  KIVDUXBSPPlane* DistinctPlane(double a, double b, double c, double d) {
    const double equation[4] = {a, b, c, d};
    m_Planes.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation)));
    return m_Planes.back().Get();
  }

  std::unique_ptr<KIVDUXBSPSplitPolyhedronByPlaneOpe> Split(KIVDUXBSPPlane* plane, KIVDUXBSPPolyhedron* input,
                                                             unsigned options, KIVDUXErrorTypes expected = KIVDUXNoError) {
    auto ope = std::make_unique<KIVDUXBSPSplitPolyhedronByPlaneOpe>(plane, input);
    ope->SetObjectFactory(m_Factory.get());
    ope->SetInputConvexity(options & Convex);
    ope->SetClosure(options & Closed);
    ope->SetComputeSplittingPolygons(options & Capping);
    if (options & Coplanar) ope->SetBuildCoplanarPolyhedron();
    if (options & Journal) ope->SetFillJournal();
    if (options & Parallel) ope->AllowMultithreading();
    EXPECT_EQ(ope->Run(), expected);
    return ope;
  }

  // Four disjoint cubes of side 2 along x, at x = 0, 3, 6 and 9; a null polygon is put
  // in the list at index broken.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> FourCubes(std::vector<std::unique_ptr<KIVDUXTestPolytope>>& cubes,
                                                 int broken = -1) {
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> input = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
    for (int64_t offset : {0, 3, 6, 9}) {
      std::vector<KIVDUXTestPolytopeHalfSpace> h = KIVDUXTestPolytopeBox(0, 2);
      h[0].d = offset;
      h[1].d = -(offset + 2);
      cubes.push_back(std::make_unique<KIVDUXTestPolytope>());
      EXPECT_TRUE(cubes.back()->Build(h, m_Factory.get()));
      const KIVDUXBSPPolyhedron* p = cubes.back()->GetPolyhedron();
      for (int k = 0; k < p->GetNbPolygons(); ++k) {
        if (input->GetNbPolygons() == broken) {
          // Without a single vertex, its split has no side to give.
          KIVDUXScopedRef<KIVDUXBSPPolygon> empty =
              KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(p->GetPolygon(0)->GetSupportingPlane(), 0));
          input->AddAPolygon(empty.Get(), 1);
        }
        input->AddAPolygon(p->GetPolygon(k), p->GetPolygonOrientation(k));
      }
    }
    return input;
  }

  static std::vector<KIVDUXBSPPolygon*> Polygons(const KIVDUXBSPPolyhedron* p) {
    return p ? p->CopyPolygons() : std::vector<KIVDUXBSPPolygon*>();
  }

  std::unique_ptr<KIVDUXBSPObjectFactory> m_Factory;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> m_Planes;
};

// Face indices of KIVDUXTestPolytopeBox: 0 x = lo, 1 x = hi, 2 y = lo, 3 y = hi, 4 z = lo, 5 z = hi.

TEST_F(SplitPolyhedronTest, CubeByItsOwnFacePlaneInBothOrientations) {
  for (bool flipTop : {false, true}) {
    SCOPED_TRACE(flipTop ? "top face oriented -1" : "top face oriented +1");
    KIVDUXTestPolytope cube;
    const std::vector<bool> flipped = {false, false, false, false, false, flipTop};
    ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get(), &flipped));
    ASSERT_TRUE(KIVDUXTestSplitVolume(*cube.GetPolyhedron()) == 8);
    auto ope = Split(cube.GetPlane(5), cube.GetPolyhedron(), Convex);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    const KIVDUXExtendedBool result = ope->GetResult(negative, positive);
    EXPECT_EQ(result, flipTop ? KIVDUXInFront : KIVDUXBehind);
    EXPECT_EQ(flipTop ? positive : negative, cube.GetPolyhedron());
    EXPECT_EQ(flipTop ? negative : positive, nullptr);
    // Decided without splitting a polygon.
    EXPECT_TRUE(ope->GetIntersectionPoints().empty());
    for (const KIVDUXBSPJournalSplitRecord& record : ope->GetJournal())
      EXPECT_EQ(record.second.second, (KIVDUXBSPJournalSplitPieces{nullptr, nullptr}));
  }
}

TEST_F(SplitPolyhedronTest, GenericConvexCutIsCappedAndJournaled) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPPlane* plane = Plane(0, 0, 1, -1);
  auto ope = Split(plane, cube.GetPolyhedron(), ConvexClosedCapped);
  KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
  EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXOnPlane);
  ASSERT_TRUE(negative && positive);
  EXPECT_EQ(KIVDUXTestSplitCheckClosed(*negative), "");
  EXPECT_EQ(KIVDUXTestSplitCheckClosed(*positive), "");
  EXPECT_EQ(KIVDUXTestSplitCheckSide(*negative, plane, -1), "");
  EXPECT_EQ(KIVDUXTestSplitCheckSide(*positive, plane, 1), "");
  EXPECT_TRUE(KIVDUXTestSplitVolume(*negative) == 4);
  EXPECT_TRUE(KIVDUXTestSplitVolume(*positive) == 4);

  // The cap: a square on the plane, edges on the four side faces' planes, vertices the
  // four intersection points, -1 in the positive part and +1 in the negative part.
  KIVDUXBSPPolygon* cap = ope->GetSplittingPolygon();
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->GetSupportingPlane(), plane);
  ASSERT_EQ(cap->GetNbEdges(), 4);
  std::set<KIVDUXBSPPlane*> capPlanes, sidePlanes = {cube.GetPlane(0), cube.GetPlane(1), cube.GetPlane(2), cube.GetPlane(3)};
  std::set<KIVDUXBSPPoint*> capPoints, madePoints;
  for (int k = 0; k < 4; ++k) {
    capPlanes.insert(cap->GetEdgePlane(k));
    capPoints.insert(cap->GetCachedPoint(k));
  }
  for (const auto& entry : ope->GetIntersectionPoints()) madePoints.insert(entry.second);
  EXPECT_EQ(capPlanes, sidePlanes);
  EXPECT_EQ(capPoints, madePoints);
  auto orientationIn = [&](const KIVDUXBSPPolyhedron* part) {
    const auto& list = part->GetPolygons();
    const auto at = std::find(list.begin(), list.end(), cap);
    return at == list.end() ? 0 : part->GetPolygonOrientation(static_cast<int>(at - list.begin()));
  };
  EXPECT_EQ(orientationIn(positive), -1);
  EXPECT_EQ(orientationIn(negative), 1);

  // Journal: the four side faces are cut with both pieces; top and bottom untouched, whole.
  const KIVDUXBSPSplitJournal& journal = ope->GetJournal();
  ASSERT_EQ(journal.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const KIVDUXBSPPolygon* face = cube.GetFace(k);
    const KIVDUXBSPJournalSplitRecord& record = journal[static_cast<size_t>(k)];
    EXPECT_EQ(record.first, face);
    if (k < 4) {
      EXPECT_EQ(record.second.first, KIVDUXBSPJournalCut);
      EXPECT_TRUE(record.second.second[0] && record.second.second[1]);
    } else {
      EXPECT_EQ(record.second.first, KIVDUXBSPJournalNotTouched);
      EXPECT_EQ(record.second.second[k == 4 ? 0 : 1], face);
      EXPECT_EQ(record.second.second[k == 4 ? 1 : 0], nullptr);
    }
  }
}

// Tips: the polygons on the given planes are tried first; the parts are those of the plain run.
TEST_F(SplitPolyhedronTest, TipsGiveTheSameParts) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPPlane* plane = Plane(1, 1, 2, -3);
  auto plain = Split(plane, cube.GetPolyhedron(), ConvexClosedCapped);
  for (int tip : {4, 3}) {  // a face the plane misses, then one it cuts
    SCOPED_TRACE(tip);
    std::vector<KIVDUXBSPPlane*> tips = {cube.GetPlane(5), cube.GetPlane(tip)};
    KIVDUXBSPSplitPolyhedronByPlaneOpe ope(plane, cube.GetPolyhedron());
    ope.SetInputConvexity(true);
    ope.SetClosure(true);
    ope.SetComputeSplittingPolygons(true);
    ope.SetCuttedPlanesTips(&tips);
    ASSERT_EQ(ope.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope.GetResult(negative, positive), KIVDUXOnPlane);
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*negative), "");
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*positive), "");
    EXPECT_TRUE(KIVDUXTestSplitVolume(*negative) + KIVDUXTestSplitVolume(*positive) == 8);
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(ope.GetJournal()[k].second.first, plain->GetJournal()[k].second.first) << k;
      EXPECT_EQ(ope.GetJournal()[k].second.second[0] != nullptr, plain->GetJournal()[k].second.second[0] != nullptr) << k;
      EXPECT_EQ(ope.GetJournal()[k].second.second[1] != nullptr, plain->GetJournal()[k].second.second[1] != nullptr) << k;
    }
  }
}

// A cut through one vertex: the same parts, polygon by polygon, as the nearby generic cut
// that leaves that vertex in front.
TEST_F(SplitPolyhedronTest, CutThroughAVertexMatchesNearbyGenericCut) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPPlane* throughOrigin = Plane(1, 2, -4, 0);
  KIVDUXBSPPlane* nearby = Plane(1, 2, -4, 1);
  auto atVertex = Split(throughOrigin, cube.GetPolyhedron(), ConvexClosedCapped);
  auto generic = Split(nearby, cube.GetPolyhedron(), ConvexClosedCapped);
  for (auto* ope : {atVertex.get(), generic.get()}) {
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXOnPlane);
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*negative), "");
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*positive), "");
    EXPECT_TRUE(KIVDUXTestSplitVolume(*negative) + KIVDUXTestSplitVolume(*positive) == 8);
    EXPECT_TRUE(KIVDUXTestSplitVolume(*negative) > 0);
    EXPECT_TRUE(KIVDUXTestSplitVolume(*positive) > 0);
    EXPECT_EQ(negative->GetNbPolygons(), 6);
    EXPECT_EQ(positive->GetNbPolygons(), 6);
  }
  for (size_t k = 0; k < 6; ++k) {
    const auto& a = atVertex->GetJournal()[k].second.second;
    const auto& b = generic->GetJournal()[k].second.second;
    EXPECT_EQ(a[0] != nullptr, b[0] != nullptr) << k;
    EXPECT_EQ(a[1] != nullptr, b[1] != nullptr) << k;
  }
  // The origin is shared by both parts as one object, and no point was made for it.
  KIVDUXBSPPoint* origin = nullptr;
  for (const auto& v : cube.GetVertices())
    if (v.x == 0 && v.y == 0 && v.z == 0) origin = v.point;
  ASSERT_NE(origin, nullptr);
  KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
  atVertex->GetResult(negative, positive);
  auto uses = [&](const KIVDUXBSPPolyhedron* p) {
    const std::vector<KIVDUXBSPPoint*> all = p->GetAllPoints();
    return std::find(all.begin(), all.end(), origin) != all.end();
  };
  EXPECT_TRUE(uses(negative));
  EXPECT_TRUE(uses(positive));
  EXPECT_EQ(atVertex->GetJournal()[4].second.first, KIVDUXBSPJournalTouchedAtVertex);  // z = 0 face
}

TEST_F(SplitPolyhedronTest, BoxShortcutFromSevenPolygonsWithAnEnclosingBox) {
  KIVDUXTestPolytope cube, chopped;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  std::vector<KIVDUXTestPolytopeHalfSpace> halfSpaces = KIVDUXTestPolytopeBox(0, 2);
  halfSpaces.push_back({1, 1, 1, -5});
  ASSERT_TRUE(chopped.Build(halfSpaces, m_Factory.get()));
  ASSERT_EQ(chopped.GetPolyhedron()->GetNbPolygons(), 7);
  KIVDUXBSPPlane* far = Plane(0, 0, 1, -10);
  const KIVMathOBB elsewhere(KIVMathBox(0, 0, 20, 1, 1, 21));  // wholly in front, encloses nothing
  struct Case {
    const char* name;
    KIVDUXTestPolytope* polytope;
    bool enclosing;
    bool decidedByBox;
  };
  const Case cases[] = {{"six polygons", &cube, true, false},
                        {"seven polygons", &chopped, true, true},
                        {"seven polygons, box elsewhere", &chopped, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KIVMathOBB box = c.enclosing ? c.polytope->GetPolyhedron()->GetOBB() : elsewhere;
    KIVDUXBSPSplitPolyhedronByPlaneOpe ope(far, c.polytope->GetPolyhedron());
    ope.SetInputConvexity(true);
    ope.SetPolyhedronOBB(&box);
    ASSERT_EQ(ope.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    // Whatever the box says, the exact answer: wholly behind.
    EXPECT_EQ(ope.GetResult(negative, positive), KIVDUXBehind);
    EXPECT_EQ(negative, c.polytope->GetPolyhedron());
    EXPECT_EQ(positive, nullptr);
    // The box decides without looking at a polygon; otherwise every polygon is sorted.
    for (const KIVDUXBSPJournalSplitRecord& record : ope.GetJournal())
      EXPECT_EQ(record.second.second[0] == nullptr, c.decidedByBox);
  }
}

// Four disjoint cubes (24 polygons) are not convex: the general pass, in parallel when
// allowed, must give the parts of the serial pass polygon by polygon.
TEST_F(SplitPolyhedronTest, ParallelGeneralPassEqualsSerialPass) {
  std::vector<std::unique_ptr<KIVDUXTestPolytope>> cubes;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> input = FourCubes(cubes);
  const mpq_class volume = KIVDUXTestSplitVolume(*input);
  ASSERT_TRUE(volume == 32);
  // Through the vertex (5, 2, 2) and across three cubes.
  KIVDUXBSPPlane* plane = Plane(1, 1, 1, -9);
  auto serial = Split(plane, input.Get(), 0);
  auto parallel = Split(plane, input.Get(), Parallel);
  KIVDUXBSPPolyhedron *sn = nullptr, *sp = nullptr, *pn = nullptr, *pp = nullptr;
  EXPECT_EQ(serial->GetResult(sn, sp), KIVDUXNotEvaluated);
  EXPECT_EQ(parallel->GetResult(pn, pp), KIVDUXNotEvaluated);
  ASSERT_TRUE(sn && sp && pn && pp);
  EXPECT_EQ(KIVDUXTestSplitCompare(sn, pn), "");
  EXPECT_EQ(KIVDUXTestSplitCompare(sp, pp), "");
  for (size_t k = 0; k < 24; ++k) {
    EXPECT_EQ(serial->GetJournal()[k].second.first, parallel->GetJournal()[k].second.first) << k;
  }
  // Both parts together are the input's surface, cut with shared vertices.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> both =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{pn, pp}));
  EXPECT_EQ(KIVDUXTestSplitCheckClosed(*both), "");
  EXPECT_TRUE(KIVDUXTestSplitVolume(*both) == volume);
  EXPECT_EQ(KIVDUXTestSplitCheckSide(*pn, plane, -1), "");
  EXPECT_EQ(KIVDUXTestSplitCheckSide(*pp, plane, 1), "");
}

// A tilted icosahedron made as a mesh is converted: one plane per triangle, one plane per
// edge (through the edge and the sum of its two normals) shared by both neighbours, a
// vertex from the first triangle that meets it. The vertices lie on only some of their
// planes, so the point of a cut edge depends on which neighbour builds it.
class MeshIcosahedron {
public:
  explicit MeshIcosahedron(const double (&rotation)[3][3]) {
    const double g = 1.6180339887498949;
    const double raw[12][3] = {{0, 1, g},  {0, 1, -g},  {0, -1, g},  {0, -1, -g}, {1, g, 0},  {1, -g, 0},
                               {-1, g, 0}, {-1, -g, 0}, {g, 0, 1},   {g, 0, -1},  {-g, 0, 1}, {-g, 0, -1}};
    for (int v = 0; v < 12; ++v)
      for (int i = 0; i < 3; ++i)
        m_Position[v][i] = 3 * (rotation[i][0] * raw[v][0] + rotation[i][1] * raw[v][1] + rotation[i][2] * raw[v][2]);
    // The faces are the triples of vertices at the edge length from each other, turned outwards.
    std::vector<std::array<int, 3>> triangles;
    for (int a = 0; a < 12; ++a)
      for (int b = a + 1; b < 12; ++b)
        for (int c = b + 1; c < 12; ++c)
          if (IsEdge(a, b) && IsEdge(b, c) && IsEdge(a, c)) {
            const std::array<double, 3> n = Normal(a, b, c);
            double outwards = 0;
            for (int i = 0; i < 3; ++i) outwards += n[i] * (m_Position[a][i] + m_Position[b][i] + m_Position[c][i]);
            triangles.push_back(outwards > 0 ? std::array<int, 3>{a, b, c} : std::array<int, 3>{a, c, b});
          }
    std::map<std::pair<int, int>, KIVDUXBSPPlane*> edgePlanes;
    std::map<int, KIVDUXBSPPoint*> points;
    m_Polyhedron = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
    for (const std::array<int, 3>& t : triangles) {
      KIVDUXBSPPlane* support = Own(KIVDUXBSPPlaneNS::Create3PointsPlane(At(t[0]), At(t[1]), At(t[2])));
      KIVDUXBSPPlane* edges[3];
      for (int k = 0; k < 3; ++k) {
        const int a = std::min(t[k], t[(k + 1) % 3]), b = std::max(t[k], t[(k + 1) % 3]);
        KIVDUXBSPPlane*& edge = edgePlanes[{a, b}];
        if (!edge) edge = Own(EdgePlane(a, b, triangles));
        edges[k] = edge;
      }
      KIVDUXBSPPoint* corners[3];
      for (int k = 0; k < 3; ++k) {
        KIVDUXBSPPoint*& point = points[t[(k + 1) % 3]];
        bool ok = false;
        if (!point) {
          m_Points.push_back(KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
              KIVDUXBSPPointNS::CreatePoint(support, edges[k], edges[(k + 1) % 3], ok, true)));
          point = m_Points.back().Get();
        }
        corners[k] = point;
      }
      const std::vector<KIVDUXOrientation> orientations{0, 0, 0};
      KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(
          support, {edges[0], edges[1], edges[2]}, {corners[0], corners[1], corners[2]}, &orientations));
      m_Polyhedron->AddAPolygon(polygon.Get(), 1);
    }
  }
  KIVDUXBSPPolyhedron* Get() const { return m_Polyhedron.Get(); }

private:
  KIVMathPoint At(int v) const { return KIVMathPoint(m_Position[v][0], m_Position[v][1], m_Position[v][2]); }
  bool IsEdge(int a, int b) const {
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (m_Position[a][i] - m_Position[b][i]) * (m_Position[a][i] - m_Position[b][i]);
    return d < 40;  // 36 for an edge, 94 and more for any other pair
  }
  std::array<double, 3> Normal(int a, int b, int c) const {
    const double* p = m_Position[a];
    const double u[3] = {m_Position[b][0] - p[0], m_Position[b][1] - p[1], m_Position[b][2] - p[2]};
    const double w[3] = {m_Position[c][0] - p[0], m_Position[c][1] - p[1], m_Position[c][2] - p[2]};
    std::array<double, 3> n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x /= length;
    return n;
  }
  KIVDUXBSPPlane* EdgePlane(int a, int b, const std::vector<std::array<int, 3>>& triangles) const {
    double direction[3] = {0, 0, 0};
    for (const std::array<int, 3>& t : triangles)
      if (std::count(t.begin(), t.end(), a) + std::count(t.begin(), t.end(), b) == 2) {
        const std::array<double, 3> n = Normal(t[0], t[1], t[2]);
        for (int i = 0; i < 3; ++i) direction[i] += n[i];
      }
    const KIVMathPoint third(0.5 * (m_Position[a][0] + m_Position[b][0]) + 3 * direction[0],
                             0.5 * (m_Position[a][1] + m_Position[b][1]) + 3 * direction[1],
                             0.5 * (m_Position[a][2] + m_Position[b][2]) + 3 * direction[2]);
    return KIVDUXBSPPlaneNS::Create3PointsPlane(At(a), At(b), third);
  }
  KIVDUXBSPPlane* Own(KIVDUXBSPPlane* plane) {
    m_Planes.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(plane));
    return plane;
  }

  double m_Position[12][3];
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> m_Planes;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>> m_Points;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> m_Polyhedron;
};

// Neighbours on one edge plane with different supports: whichever task reaches the edge,
// the parallel pass must give the serial pass's parts, point positions included.
TEST_F(SplitPolyhedronTest, ParallelPassOnAMeshEqualsSerialPass) {
  const double c = 0.8, s = 0.6, e = 0.28, f = 0.96;  // two exact rotations, about z then x
  const double rotation[3][3] = {{c, -s, 0}, {f * s, f * c, -e}, {e * s, e * c, f}};
  MeshIcosahedron mesh(rotation);
  ASSERT_EQ(mesh.Get()->GetNbPolygons(), 20);
  KIVDUXBSPPlane* plane = Plane(0.3, -0.5, 0.8, 0.1);
  auto serial = Split(plane, mesh.Get(), 0);
  KIVDUXBSPPolyhedron *sn = nullptr, *sp = nullptr;
  serial->GetResult(sn, sp);
  ASSERT_TRUE(sn && sp);
  int differing = 0;
  for (int run = 0; run < 60; ++run) {
    auto parallel = Split(plane, mesh.Get(), Parallel);
    KIVDUXBSPPolyhedron *pn = nullptr, *pp = nullptr;
    parallel->GetResult(pn, pp);
    differing += KIVDUXTestSplitCompare(sn, pn) != "" || KIVDUXTestSplitCompare(sp, pp) != "";
  }
  EXPECT_EQ(differing, 0);
}

// The polygons of a part ordered by their planes (as objects), for comparing parts whose
// order may differ: a convex input takes the walk around the cut when no threads are there.
KIVDUXScopedRef<KIVDUXBSPPolyhedron> ByPlanes(const KIVDUXBSPPolyhedron* part) {
  if (!part) return KIVDUXScopedRef<KIVDUXBSPPolyhedron>();
  std::vector<int> order(static_cast<size_t>(part->GetNbPolygons()));
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  auto key = [part](int k) {
    const KIVDUXBSPPolygon* polygon = part->GetPolygon(k);
    std::vector<const void*> planes{polygon->GetSupportingPlane()};
    for (int e = 0; e < polygon->GetNbEdges(); ++e) planes.push_back(polygon->GetEdgePlane(e));
    return planes;
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> sorted = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (int k : order) sorted->AddAPolygon(part->GetPolygon(k), part->GetPolygonOrientation(k));
  return sorted;
}

// A large prism on the parallel pass: most polygons whole on one side, caps of more than
// 1,024 vertices placed and cut by several threads. Its parts are the serial pass's,
// polygon by polygon, and once the operators are gone every input polygon has its count
// back: the references taken for the whole ones by the tasks all went to a part.
TEST_F(SplitPolyhedronTest, ParallelPassOnALargePrismEqualsSerialPass) {
  struct Case {
    const char* name;
    std::array<double, 4> plane;
  };
  struct Prism {
    int sides;
    std::vector<Case> cases;
  };
  // The 2,100-sided prism's caps are cut into parts of over a thousand vertices each,
  // which several threads fill.
  const Prism prisms[] = {{1030,
                           {{"through the axis and both caps", {0.6, -0.8, 0.1, 0.3}},
                            {"across every wall", {0.05, -0.3, 1, -3.2}},
                            {"beside the prism", {1, 0, 0, -9}}}},
                          {2100, {{"through the axis and both large caps", {0.6, -0.8, 0.1, 0.3}}}}};
  for (const Prism& shape : prisms) {
    SCOPED_TRACE(shape.sides);
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> prism = KIVDUXTestPlanePrism(m_Factory.get(), shape.sides, {1, 2, 3}, 3, 6, 0.3, true);
    ASSERT_EQ(prism->GetNbPolygons(), shape.sides + 2);
    std::vector<int> counts;
    for (const KIVDUXBSPPolygon* polygon : prism->GetPolygons()) counts.push_back(polygon->GetRefCount());
    for (const Case& c : shape.cases) {
      SCOPED_TRACE(c.name);
      KIVDUXBSPPlane* plane = Plane(c.plane[0], c.plane[1], c.plane[2], c.plane[3]);
      {
        // The serial general pass takes the polygons in input order, as the parallel merge.
        auto serial = Split(plane, prism.Get(), Closed | Journal);
        for (unsigned convexity : {0u, unsigned(Convex)}) {
          auto parallel = Split(plane, prism.Get(), convexity | Closed | Journal | Parallel);
          KIVDUXBSPPolyhedron *sn = nullptr, *sp = nullptr, *pn = nullptr, *pp = nullptr;
          serial->GetResult(sn, sp);
          parallel->GetResult(pn, pp);
          EXPECT_EQ(KIVDUXTestSplitCompare(ByPlanes(sn).Get(), ByPlanes(pn).Get()), "");
          EXPECT_EQ(KIVDUXTestSplitCompare(ByPlanes(sp).Get(), ByPlanes(pp).Get()), "");
          ASSERT_EQ(parallel->GetJournal().size(), serial->GetJournal().size());
          for (size_t k = 0; k < serial->GetJournal().size(); ++k) {
            const KIVDUXBSPJournalSplitRecord& a = serial->GetJournal()[k];
            const KIVDUXBSPJournalSplitRecord& b = parallel->GetJournal()[k];
            EXPECT_EQ(a.second.first, b.second.first) << "record " << k;
            // A whole polygon is its own piece; a cut one has pieces of its own in each run.
            for (int side = 0; side < 2; ++side) {
              if (a.second.second[side] == a.first) {
                EXPECT_EQ(b.second.second[side], b.first) << "record " << k;
              }
            }
          }
          for (int side = 0; side < 2 && convexity; ++side) {
            if (const KIVDUXBSPPolyhedron* part = side == 0 ? pn : pp) {
              EXPECT_EQ(KIVDUXTestSplitCheckSide(*part, plane, side == 0 ? -1 : 1), "");
            }
          }
        }
      }
      for (int k = 0; k < prism->GetNbPolygons(); ++k)
        EXPECT_EQ(prism->GetPolygon(k)->GetRefCount(), counts[static_cast<size_t>(k)]) << "polygon " << k;
    }
    // On the plane of each face in turn, some of them: the face searched for by several
    // threads is the one the serial search finds, and the whole prism lies on its inner side.
    for (int face : {0, shape.sides / 2, shape.sides, shape.sides + 1}) {
      SCOPED_TRACE(face);
      KIVDUXBSPPlane* support = prism->GetPolygon(face)->GetSupportingPlane();
      const KIVDUXOrientation orientation = prism->GetPolygonOrientation(face);
      auto serial = Split(support, prism.Get(), Convex | Closed | Coplanar);
      auto parallel = Split(support, prism.Get(), Convex | Closed | Coplanar | Parallel);
      KIVDUXBSPPolyhedron *sn = nullptr, *sp = nullptr, *pn = nullptr, *pp = nullptr;
      serial->GetResult(sn, sp);
      parallel->GetResult(pn, pp);
      EXPECT_EQ(orientation >= 0 ? pp : pn, nullptr);
      EXPECT_EQ(KIVDUXTestSplitCompare(ByPlanes(sn).Get(), ByPlanes(pn).Get()), "");
      EXPECT_EQ(KIVDUXTestSplitCompare(ByPlanes(sp).Get(), ByPlanes(pp).Get()), "");
      ASSERT_NE(parallel->GetCoplanarPolyhedron(), nullptr);
      EXPECT_EQ(parallel->GetCoplanarPolyhedron()->GetPolygon(0), prism->GetPolygon(face));
    }
  }
}

// A parallel merge that stops at a failed polygon keeps, as the serial pass, only points
// that live as long as the map listing them: a new run of the operator finds none dead.
TEST_F(SplitPolyhedronTest, FailedParallelMergeLeavesOnlyLivePointsInTheMap) {
  std::vector<std::unique_ptr<KIVDUXTestPolytope>> cubes;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> input = FourCubes(cubes, 6);
  ASSERT_EQ(input->GetNbPolygons(), 25);
  KIVDUXBSPPlane* plane = Plane(0, 0, 1, -1);  // across every cube
  auto serial = Split(plane, input.Get(), 0, KIVDUXUndeterminableSide);
  auto parallel = Split(plane, input.Get(), Parallel, KIVDUXUndeterminableSide);
  EXPECT_EQ(parallel->GetIntersectionPoints().size(), serial->GetIntersectionPoints().size());
  // Nineteen polygons left: the second run is parallel again and looks the map up.
  EXPECT_EQ(parallel->Run(), KIVDUXUndeterminableSide);
  EXPECT_EQ(parallel->GetIntersectionPoints().size(), serial->GetIntersectionPoints().size());
  for (const auto& entry : parallel->GetIntersectionPoints()) {
    const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(entry.second);
    EXPECT_TRUE(p.valid && p.z == 1);
  }
}

// Faces in the plane: the same plane object, an equal one, a whole flat input, and a
// non-convex input.
TEST_F(SplitPolyhedronTest, CoplanarCases) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPPolygon* top = cube.GetFace(5);
  std::vector<KIVDUXBSPPolygon*> withoutTop = Polygons(cube.GetPolyhedron());
  withoutTop.erase(withoutTop.begin() + 5);

  struct Case {
    const char* name;
    KIVDUXBSPPlane* plane;
    KIVDUXExtendedBool result;
  };
  const Case cases[] = {{"the top face's own plane", cube.GetPlane(5), KIVDUXBehind},
                        {"an equal plane object", DistinctPlane(0, 0, 1, -2), KIVDUXOnPlane}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ope = Split(c.plane, cube.GetPolyhedron(), Convex | Coplanar);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), c.result);
    ASSERT_NE(ope->GetCoplanarPolyhedron(), nullptr);
    EXPECT_EQ(Polygons(ope->GetCoplanarPolyhedron()), std::vector<KIVDUXBSPPolygon*>{top});
    EXPECT_EQ(Polygons(negative), withoutTop);
    EXPECT_EQ(positive, nullptr);
    EXPECT_EQ(ope->GetJournal()[5].second.first, KIVDUXBSPJournalCoplanar);
  }

  // The shortcut with the journal filled: the side faces touch the plane along an edge.
  {
    auto ope = Split(cube.GetPlane(5), cube.GetPolyhedron(), Convex | Journal);
    const KIVDUXBSPSplitJournal& journal = ope->GetJournal();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(journal[static_cast<size_t>(k)].second.first, KIVDUXBSPJournalTangent) << k;
      EXPECT_EQ(journal[static_cast<size_t>(k)].second.second[0], cube.GetFace(k)) << k;
    }
    EXPECT_EQ(journal[4].second.first, KIVDUXBSPJournalNotTouched);
    EXPECT_EQ(journal[4].second.second[0], cube.GetFace(4));
  }

  // A flat input, every polygon in the plane: the coplanar polyhedron is the input itself,
  // and without that option it is the flat-polyhedron error, never an empty success.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> flat = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  flat->AddAPolygon(top, 1);
  KIVDUXBSPPlane* equal = DistinctPlane(0, 0, 1, -2);
  for (unsigned convexity : {unsigned(Convex), 0u}) {
    SCOPED_TRACE(convexity ? "convex" : "not convex");
    auto ope = Split(equal, flat.Get(), convexity | Coplanar);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    ope->GetResult(negative, positive);
    EXPECT_EQ(ope->GetCoplanarPolyhedron(), flat.Get());
    EXPECT_TRUE(!negative && !positive);
  }
  {
    KIVPYXScopedRecording recording;
    auto ope = Split(equal, flat.Get(), Convex, KIVDUXFlatPolyhedron);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    ope->GetResult(negative, positive);
    EXPECT_TRUE(!negative && !positive);
    EXPECT_NE(recording.sink.Text().find("KIVDUXBSPPolyhedron::SplitByPlane Impossible situation (flat polyhedron ?"),
              std::string::npos);
  }

  // Not convex: two cubes side by side whose top faces lie in the plane. Only the back was
  // reached: without the option the whole input is the negative part; with it, the input
  // without its faces in the plane.
  KIVDUXTestPolytope second;
  std::vector<KIVDUXTestPolytopeHalfSpace> h = KIVDUXTestPolytopeBox(0, 2);
  h[0].d = 3;
  h[1].d = -5;
  ASSERT_TRUE(second.Build(h, m_Factory.get()));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> pair = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{cube.GetPolyhedron(), second.GetPolyhedron()}));
  {
    auto ope = Split(equal, pair.Get(), 0);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXBehind);
    EXPECT_EQ(negative, pair.Get());
    EXPECT_EQ(positive, nullptr);
  }
  {
    auto ope = Split(equal, pair.Get(), Coplanar);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXBehind);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->GetNbPolygons(), 10);
    EXPECT_EQ(Polygons(ope->GetCoplanarPolyhedron()), (std::vector<KIVDUXBSPPolygon*>{top, second.GetFace(5)}));
  }
}

TEST_F(SplitPolyhedronTest, CapOfATouchAndOfAnOpenInput) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  // A corner-only touch: the whole cube on the side of its other vertices, no cap.
  {
    auto ope = Split(Plane(1, 1, 1, 0), cube.GetPolyhedron(), ConvexClosedCapped);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXInFront);
    EXPECT_EQ(positive, cube.GetPolyhedron());
    EXPECT_EQ(negative, nullptr);
    EXPECT_EQ(ope->GetSplittingPolygon(), nullptr);
  }
  // An input said to be closed that is not: the segments do not chain, code 51, and the
  // operator is back in its reset state.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> open = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (int k = 1; k < 6; ++k) open->AddAPolygon(cube.GetFace(k), 1);
  KIVPYXScopedRecording recording;
  auto ope = Split(Plane(0, 0, 1, -1), open.Get(), ConvexClosedCapped, KIVDUXCappingFaceChaining);
  KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
  EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXNotEvaluated);
  EXPECT_TRUE(!negative && !positive);
  EXPECT_EQ(ope->GetSplittingPolygon(), nullptr);
  EXPECT_TRUE(ope->GetIntersectionPoints().empty());
  for (const KIVDUXBSPJournalSplitRecord& record : ope->GetJournal())
    EXPECT_EQ(record.second.first, KIVDUXBSPJournalNotTouched);
  EXPECT_NE(recording.sink.Text().find("Error :  Compute Bouchonning face : chaining pb !"), std::string::npos);
}

// One operator, one plane, several inputs: nothing of a previous input is kept.
TEST_F(SplitPolyhedronTest, NewInputResetsTheOperator) {
  KIVDUXBSPPlane* plane = Plane(0, 0, 1, -1);
  KIVDUXBSPSplitPolyhedronByPlaneOpe ope(plane, nullptr);
  ope.SetInputConvexity(true);
  ope.SetClosure(true);
  for (int64_t size : {2, 4, 3}) {
    SCOPED_TRACE(size);
    KIVDUXTestPolytope cube;
    ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, size), m_Factory.get()));
    ope.SetNewPolyhedronToSplit(cube.GetPolyhedron());
    ope.SetComputeSplittingPolygons(true);
    EXPECT_TRUE(ope.GetIntersectionPoints().empty());
    ASSERT_EQ(ope.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope.GetResult(negative, positive), KIVDUXOnPlane);
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*negative), "");
    EXPECT_EQ(KIVDUXTestSplitCheckClosed(*positive), "");
    EXPECT_TRUE(KIVDUXTestSplitVolume(*negative) == size * size);
    EXPECT_TRUE(KIVDUXTestSplitVolume(*positive) == size * size * (size - 1));
    EXPECT_EQ(ope.GetJournal().size(), 6u);
  }
}

// A run on an input not said convex and closed makes no capping face; the option is
// the caller's and still holds for the next input.
TEST_F(SplitPolyhedronTest, CappingOptionOutlivesARunWithoutCap) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPSplitPolyhedronByPlaneOpe ope(Plane(0, 0, 1, -1), cube.GetPolyhedron());
  ope.SetObjectFactory(m_Factory.get());
  ope.SetComputeSplittingPolygons(true);
  ope.SetClosure(true);
  for (bool convex : {false, true}) {
    SCOPED_TRACE(convex);
    ope.SetInputConvexity(convex);
    ope.SetNewPolyhedronToSplit(cube.GetPolyhedron());
    ASSERT_EQ(ope.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope.GetResult(negative, positive), convex ? KIVDUXOnPlane : KIVDUXNotEvaluated);
    EXPECT_EQ(ope.GetSplittingPolygon() != nullptr, convex);
  }
}

TEST_F(SplitPolyhedronTest, FailuresAreReturnedWithoutParts) {
  KIVDUXTestPolytope cube;
  ASSERT_TRUE(cube.Build(KIVDUXTestPolytopeBox(0, 2), m_Factory.get()));
  KIVDUXBSPPlane* plane = Plane(0, 0, 1, -1);
  KIVDUXBSPSplitPolyhedronByPlaneOpe noInput(plane, nullptr), noPlane(nullptr, cube.GetPolyhedron());
  EXPECT_EQ(noInput.Run(), KIVDUXFailure);
  EXPECT_EQ(noPlane.Run(), KIVDUXFailure);

  // A polygon that cannot be split (no vertex at all): the general pass fails, and the
  // run reports it instead of passing partial parts for a split.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> broken =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(*cube.GetPolyhedron()));
  KIVDUXScopedRef<KIVDUXBSPPolygon> empty =
      KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(cube.GetPlane(0), 0));
  broken->AddAPolygon(empty.Get(), 1);
  for (unsigned options : {0u, unsigned(ConvexClosedCapped)}) {
    SCOPED_TRACE(options);
    auto ope = Split(plane, broken.Get(), options, KIVDUXUndeterminableSide);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    EXPECT_EQ(ope->GetResult(negative, positive), KIVDUXNotEvaluated);
    EXPECT_TRUE(!negative && !positive);
    // The points made before the failure outlive the dropped parts as long as the map
    // that lists them.
    EXPECT_EQ(ope->GetIntersectionPoints().size(), 4u);
    for (const auto& entry : ope->GetIntersectionPoints()) {
      const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(entry.second);
      EXPECT_TRUE(p.valid && p.z == 1);
    }
  }
}

}  // namespace

// A convex box [0,2]^3 whose top face is made of four unit squares on one plane, split by
// that plane: the whole face is coplanar, the rest lies behind. Found at once (the plane
// is the squares' support) or by the passes (a coincident plane of its own).
TEST(SplitPolyhedronConvexFaces, FaceMadeOfSeveralPolygonsOnOnePlaneIsCoplanarAsAWhole) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
  auto rectangle = [&](int axis, int sign, double value, double lo0, double hi0, double lo1, double hi1) {
    held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        KIVDUXTestRegionRectangle(factory.get(), axis, sign, value, lo0, hi0, lo1, hi1)));
    return held.back().Get();
  };
  std::vector<KIVDUXBSPPolygon*> faces;
  for (int axis = 0; axis < 3; ++axis) faces.push_back(rectangle(axis, -1, 0, 0, 2, 0, 2));
  for (int axis = 0; axis < 2; ++axis) faces.push_back(rectangle(axis, 1, 2, 0, 2, 0, 2));
  std::vector<KIVDUXBSPPolygon*> top;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) top.push_back(rectangle(2, 1, 2, x, x + 1, y, y + 1));
  faces.insert(faces.begin() + 2, top.begin(), top.end());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      KIVDUXTestRegionPolyhedron(faces, std::vector<KIVDUXOrientation>(faces.size(), 1)));
  const double topEquation[4] = {0, 0, 2, -4};
  KIVDUXScopedRef<KIVDUXBSPPlane> coincident =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(topEquation));
  for (KIVDUXBSPPlane* plane : {top[0]->GetSupportingPlane(), coincident.Get()}) {
    SCOPED_TRACE(plane == coincident.Get() ? "coincident plane" : "the squares' plane");
    KIVDUXBSPSplitPolyhedronByPlaneOpe split(plane, box.Get());
    split.SetObjectFactory(factory.get());
    split.SetInputConvexity(true);
    split.SetClosure(false);
    split.SetComputeSplittingPolygons(false);
    split.SetBuildCoplanarPolyhedron();
    split.SetFillJournal();
    ASSERT_EQ(split.Run(), KIVDUXNoError);
    KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
    split.GetResult(negative, positive);
    for (const KIVDUXBSPJournalSplitRecord& record : split.GetJournal()) {
      const bool onTop = std::count(top.begin(), top.end(), record.first) != 0;
      EXPECT_EQ(record.second.first == KIVDUXBSPJournalCoplanar, onTop);
      // The side faces touch the plane along an edge and the bottom lies behind it: each
      // is its own piece behind.
      if (!onTop) {
        EXPECT_EQ(record.second.second[0], record.first);
      }
    }
    ASSERT_NE(split.GetCoplanarPolyhedron(), nullptr);
    std::vector<KIVDUXBSPPolygon*> coplanar = split.GetCoplanarPolyhedron()->CopyPolygons();
    std::sort(coplanar.begin(), coplanar.end());
    std::vector<KIVDUXBSPPolygon*> expected = top;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(coplanar, expected);
    EXPECT_EQ(positive, nullptr);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->GetNbPolygons(), 5);
    for (KIVDUXBSPPolygon* square : top)
      EXPECT_EQ(std::count(negative->GetPolygons().begin(), negative->GetPolygons().end(), square), 0);
  }
}
