#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTestMeshFileCheck.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {
using KIVDUXMeshUtilities::WeldedMesh;

KIVDUXTestMeshFileCheck::Mesh AsCheckedMesh(const WeldedMesh& welded) {
  KIVDUXTestMeshFileCheck::Mesh mesh;
  for (const KIVMathPoint& p : welded.points) mesh.points.push_back({p.x, p.y, p.z});
  mesh.triangles = welded.triangles;
  return mesh;
}

// The box [0, 2] x [0, 1] x [0, 1] with its side faces cut in two at x = 1 and z = 0.5 (in
// turn), so that the top and bottom show the cut points in the middle of their edges, as
// T-junctions the closure made vertices: polygons with collinear boundary points.
struct SplitBox {
  std::vector<KIVMathPoint> points;
  std::vector<std::vector<int>> polygons;
  int Add(double x, double y, double z) {
    points.emplace_back(x, y, z);
    return static_cast<int>(points.size() - 1);
  }
};

SplitBox MakeSplitBox(double jitter) {
  SplitBox box;
  // Corners c[i][j][k] at x = i, y = j, z = k (x in 0, 1, 2).
  int c[3][2][2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) c[i][j][k] = box.Add(i, j, k);
  // The end faces' mid points, once per polygon that uses them: the weld makes them one.
  const int a0 = box.Add(0, 0, 0.5), a1 = box.Add(0, 1, 0.5);
  const int b0 = box.Add(2, 0, 0.5 + jitter), b1 = box.Add(2, 1, 0.5);
  // bottom (z = 0, outward -z) and top (z = 1), each one polygon with its mid points
  box.polygons.push_back({c[0][0][0], c[0][1][0], c[1][1][0], c[2][1][0], c[2][0][0], c[1][0][0]});
  box.polygons.push_back({c[0][0][1], c[1][0][1], c[2][0][1], c[2][1][1], c[1][1][1], c[0][1][1]});
  // front (y = 0, outward -y) and back (y = 1): two quads each, split at x = 1
  box.polygons.push_back({c[0][0][0], c[1][0][0], c[1][0][1], c[0][0][1]});
  box.polygons.push_back({c[1][0][0], c[2][0][0], c[2][0][1], c[1][0][1]});
  box.polygons.push_back({c[0][1][0], c[0][1][1], c[1][1][1], c[1][1][0]});
  box.polygons.push_back({c[1][1][0], c[1][1][1], c[2][1][1], c[2][1][0]});
  // ends (x = 0 outward -x, x = 2 outward +x): split at z = 0.5, with copies of the mid points
  const int a0b = box.Add(0, 0, 0.5), a1b = box.Add(0, 1, 0.5);
  box.polygons.push_back({c[0][0][0], a0, a1, c[0][1][0]});
  box.polygons.push_back({a0b, c[0][0][1], c[0][1][1], a1b});
  box.polygons.push_back({c[2][0][0], c[2][1][0], b1, b0});
  box.polygons.push_back({b0, b1, c[2][1][1], c[2][0][1]});
  // the side faces' edges at the ends carry the end faces' mid points
  box.polygons[2].push_back(a0);
  box.polygons[3].insert(box.polygons[3].begin() + 2, b0);
  box.polygons[4].insert(box.polygons[4].begin() + 1, a1);
  box.polygons[5].insert(box.polygons[5].begin() + 3, b1);
  return box;
}
}  // namespace

// Collinear boundary points give no zero-area triangle, copies of one point one vertex, and
// a nearly equal point (a rounding's distance away) is welded without opening the surface;
// in double and in single precision.
TEST(KIVDUXMeshWelding, CollinearPointsCopiesAndNearlyEqualPoints) {
  for (double jitter : {0.0, 1e-15}) {
    for (bool single : {false, true}) {
      SCOPED_TRACE(std::to_string(jitter) + (single ? " single" : " double"));
      const SplitBox box = MakeSplitBox(jitter);
      WeldedMesh welded;
      KIVDUXMeshUtilities::WeldAndTriangulate(box.points, box.polygons, single, welded);
      EXPECT_EQ(welded.points.size(), 16u);
      const KIVDUXTestMeshFileCheck::Report report = KIVDUXTestMeshFileCheck::Check(AsCheckedMesh(welded), true);
      EXPECT_EQ(report.badEdges, 0u);
      EXPECT_EQ(report.zeroArea, 0u);
      EXPECT_EQ(report.intersecting, 0u);
      EXPECT_NEAR(report.volume.get_d(), 2.0, 1e-12);
    }
  }
}

// A flat triangle (a loop of three points on one line, closing a face cut at a point of
// its edge) is removed by splitting its neighbour at the middle point: closed, no flat
// triangle, the same volume. Random integer tetrahedra, the cut point their edge's middle.
TEST(KIVDUXMeshWelding, FlatTrianglesAreSplitAway) {
  std::mt19937 random(2027);
  std::uniform_int_distribution<int> coordinate(-5, 5);
  int tried = 0;
  while (tried < 20) {
    std::vector<KIVMathPoint> p(4);
    for (KIVMathPoint& q : p) q = KIVMathPoint(coordinate(random), coordinate(random), coordinate(random));
    p[1] = KIVMathPoint(p[0].x + 2 * coordinate(random), p[0].y + 2 * coordinate(random), p[0].z + 2 * coordinate(random));
    const double six = (p[1] - p[0]).Cross(p[2] - p[0]).Dot(p[3] - p[0]);
    if (six == 0.0) continue;
    if (six > 0) std::swap(p[2], p[3]);  // faces (0, 1, 2), (0, 3, 1), (1, 3, 2), (2, 3, 0) outward
    ++tried;
    p.emplace_back((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2, (p[0].z + p[1].z) / 2);
    const std::vector<std::vector<int>> polygons = {{0, 4, 2}, {4, 1, 2}, {1, 4, 0}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    WeldedMesh welded;
    KIVDUXMeshUtilities::WeldAndTriangulate(p, polygons, false, welded);
    const KIVDUXTestMeshFileCheck::Report report = KIVDUXTestMeshFileCheck::Check(AsCheckedMesh(welded), true);
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.zeroArea, 0u);
    EXPECT_EQ(report.intersecting, 0u);
    EXPECT_EQ(report.volume, mpq_class(std::fabs(six)) / 6);
  }
}

// The independent checker itself: crossings, folds and touching pairs told apart exactly.
TEST(KIVDUXMeshWelding, CheckerFindsCrossingsAndFolds) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
    size_t crossings;
  };
  const Case cases[] = {
      {"apart", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}, {3, 4, 5}}, 0},
      {"crossing", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}, {3, 3, 0}}, {{0, 1, 2}, {3, 4, 5}}, 1},
      {"hinge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 1}}, {{0, 1, 2}, {1, 0, 3}}, 0},
      {"fold", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.25, 0}}, {{0, 1, 2}, {1, 0, 3}}, 1},
      {"flat neighbours", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -1, 0}}, {{0, 1, 2}, {1, 0, 3}}, 0},
      {"through a shared corner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, -1}, {1, 1, 1}}, {{0, 1, 2}, {0, 3, 4}}, 1},
      {"touching at a corner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-1, 0, 1}, {0, -1, 1}}, {{0, 1, 2}, {0, 3, 4}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXTestMeshFileCheck::Mesh mesh;
    mesh.points = c.points;
    mesh.triangles = c.triangles;
    EXPECT_EQ(KIVDUXTestMeshFileCheck::Check(mesh, true).intersecting, c.crossings);
  }
}

// A face whose loop carries a point C on its edge B-D and a corner A just off the line
// B-D (the height of the sliver A, B, C below the weld tolerance): the sliver's split makes
// B, C, D a flat triangle and that one's split the sliver again. No flat triangle is left
// and the solid is the tetrahedron A, B, D, E; in single precision, the coordinates those of
// an exported machining.
TEST(KIVDUXMeshWelding, SliverNextToCollinearPointsKeepsNoFlatTriangle) {
  const std::vector<KIVMathPoint> p = {{42.498748779296875, 50.0, 24.999799728393555},
                                       {40.198753356933594, 50.000198364257812, 24.999799728393555},
                                       {39.770175933837891, 50.000198364257812, 24.999799728393555},
                                       {37.669715881347656, 50.000198364257812, 24.999799728393555},
                                       {40.0, 40.0, -100.0}};
  const int A = 0, B = 1, C = 2, D = 3, E = 4;
  // The face as one loop, and as the flat triangle B, C, D with its neighbour (as a weld in
  // double precision gives it): the repair starts from the sliver or from the flat one.
  const std::vector<std::vector<int>> sides = {{B, A, E}, {D, C, B, E}, {A, D, E}};
  const std::vector<std::vector<int>> faces[] = {{{A, B, C, D}}, {{B, C, D}, {A, B, D}}};
  for (int run = 0; run < 4; ++run) {
    const int face = run / 2;
    const bool single = run % 2 == 1;
    SCOPED_TRACE(std::to_string(face) + (single ? " single" : " double"));
    std::vector<std::vector<int>> polygons = faces[face];
    polygons.insert(polygons.end(), sides.begin(), sides.end());
    WeldedMesh welded;
    EXPECT_EQ(KIVDUXMeshUtilities::WeldAndTriangulate(p, polygons, single, welded), S_OK);
    const KIVDUXTestMeshFileCheck::Report report = KIVDUXTestMeshFileCheck::Check(AsCheckedMesh(welded), true);
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.zeroArea, 0u);
    EXPECT_EQ(report.intersecting, 0u);
    auto exact = [&](int k) {
      return std::array<mpq_class, 3>{mpq_class(p[k].x), mpq_class(p[k].y), mpq_class(p[k].z)};
    };
    const auto a = exact(A), b = exact(B), d = exact(D), e = exact(E);
    std::array<mpq_class, 3> u, v, w;
    for (int k = 0; k < 3; ++k) {
      u[k] = b[k] - a[k];
      v[k] = d[k] - a[k];
      w[k] = e[k] - a[k];
    }
    const mpq_class six = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                          u[2] * (v[0] * w[1] - v[1] * w[0]);
    EXPECT_EQ(report.volume, abs(six) / 6);
  }
}

// Flat triangles on an open border go (the border runs through their middle vertex), also
// when a split makes more of them: no flat triangle is ever given.
TEST(KIVDUXMeshWelding, FlatTrianglesOnAnOpenBorderGo) {
  struct Case {
    const char* name;
    std::vector<KIVMathPoint> points;
    std::vector<std::vector<int>> polygons;
    size_t triangles;
  };
  const Case cases[] = {
      {"next to a triangle", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 0, 3}}, 1},
      {"splits into flat ones", {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {1, 0, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeldedMesh welded;
    EXPECT_EQ(KIVDUXMeshUtilities::WeldAndTriangulate(c.points, c.polygons, false, welded), S_OK);
    EXPECT_EQ(welded.triangles.size(), c.triangles);
    EXPECT_EQ(KIVDUXTestMeshFileCheck::Check(AsCheckedMesh(welded), false).zeroArea, 0u);
  }
}

// Two triangles on the same three vertices turned opposite ways (a fin on an edge of the
// solid, from two loops that weld onto each other) go, and the solid stays closed.
TEST(KIVDUXMeshWelding, BackToBackTrianglesGo) {
  const std::vector<KIVMathPoint> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, -1, 0.5}};
  const std::vector<std::vector<int>> tetrahedron = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "single" : "double");
    std::vector<std::vector<int>> polygons = tetrahedron;
    polygons.push_back({0, 1, 4});
    polygons.push_back({1, 0, 4});
    WeldedMesh welded;
    EXPECT_EQ(KIVDUXMeshUtilities::WeldAndTriangulate(p, polygons, single, welded), S_OK);
    EXPECT_EQ(welded.triangles.size(), 4u);
    const KIVDUXTestMeshFileCheck::Report report = KIVDUXTestMeshFileCheck::Check(AsCheckedMesh(welded), true);
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.volume, mpq_class(1, 6));
  }
}

// A sliver in the plane y = const whose area (1e-16 on coordinates near 80) is below the
// rounding of a floating area sum, with a point on its long edge: taken the wrong way round
// the loop has no ear and the fan gives a flat triangle. Its ears are found whichever point
// it starts from.
TEST(KIVDUXMeshWelding, SliverLoopWithAPointOnItsEdgeGivesNoFlatTriangle) {
  const std::vector<KIVMathPoint> sliver = {{0x1.4f2094f2094f2p+6, 0x1.0c97ae8f8b02cp+6, 0x1.78a01858644d8p+4},
                                            {0x1.4da218fd1f15ep+6, 0x1.0c97ae8f8b02cp+6, 0x1.78ec97895ff28p+4},
                                            {0x1.4e4e730a9835ap+6, 0x1.0c97ae8f8b02cp+6, 0x1.78ca1f2047b9p+4},
                                            {0x1.4f04941e06cdep+6, 0x1.0c97ae8f8b02cp+6, 0x1.78a5b21c64cdcp+4}};
  for (size_t start = 0; start < sliver.size(); ++start) {
    SCOPED_TRACE(start);
    KIVDUXTestMeshFileCheck::Mesh mesh;
    for (size_t k = 0; k < sliver.size(); ++k) {
      const KIVMathPoint& p = sliver[(start + k) % sliver.size()];
      mesh.points.push_back({p.x, p.y, p.z});
    }
    std::vector<KIVMathPoint> loop;
    for (const auto& p : mesh.points) loop.emplace_back(p[0], p[1], p[2]);
    KIVDUXMeshUtilities::TriangulateLoop(loop, mesh.triangles);
    EXPECT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(KIVDUXTestMeshFileCheck::Check(mesh, false).zeroArea, 0u);
  }
}
