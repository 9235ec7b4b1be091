// Milling with every tool shape through the stock: the volume removed by one horizontal
// pass against the integral of the swept cross-sections of the tool as the sweeper
// discretises it, and the exported mesh closed. With polygon filtering and with truncated
// cones switched on the stock ends the same.
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVDUXToolUtilities.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {
const KIVMathBox kStockBox(-20, -20, -20, 40, 20, 0);
constexpr int kMeridians = 16;      // the move request's default
constexpr int kParallels = 20;      // per circle, the move request's default
constexpr double kLength = 20;      // of the pass, along x

struct Shape {
  const char* name;
  const char* line;   // the scenario's tool line
  double depth;       // of the tip below the stock's top
  // The same tool for the oracle: a profile of lines and quarter arcs.
  std::function<void(KIVDUXAnalyticalTool*)> build;
};

// The tool's polyline as the sweeper makes it: offset, cleaned, discretised.
std::vector<KIVMathPoint2D> SweptProfile(const Shape& shape) {
  KIVDUXAnalyticalTool* tool = KIVCreateDUXAnalyticalTool({0, 0});
  shape.build(tool);
  tool->GetToolImpl()->OffsetProfile(KIVDUXTestStockProfileOffset);
  tool->GetToolImpl()->RemoveColinearSegment(1e-4f);
  KIVDUXErrorTypes code = KIVDUXNoError;
  std::vector<KIVMathPoint2D> profile = KIVDUXToolUtilities::DiscretizeProfileFixedParallels(code, tool, kParallels, 0.001);
  tool->Release();
  EXPECT_EQ(KIVDUXNoError, code);
  return profile;
}

// The volume of the pass below the stock's top: at every height the hull of the tool's
// section (a regular polygon) at both ends, integrated exactly (Simpson's rule on each
// piece where the radius is linear).
double RemovedVolume(const std::vector<KIVMathPoint2D>& profile, double depth) {
  double low = INFINITY, high = -INFINITY;
  for (const KIVMathPoint& q : KIVDUXTestSweepSection({0, 0, 1}, 1, kMeridians)) {
    low = std::min(low, q.y);
    high = std::max(high, q.y);
  }
  const auto area = [&](double r) { return KIVDUXTestSweepPolygonArea(r, kMeridians) + kLength * (high - low) * r; };
  double volume = 0;
  for (size_t k = 0; k + 1 < profile.size(); ++k) {
    const KIVMathPoint2D a = profile[k], b = profile[k + 1];
    const double h0 = std::min(a.y, depth), h1 = std::min(b.y, depth);
    if (!(h1 > h0)) continue;
    const auto radius = [&](double h) { return a.x + (b.x - a.x) * (h - a.y) / (b.y - a.y); };
    volume += (h1 - h0) / 6 * (area(radius(h0)) + 4 * area(radius((h0 + h1) / 2)) + area(radius(h1)));
  }
  return volume;
}

const Shape kShapes[] = {
    {"flat", "tool flat 3 40", 3,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfilePoint({3, 0}, true, 0);
       t->AppendProfilePoint({3, 40}, true, 0);
       t->AppendProfilePoint({0, 40}, true, 0);
     }},
    {"ball", "tool ball 3 40", 4,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfileArc({3, 3}, {0, 3}, true, true);
       t->AppendProfilePoint({3, 40}, true, 0);
       t->AppendProfilePoint({0, 40}, true, 0);
     }},
    {"bullnose", "tool bullnose 3 1 40", 3,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfilePoint({2, 0}, true, 0);
       t->AppendProfileArc({3, 1}, {2, 1}, true, true);
       t->AppendProfilePoint({3, 40}, true, 0);
       t->AppendProfilePoint({0, 40}, true, 0);
     }},
    {"tapered", "tool tapered 1.5 3 8", 5,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfilePoint({1.5, 0}, true, 0);
       t->AppendProfilePoint({3, 8}, true, 0);
       t->AppendProfilePoint({0, 8}, true, 0);
     }},
    {"V-bit", "tool profile 0 0 line 3 3 line 3 40 line 0 40", 4,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfilePoint({3, 3}, true, 0);
       t->AppendProfilePoint({3, 40}, true, 0);
       t->AppendProfilePoint({0, 40}, true, 0);
     }},
    {"drill", "tool profile 0 0 line 3 1.8 line 3 40 line 0 40", 4,
     [](KIVDUXAnalyticalTool* t) {
       t->AppendProfilePoint({3, 1.8}, true, 0);
       t->AppendProfilePoint({3, 40}, true, 0);
       t->AppendProfilePoint({0, 40}, true, 0);
     }},
    {"necked", "tool profile 0 0 line 3 0 line 3 1 line 1.5 2 line 1.5 5 line 3 6 line 3 40 line 0 40", 8,
     [](KIVDUXAnalyticalTool* t) {
       for (const KIVMathPoint2D p : {KIVMathPoint2D{3, 0}, {3, 1}, {1.5, 2}, {1.5, 5}, {3, 6}, {3, 40}, {0, 40}})
         t->AppendProfilePoint(p, true, 0);
     }},
};

struct Milled {
  double removed = 0;
  KIVDUXTestStockMeasure measure;
  int code = -1;
};

Milled Mill(const Shape& shape) {
  std::ostringstream text;
  text.precision(17);
  text << "box -30 -30 -30 50 30 50\n" << shape.line << "\n";
  text << "trajectory 1 type 2.5axes axis 0 0 1\n";
  text << "point 0 0 " << -shape.depth << "\npoint " << kLength << " 0 " << -shape.depth << "\nend\n";
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "tool-shapes", ".", raw, message);
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
  Milled run;
  if (!scenario) {
    ADD_FAILURE() << message;
    return run;
  }
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
  if (!stock) {
    ADD_FAILURE() << "no stock";
    return run;
  }
  const double before = KIVDUXTestStockMeasureStock(*stock).volume;
  run.code = KIVDUXTestStockPlay(*stock, 1);
  run.measure = KIVDUXTestStockMeasureStock(*stock);
  run.removed = before - run.measure.volume;
  return run;
}
}  // namespace

TEST(KIVVORNBSPStockToolShapes, EveryToolCutsItsSweep) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const double expected = RemovedVolume(SweptProfile(shape), shape.depth);
    const Milled plain = Mill(shape);
    EXPECT_EQ(0, plain.code);
    EXPECT_NEAR(expected, plain.removed, 1e-6 * expected);
    EXPECT_TRUE(plain.measure.meshClosed);
    EXPECT_NEAR(plain.measure.volume, plain.measure.meshVolume, 1e-6 * plain.measure.volume);
    for (const char* variable : {"ENABLE_SWEEP_POLYGON_FILTERING", "DUX_ENABLE_TRUNCATED_CONES"}) {
      SCOPED_TRACE(variable);
      KIVDUXTestEnvironment::Set(variable, "1");
      const Milled switched = Mill(shape);
      KIVDUXTestEnvironment::Clear();
      EXPECT_EQ(0, switched.code);
      EXPECT_NEAR(plain.measure.volume, switched.measure.volume, 1e-9 * plain.measure.volume);
      EXPECT_TRUE(switched.measure.meshClosed);
    }
  }
}

// A tool tilting along a 5-axis pass inside the stock leaves a cavity of the volume that
// the generator sweeps for the same tool and poses.
TEST(KIVVORNBSPStockToolShapes, TiltingToolCutsItsSweep) {
  const Shape& ball = kShapes[1];
  const double tilt = 10 * M_PI / 180;
  const KIVMathVector a1(std::sin(tilt), 0, std::cos(tilt));
  std::ostringstream text;
  text.precision(17);
  text << "box -30 -30 -30 50 30 60\n" << ball.line << "\ntrajectory 1 type 5axes axis 0 0 1\n";
  text << "point 0 0 -10 axis 0 0 1\npoint 10 0 -10 axis " << a1.x << " 0 " << a1.z << "\nend\n";
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "tilting", ".", raw, message);
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
  ASSERT_TRUE(scenario) << message;
  KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), KIVMathBox(-20, -20, -20, 40, 20, 50), true);
  ASSERT_TRUE(stock);
  const double before = KIVDUXTestStockMeasureStock(*stock).volume;
  ASSERT_EQ(0, KIVDUXTestStockPlay(*stock, 1));
  const KIVDUXTestStockMeasure after = KIVDUXTestStockMeasureStock(*stock);
  EXPECT_TRUE(after.meshClosed);
  EXPECT_NEAR(after.volume, after.meshVolume, 1e-6 * after.volume);

  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepGeneratorManager manager(factory.get());
  KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool(SweptProfile(ball));
  KIVDUXTrajectory5X* path = new KIVDUXTrajectory5X({{0, 0, -10}, {10, 0, -10}}, {{0, 0, 1}, a1});
  KIVDUXBSPSweepGenerator* generator = manager.CreateInstanceOfSweeper(tool, path);
  ASSERT_NE(nullptr, generator);
  generator->SetFixedDiscretizationMode(kMeridians);
  KIVDUXBSPSweepGenerator::SweepResult_t result;
  ASSERT_EQ(KIVDUXNoError, generator->Run(0, 1, result, nullptr, nullptr));
  ASSERT_EQ(1u, result.m_Pieces.size());
  const double swept = KIVDUXTestSweepVolume(*result.m_Pieces.front().m_Polyhedron);
  EXPECT_NEAR(swept, before - after.volume, 1e-6 * swept);
  for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
  path->Release();
  tool->Release();
}

// A flat end mill turning in place near the top of the stock, its shank reaching out of the
// global box: the stock loses at least the tool's own volume at the start of the turn.
TEST(KIVVORNBSPStockToolShapes, ToolTurningInPlaceOutOfTheBoxCuts) {
  const Shape& flat = kShapes[0];
  for (const double degrees : {30.0, 60.0}) {
    SCOPED_TRACE(degrees);
    const double tilt = degrees * M_PI / 180;
    std::ostringstream text;
    text.precision(17);
    text << "box -10 -10 -10 110 70 40\n" << flat.line << "\ntrajectory 1 type 5axes axis 0 0 1\n";
    text << "point 50 30 26 axis 0 0 1\npoint 50 30 26 axis " << std::sin(tilt) << " 0 " << std::cos(tilt) << "\nend\n";
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    KIVDUXTestHostScenarioReader::ReadText(text.str(), "turning", ".", raw, message);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    ASSERT_TRUE(scenario) << message;
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), KIVMathBox(0, 0, 0, 100, 60, 30), true);
    ASSERT_TRUE(stock);
    const double before = KIVDUXTestStockMeasureStock(*stock).volume;
    EXPECT_EQ(0, KIVDUXTestStockPlay(*stock, 1));
    const KIVDUXTestStockMeasure after = KIVDUXTestStockMeasureStock(*stock);
    const double r = 3 + KIVDUXTestStockProfileOffset;
    EXPECT_GT(before - after.volume, KIVDUXTestSweepPolygonArea(r, kMeridians) * (4 + KIVDUXTestStockProfileOffset));
    EXPECT_TRUE(after.meshClosed);
  }
}

// Points on one line are played as one batch: a path through points on a line cuts what the
// single move from its first to its last point cuts, and a 5-axis path along a line whose
// tool tilts on the way cuts what its moves cut one request at a time.
TEST(KIVVORNBSPStockToolShapes, PointsOnALineCutTheWholeLine) {
  const auto milled = [](const std::string& lines, int requests) {
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    KIVDUXTestHostScenarioReader::ReadText("box -10 -10 -10 110 70 40\n" + lines, "line", ".", raw, message);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    EXPECT_TRUE(scenario) << message;
    if (!scenario) return 0.0;
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), KIVMathBox(0, 0, 0, 100, 60, 30), true);
    const int moves = scenario->GetNbMoves() - 1;
    for (int k = 1; k <= requests; ++k) EXPECT_EQ(0, KIVDUXTestStockPlay(*stock, moves * k / requests));
    return KIVDUXTestStockMeasureStock(*stock).volume;
  };
  {
    for (const char* type : {"", " type 2.5axes axis 0 0 1"}) {
      SCOPED_TRACE(type);
      const std::string head = std::string("tool flat 3 40\ntrajectory 1") + type + "\n";
      const double whole = milled(head + "point 10 30 26\npoint 90 30 26\nend\n", 1);
      const double split = milled(head + "point 10 30 26\npoint 20 30 26\npoint 30 30 26\npoint 40 30 26\npoint 90 30 26\nend\n", 1);
      EXPECT_NEAR(whole, split, 1e-9 * whole);
      EXPECT_LT(whole, 100 * 60 * 30 - 1000.0);
    }
  }
  std::ostringstream tilting;
  tilting.precision(17);
  tilting << "tool flat 3 40\ntrajectory 1 type 5axes\n";
  for (int i = 0; i < 8; ++i) {
    const double a = (i % 2 ? 20.0 : -10.0) * M_PI / 180;
    tilting << "point " << 20 + 8 * i << " 30 26.5 axis " << std::sin(a) << " 0 " << std::cos(a) << "\n";
  }
  tilting << "end\n";
  const double together = milled(tilting.str(), 1), apart = milled(tilting.str(), 7);
  EXPECT_NEAR(apart, together, 1e-9 * apart);
}

// A run of turns in place is swept turn by turn: the tool stays put but its axis moves, so
// none of them is a move of no length. Twelve turns of 5 degrees cut what one turn of 60
// does, within the discretisation.
TEST(KIVVORNBSPStockToolShapes, TurnsInPlaceAreNotSkipped) {
  const auto removed = [](int steps) {
    std::ostringstream text;
    text.precision(17);
    text << "box -10 -10 -10 110 70 40\ntool flat 3 40\ntrajectory 1 type 5axes axis 0 0 1\n";
    for (int k = 0; k <= steps; ++k) {
      const double tilt = (60.0 * k / steps) * M_PI / 180;
      text << "point 50 30 26 axis " << std::sin(tilt) << " 0 " << std::cos(tilt) << "\n";
    }
    text << "end\n";
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    KIVDUXTestHostScenarioReader::ReadText(text.str(), "turns", ".", raw, message);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    EXPECT_TRUE(scenario) << message;
    if (!scenario) return 0.0;
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), KIVMathBox(0, 0, 0, 100, 60, 30), true);
    const double before = KIVDUXTestStockMeasureStock(*stock).volume;
    EXPECT_EQ(0, KIVDUXTestStockPlay(*stock, steps));
    EXPECT_EQ(stock->GetLastMoveIndex(), steps);
    return before - KIVDUXTestStockMeasureStock(*stock).volume;
  };
  const double once = removed(1);
  const double inTwelve = removed(12);
  EXPECT_GT(once, 0.0);
  EXPECT_NEAR(inTwelve, once, 0.03 * once);
}
