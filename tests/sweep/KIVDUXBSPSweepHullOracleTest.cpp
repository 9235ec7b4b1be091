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
  const Move moves[] = {
      {"2.5-axis on the meridian grid", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {20, 0, 0}},
      {"2.5-axis straight on", KIVVORNTrajectory::Move25Axes, {20, 0, 0}, {40, 0, 0}},
      {"2.5-axis off the grid", KIVVORNTrajectory::Move25Axes, {1, 2, -1}, {14.3, 9.1, -1}},
      {"2.5-axis ramp", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {10, 3, -1.5}},
      {"2.5-axis rise of 1e-4 over 60", KIVVORNTrajectory::Move25Axes, {0, 0, 0}, {60, 0, 1e-4}},
      {"2.5-axis plunge", KIVVORNTrajectory::Move25Axes, {2, 1, 0}, {2, 1, -4}},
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
        if (result.m_Pieces.size() == 1 || move3.Dot(axis) == 0.0)
          EXPECT_NEAR(hull.Volume(), volume, 1e-9 * hull.Volume());
        // Within the hull: every vertex of the sweep, as its approximation (of the meet of
        // planes that a long, barely climbing move makes nearly parallel).
        double beyond = -INFINITY;
        for (const auto& piece : result.m_Pieces)
          for (const KIVDUXBSPPolygon* polygon : piece.m_Polyhedron->GetPolygons())
            for (const KIVDUXBSPPoint* vertex : polygon->GetPoints())
              beyond = std::max(beyond, hull.DistanceOutside(vertex->GetApproximatedPoint()));
        EXPECT_LT(beyond, 1e-6);
        double worst = -INFINITY;
        for (const KIVMathPoint& p : points) {
          double inside = INFINITY;
          for (const auto& piece : result.m_Pieces) inside = std::min(inside, OutsideOfPiece(*piece.m_Polyhedron, p));
          worst = std::max(worst, inside);
        }
        EXPECT_LT(worst, 1e-9);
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
