// Sweeps of every tool shape along every move kind, against independent truth: the exact
// convex hull (rational arithmetic) of the tool's discretisation at both ends of the move,
// compared by volume and by containment of every tool point; for a tool that is not convex,
// the volume by integration over horizontal slices.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXTestHullOracle.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace {
typedef std::vector<KIVMathPoint2D> Profile;

Profile Arc(double cx, double cy, double radius, double from, double to, int steps) {
  Profile points;
  for (int k = 0; k <= steps; ++k) {
    const double a = from + (to - from) * k / steps;
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return points;
}
Profile Join(std::initializer_list<Profile> parts) {
  Profile all;
  for (const Profile& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const double kPi = std::numbers::pi;

struct ToolCase {
  const char* name;
  Profile profile;
};
const ToolCase kTools[] = {
    {"flat", {{0, 0}, {3, 0}, {3, 10}, {0, 10}}},
    {"ball", Join({Arc(0, 3, 3, -kPi / 2, 0, 6), {{3, 10}, {0, 10}}})},
    {"bullnose", Join({{{0, 0}}, Arc(2, 1, 1, -kPi / 2, 0, 4), {{3, 10}, {0, 10}}})},
    {"tapered", {{0, 0}, {1.5, 0}, {3, 8}, {3, 10}, {0, 10}}},
    {"truncated cone", {{0, 0}, {1.5, 0}, {3, 8}, {0, 8}}},
    {"flat of radius 0.003", {{0, 0}, {0.003, 0}, {0.003, 0.02}, {0, 0.02}}},
    {"V-bit", {{0, 0}, {3, 3}, {3, 10}, {0, 10}}},
    {"drill", {{0, 0}, {3, 1.8}, {3, 10}, {0, 10}}},
};

// The tool's discretisation at a pose: one ring of n points per profile vertex off the axis,
// one point per vertex on it; written from the geometry, not from the generators.
std::vector<KIVMathPoint> ToolPoints(const Profile& profile, const KIVMathVector& axis, unsigned int n,
                                     const KIVMathPoint& tip) {
  std::vector<KIVMathPoint> points;
  for (const KIVMathPoint2D& q : profile) {
    if (q.x < 1e-4) {
      points.push_back(tip + axis * q.y);
      continue;
    }
    for (const KIVMathPoint& s : KIVDUXTestSweepSection(axis, q.x, n)) points.push_back(tip + axis * q.y + s.AsVector());
  }
  return points;
}

// The largest signed distance of p outside the convex piece (0 or less inside).
double OutsideOfPiece(const KIVDUXBSPPolyhedron& piece, const KIVMathPoint& p) {
  double worst = -INFINITY;
  for (int k = 0; k < piece.GetNbPolygons(); ++k) {
    const KIVDUXBSPPlane* plane = piece.GetPolygon(k)->GetSupportingPlane();
    const KIVMathVector n = plane->GetNormal();
    double d = (n.Dot(p.AsVector()) + plane->GetCoefficient(3)) / std::sqrt(n.SquareNorm());
    if (piece.GetPolygonOrientation(k) < 0) d = -d;
    worst = std::max(worst, d);
  }
  return worst;
}


// The triangles of a polyhedron's boundary (fans of its convex polygons), each turned so
// that it faces out of the solid.
struct Triangle {
  KIVMathPoint a, b, c;
};
std::vector<Triangle> Boundary(const KIVDUXBSPPolyhedron& solid) {
  std::vector<Triangle> triangles;
  for (int k = 0; k < solid.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = solid.GetPolygon(k);
    KIVMathVector out = polygon->GetSupportingPlane()->GetNormal();
    if (solid.GetPolygonOrientation(k) < 0) out = -out;
    std::vector<KIVMathPoint> loop;
    for (const KIVDUXBSPPoint* vertex : polygon->GetPoints()) loop.push_back(vertex->GetApproximatedPoint());
    for (size_t j = 1; j + 1 < loop.size(); ++j) {
      Triangle t{loop[0], loop[j], loop[j + 1]};
      if ((t.b - t.a).Cross(t.c - t.a).Dot(out) < 0) std::swap(t.b, t.c);
      triangles.push_back(t);
    }
  }
  return triangles;
}

double SegmentDistance(const KIVMathPoint& p, const KIVMathPoint& a, const KIVMathPoint& b) {
  const KIVMathVector ab = b - a;
  const double t = ab.SquareNorm() > 0 ? std::clamp((p - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0) : 0.0;
  return std::sqrt((p - (a + ab * t)).SquareNorm());
}
double TriangleDistance(const KIVMathPoint& p, const Triangle& t) {
  const KIVMathVector n = (t.b - t.a).Cross(t.c - t.a);
  if (n.SquareNorm() > 0) {
    const bool inside = (t.b - t.a).Cross(p - t.a).Dot(n) >= 0 && (t.c - t.b).Cross(p - t.b).Dot(n) >= 0 &&
                        (t.a - t.c).Cross(p - t.c).Dot(n) >= 0;
    if (inside) return std::fabs((p - t.a).Dot(n)) / std::sqrt(n.SquareNorm());
  }
  return std::min({SegmentDistance(p, t.a, t.b), SegmentDistance(p, t.b, t.c), SegmentDistance(p, t.c, t.a)});
}
// Inside the closed solid (its winding number), or no farther than tolerance from it.
bool Covered(const std::vector<Triangle>& boundary, const KIVMathPoint& p, double tolerance) {
  double winding = 0;
  for (const Triangle& t : boundary) {
    const KIVMathVector a = t.a - p, b = t.b - p, c = t.c - p;
    const double la = std::sqrt(a.SquareNorm()), lb = std::sqrt(b.SquareNorm()), lc = std::sqrt(c.SquareNorm());
    winding += 2 * std::atan2(a.Dot(b.Cross(c)), la * lb * lc + a.Dot(b) * lc + a.Dot(c) * lb + b.Dot(c) * la);
  }
  if (std::fabs(winding) > 2 * std::numbers::pi) return true;
  for (const Triangle& t : boundary)
    if (TriangleDistance(p, t) <= tolerance) return true;
  return false;
}
double SolidVolume(const std::vector<Triangle>& boundary) {
  double volume = 0;
  for (const Triangle& t : boundary) volume += t.a.AsVector().Dot(t.b.AsVector().Cross(t.c.AsVector()));
  return volume / 6;
}

struct Move {
  const char* name;
  KIVVORNTrajectory::MoveType kind;
  KIVMathPoint from, to;
  KIVMathVector axis = {0, 0, 1};
};

// The switches that change the generators' roads but not the solids they sweep.
enum class Road { Plain, PolygonFiltering, TruncatedCones };

std::unique_ptr<KIVDUXBSPSweepGeneratorManager> MakeManager(KIVDUXBSPObjectFactory* factory, Road road) {
  if (road == Road::PolygonFiltering) KIVDUXTestEnvironment::Set("ENABLE_SWEEP_POLYGON_FILTERING", "");
  auto manager = std::make_unique<KIVDUXBSPSweepGeneratorManager>(factory);
  KIVDUXTestEnvironment::Clear();
  // As the stock sets it when DUX_ENABLE_TRUNCATED_CONES is present.
  if (road == Road::TruncatedCones) manager->SetMaxNbTruncateConesInDecomposition(3);
  return manager;
}

class Sweeper {
public:
  explicit Sweeper(Road road)
      : m_Factory(KIVDUXCreateObjectFactory(false)), m_ManagerHolder(MakeManager(m_Factory.get(), road)),
        m_Manager(*m_ManagerHolder) {}
  // Runs the segment and hands the pieces out in result; the code of the run.
  KIVDUXErrorTypes Run(const Profile& profile, unsigned int n, KIVVORNTrajectory* path,
                       KIVDUXBSPSweepGenerator::SweepResult_t& result) {
    KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool(profile);
    KIVDUXBSPSweepGenerator* generator = m_Manager.CreateInstanceOfSweeper(tool, path);
    tool->Release();
    if (!generator) return KIVDUXFailure;
    generator->SetFixedDiscretizationMode(static_cast<int>(n));
    return generator->Run(0, 1, result, nullptr, nullptr);
  }
  KIVDUXBSPObjectFactory* Factory() { return m_Factory.get(); }

private:
  std::unique_ptr<KIVDUXBSPObjectFactory> m_Factory;
  std::unique_ptr<KIVDUXBSPSweepGeneratorManager> m_ManagerHolder;
  KIVDUXBSPSweepGeneratorManager& m_Manager;
};

void Release(KIVDUXBSPSweepGenerator::SweepResult_t& result) {
  for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
  result.m_Pieces.clear();
}

// Every convex tool along every translation: the sweep is the hull of the two ends.
void CheckTranslations(Road road) {
  const char* const roads[] = {"", "polygon filtering, ", "truncated cones, "};
  const char* const environment = roads[static_cast<int>(road)];
  // The truncated cones carry the tool's profile in single precision: their solids are the
  // tool's to that precision.
  const bool cones = road == Road::TruncatedCones;
  const double volumeTolerance = cones ? 1e-7 : 1e-9;
  const double distanceTolerance = cones ? 1e-6 : 1e-9;
  const Move moves[] = {
      {"2.5-axis on the meridian grid", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {20, 0, 0}},
      {"2.5-axis straight on", KIVVORNTrajectory::Move25Axes, {20, 0, 0}, {40, 0, 0}},
      {"2.5-axis off the grid", KIVVORNTrajectory::Move25Axes, {1, 2, -1}, {14.3, 9.1, -1}},
      {"2.5-axis ramp", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {10, 3, -1.5}},
      {"2.5-axis rise of 1e-4 over 60", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {60, 0, 1e-4}},
      {"2.5-axis plunge", KIVVORNTrajectory::Move25Axes, {2, 1, 0}, {2, 1, -4}},
      {"2.5-axis step of 0.005", KIVVORNTrajectory::Move25Axes, {2, 1, 0}, {2.004, 1.003, 0}},
      {"3-axis step of 1e-5", KIVVORNTrajectory::Move3Axes, {2, 1, 0}, {2, 1.00001, 0}},
      {"3-axis oblique", KIVVORNTrajectory::Move3Axes, {0, 0, 0}, {10, -4, -3}},
      {"3-axis climb", KIVVORNTrajectory::Move3Axes, {0, 0, -3}, {-6, 2, 2}},
      {"vertical down", KIVVORNTrajectory::MoveVertical, {0, 0, 0}, {0, 0, -5}},
      {"vertical up", KIVVORNTrajectory::MoveVertical, {0, 0, -5}, {0, 0, 1}},
      // The same manager then meets other axes: each path is swept along its own.
      {"2.5-axis, tool along x", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {0, 12, 5}, {1, 0, 0}},
      {"2.5-axis ramp, tool along x", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {2, 12, 5}, {1, 0, 0}},
      {"3-axis, tilted tool", KIVVORNTrajectory::Move3Axes, {0, 0, 0}, {7, -2, 3}, {0, 0.6, 0.8}},
      {"vertical, tilted tool", KIVVORNTrajectory::MoveVertical, {0, 0, 0}, {0, -3, -4}, {0, 0.6, 0.8}},
  };
  for (const ToolCase& tool : kTools)
    for (unsigned int n : {16u, 15u}) {
      Sweeper sweeper(road);
      for (const Move& move : moves) {
        SCOPED_TRACE(std::string(environment) + tool.name + ", " + std::to_string(n) + " meridians, " + move.name);
        const KIVMathVector& axis = move.axis;
        KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory({move.from, move.to}, axis, move.kind);
        KIVDUXBSPSweepGenerator::SweepResult_t result;
        const KIVDUXErrorTypes code = sweeper.Run(tool.profile, n, path, result);
        path->Release();
        EXPECT_EQ(KIVDUXNoError, code);
        // One convex piece, or one per truncated cone, meeting on their discs only.
        double volume = 0;
        bool closed = code == KIVDUXNoError && !result.m_Pieces.empty();
        for (const auto& piece : result.m_Pieces) {
          closed = closed && piece.m_Polyhedron && KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron) == KIVDUXNoError;
          if (closed) volume += KIVDUXTestSweepVolume(*piece.m_Polyhedron);
        }
        if (!closed) {
          ADD_FAILURE() << "no closed convex sweep";
          Release(result);
          continue;
        }
        std::vector<KIVMathPoint> points = ToolPoints(tool.profile, axis, n, move.from);
        const std::vector<KIVMathPoint> atEnd = ToolPoints(tool.profile, axis, n, move.to);
        points.insert(points.end(), atEnd.begin(), atEnd.end());
        const KIVDUXTestExactHull hull(points);
        ASSERT_TRUE(hull.IsValid());
        // Pieces of truncated cones overlap when the move climbs along the axis; square to
        // it they meet on their discs only.
        const KIVMathVector move3 = move.to - move.from;
        if (result.m_Pieces.size() == 1 || move3.Dot(axis) == 0.0) {
          EXPECT_NEAR(hull.Volume(), volume, volumeTolerance * hull.Volume());
        }
        // Within the hull: every vertex of the sweep, as its approximation (of the meet of
        // planes that a long, barely climbing move makes nearly parallel).
        double beyond = -INFINITY;
        for (const auto& piece : result.m_Pieces)
          for (const KIVDUXBSPPolygon* polygon : piece.m_Polyhedron->GetPolygons())
            for (const KIVDUXBSPPoint* vertex : polygon->GetPoints())
              beyond = std::max(beyond, hull.DistanceOutside(vertex->GetApproximatedPoint()));
        EXPECT_LT(beyond, 1e-6 + distanceTolerance * 10);
        double worst = -INFINITY;
        for (const KIVMathPoint& p : points) {
          double inside = INFINITY;
          for (const auto& piece : result.m_Pieces) inside = std::min(inside, OutsideOfPiece(*piece.m_Polyhedron, p));
          worst = std::max(worst, inside);
        }
        EXPECT_LT(worst, distanceTolerance);
        Release(result);
      }
    }
}
}  // namespace

TEST(KIVDUXBSPSweepHullOracle, ConvexToolsAlongTranslations) { CheckTranslations(Road::Plain); }
TEST(KIVDUXBSPSweepHullOracle, ConvexToolsAlongTranslationsWithPolygonFiltering) {
  CheckTranslations(Road::PolygonFiltering);
}
TEST(KIVDUXBSPSweepHullOracle, ConvexToolsAlongTranslationsInTruncatedCones) {
  CheckTranslations(Road::TruncatedCones);
}

// A tool that is not convex is swept as the union of the sweeps of convex pieces of its
// profile: the volume against the integral of the swept cross-sections, each the hull of
// the section's polygon at both ends (area plus length times width). Where two pieces
// meet the union shows no face, also at heights whose average over a ring rounds: its
// only faces square to the axis are the bottom and the top.
TEST(KIVDUXBSPSweepHullOracle, NeckedToolAgainstSliceIntegration) {
  const Profile onGrid = {{0, 0}, {3, 0}, {3, 3}, {1.5, 4}, {1.5, 8}, {3, 9}, {3, 12}, {0, 12}};
  const Profile unround = {{0, 0}, {3, 0}, {3, 3.1}, {1.5, 4.1}, {1.5, 8.1}, {3, 9.1}, {3, 12}, {0, 12}};
  struct Case {
    const char* name;
    const Profile& necked;
    unsigned int n;
    KIVMathPoint from, to;
    KIVMathVector axis = {0, 0, 1};
  };
  const Case cases[] = {{"on the grid", onGrid, 16, {0, 0, 0}, {20, 0, 0}},
                        {"off the grid, odd", onGrid, 15, {1, 1, -2}, {9, 13, -2}},
                        {"unround heights", unround, 16, {0, 0, 0}, {20, 0, 0}},
                        {"unround heights, tilted axis", unround, 16, {0, 0, 0}, {20, 0, 0}, {0, 0.6, 0.8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Profile& necked = c.necked;
    const KIVMathVector& axis = c.axis;
    const KIVMathVector move = c.to - c.from;
    const double length = std::sqrt(move.SquareNorm());
    const KIVMathVector across = axis.Cross(move * (1 / length));
    double low = INFINITY, high = -INFINITY;
    for (const KIVMathPoint& q : KIVDUXTestSweepSection(axis, 1, c.n)) {
      low = std::min(low, q.AsVector().Dot(across));
      high = std::max(high, q.AsVector().Dot(across));
    }
    const auto area = [&](double r) { return KIVDUXTestSweepPolygonArea(r, c.n) + length * (high - low) * r; };
    double expected = 0;
    for (size_t k = 0; k + 1 < necked.size(); ++k) {
      const double h = necked[k + 1].y - necked[k].y;
      // Simpson's rule is exact for the quadratic area of a linear radius.
      expected += h / 6 * (area(necked[k].x) + 4 * area((necked[k].x + necked[k + 1].x) / 2) + area(necked[k + 1].x));
    }
    Sweeper sweeper(Road::Plain);
    KIVDUXTrajectory3X* path = KIVDUXTestSweepTrajectory({c.from, c.to}, axis, KIVVORNTrajectory::Move25Axes);
    KIVDUXBSPSweepGenerator::SweepResult_t result;
    ASSERT_EQ(KIVDUXNoError, sweeper.Run(necked, c.n, path, result));
    path->Release();
    ASSERT_EQ(1u, result.m_Pieces.size());
    const KIVDUXBSPPolyhedron& swept = *result.m_Pieces.front().m_Polyhedron;
    EXPECT_NEAR(expected, KIVDUXTestSweepVolume(swept), 1e-9 * expected);
    const std::vector<Triangle> boundary = Boundary(swept);
    for (const KIVMathPoint& tip : {c.from, c.to})
      for (const KIVMathPoint& p : ToolPoints(necked, axis, c.n, tip)) EXPECT_TRUE(Covered(boundary, p, 1e-9));
    double inner = 0;
    for (const Triangle& t : boundary) {
      const KIVMathVector n = (t.b - t.a).Cross(t.c - t.a);
      const double height = t.a.AsVector().Dot(axis) - c.from.AsVector().Dot(axis);
      if (n.Cross(axis).SquareNorm() <= 1e-18 * n.SquareNorm() && height > 1e-6 && height < necked.back().y - 1e-6)
        inner += std::sqrt(n.SquareNorm()) / 2;
    }
    EXPECT_NEAR(0, inner, 1e-9);
    Release(result);
  }
}

// A tool turning on a 5-axis move, or in place: the sweep holds the tool at both ends and
// at every pose in between within the chordal tolerance, and lies within the hull of all
// the poses.
TEST(KIVDUXBSPSweepHullOracle, TurningToolsCoverEveryPose) {
  struct Case {
    const char* tool;
    Profile profile;
    double tilt;  // degrees, about y
    KIVMathPoint from, to;
  };
  const Profile flat = kTools[0].profile, ball = kTools[1].profile, vbit = kTools[4].profile;
  const Profile necked = {{0, 0}, {3, 0}, {3, 3}, {1.5, 4}, {1.5, 8}, {3, 9}, {3, 12}, {0, 12}};
  const Case cases[] = {
      {"flat, 10 degrees", flat, 10, {0, 0, 0}, {10, 0, 0}},  {"ball, 30 degrees", ball, 30, {0, 0, 0}, {8, 3, -1}},
      {"V-bit, 60 degrees", vbit, 60, {0, 0, 0}, {0, 10, 0}},
      {"ball turning in place", ball, 30, {1, 2, 3}, {1, 2, 3}}, {"necked, 30 degrees", necked, 30, {0, 0, 0}, {10, 0, 0}},
  };
  const double tolerance = 0.05;  // the generators' chordal tolerance
  const unsigned int n = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const double tilt = c.tilt * std::numbers::pi / 180;
    const KIVMathVector a0(0, 0, 1), a1(std::sin(tilt), 0, std::cos(tilt));
    Sweeper sweeper(Road::Plain);
    KIVDUXTrajectory5X* path = new KIVDUXTrajectory5X({c.from, c.to}, {a0, a1});
    KIVDUXBSPSweepGenerator::SweepResult_t result;
    ASSERT_EQ(KIVDUXNoError, sweeper.Run(c.profile, n, path, result));
    path->Release();
    ASSERT_EQ(1u, result.m_Pieces.size());
    const KIVDUXBSPPolyhedron& swept = *result.m_Pieces.front().m_Polyhedron;
    const std::vector<Triangle> boundary = Boundary(swept);
    std::vector<KIVMathPoint> everyPose;
    for (int k = 0; k <= 48; ++k) {
      const double t = k / 48.0;
      const KIVMathVector axis(std::sin(tilt * t), 0, std::cos(tilt * t));
      const KIVMathPoint tip = c.from + (c.to - c.from) * t;
      const std::vector<KIVMathPoint> pose = ToolPoints(c.profile, k == 48 ? a1 : axis, n, tip);
      everyPose.insert(everyPose.end(), pose.begin(), pose.end());
      if (k % 6 != 0) continue;
      int uncovered = 0;
      for (const KIVMathPoint& p : pose) uncovered += !Covered(boundary, p, k % 48 == 0 ? 1e-9 : tolerance);
      EXPECT_EQ(0, uncovered) << "pose " << t;
    }
    const double volume = KIVDUXTestSweepVolume(swept);
    EXPECT_NEAR(SolidVolume(boundary), volume, 1e-6 * volume);
    // The poses sampled here are not those the sweep cut the turn at: their hull may miss
    // slivers of a chord's sag.
    EXPECT_LE(volume, KIVDUXTestExactHull(everyPose).Volume() * (1 + 1e-4));
    Release(result);
  }
}

// A long tool turning in place near the top of the stock reaches out of the stock's box: the
// generator that knows the box sweeps the same solid as one that does not.
TEST(KIVDUXBSPSweepHullOracle, TurningToolReachingOutOfTheStockBox) {
  const KIVMathPoint tip(50, 30, 26);
  const KIVMathOBB stockBox(KIVMathBox(-10, -10, -10, 110, 70, 40));
  const Profile flat = {{0, 0}, {3, 0}, {3, 40}, {0, 40}};
  const Profile ball = Join({Arc(0, 3, 3, -kPi / 2, 0, 6), {{3, 40}, {0, 40}}});
  const struct {
    const char* name;
    const Profile& profile;
    double degrees;
  } cases[] = {{"flat, 60 degrees", flat, 60}, {"ball, 30 degrees", ball, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double tilt = c.degrees * kPi / 180;
    double volumes[2] = {0, 0};
    for (const bool knowsTheBox : {false, true}) {
      Sweeper sweeper(Road::Plain);
      std::unique_ptr<KIVDUXBSPSweepGeneratorManager> manager = MakeManager(sweeper.Factory(), Road::Plain);
      if (knowsTheBox) manager->SetGlobalOBB(stockBox);
      KIVDUXTrajectory5X* path =
          new KIVDUXTrajectory5X({tip, tip}, {KIVMathVector(0, 0, 1), KIVMathVector(std::sin(tilt), 0, std::cos(tilt))});
      KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool(c.profile);
      KIVDUXBSPSweepGenerator* generator = manager->CreateInstanceOfSweeper(tool, path);
      tool->Release();
      path->Release();
      ASSERT_NE(nullptr, generator);
      generator->SetFixedDiscretizationMode(16);
      KIVDUXBSPSweepGenerator::SweepResult_t result;
      ASSERT_EQ(KIVDUXNoError, generator->Run(0, 1, result, nullptr, nullptr));
      ASSERT_EQ(1u, result.m_Pieces.size());
      volumes[knowsTheBox] = KIVDUXTestSweepVolume(*result.m_Pieces.front().m_Polyhedron);
      Release(result);
    }
    EXPECT_NEAR(volumes[0], volumes[1], 1e-9 * volumes[0]);
  }
}

// The oracle itself: a rotated box with points inside it and on its faces has the box's
// volume, exactly when the box is aligned.
TEST(KIVDUXBSPSweepHullOracle, ExactHullOfBoxes) {
  std::vector<KIVMathPoint> box;
  for (int k = 0; k < 8; ++k) box.push_back({k & 1 ? 2.0 : 0.0, k & 2 ? 3.0 : 0.0, k & 4 ? 0.5 : 0.0});
  for (int k = 0; k < 50; ++k) box.push_back({0.04 * k, 3.0 * ((k * 7) % 11) / 11, (k % 2) * 0.5});
  box.push_back({1, 1.5, 0.25});
  const KIVDUXTestExactHull aligned(box);
  ASSERT_TRUE(aligned.IsValid());
  EXPECT_EQ(mpq_class(3), aligned.ExactVolume());
  EXPECT_NEAR(0.0, aligned.DistanceOutside({2, 3, 0.5}), 1e-15);
  EXPECT_NEAR(1.0, aligned.DistanceOutside({3, 1, 0.25}), 1e-15);
  const double a = 0.3;
  std::vector<KIVMathPoint> turned;
  for (const KIVMathPoint& p : box) turned.push_back({p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z});
  EXPECT_NEAR(3.0, KIVDUXTestExactHull(turned).Volume(), 1e-12);
  EXPECT_FALSE(KIVDUXTestExactHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}).IsValid());
}
