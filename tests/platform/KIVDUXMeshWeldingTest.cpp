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
