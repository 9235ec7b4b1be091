#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// However the host splits a path into requests, every move is played once: the stock ends
// the same, and equal to the analytic volume of the discretised tool's sweep.
namespace {

const KIVMathBox kGlobalBox(-10, -10, -10, 110, 70, 50);
const KIVMathBox kStockBox(0, 0, 0, 100, 60, 20);
constexpr double kRadius = 3.0;
constexpr int kMeridians = 16;

KIVDUXTestStockHostRef<KIVDUXTestHostScenario> PathScenario(const KIVMathBox& globalBox, const std::string& type,
                                                            const std::vector<KIVMathPoint>& points) {
  std::ostringstream text;
  text.precision(17);
  const KIVMathPoint lo = globalBox.GetLow(), hi = globalBox.GetHigh();
  text << "box " << lo.x << ' ' << lo.y << ' ' << lo.z << ' ' << hi.x << ' ' << hi.y << ' ' << hi.z << '\n';
  text << "tool flat " << kRadius << " 40\ntrajectory 1 type " << type << " axis 0 0 1\n";
  for (const KIVMathPoint& p : points) text << "point " << p.x << ' ' << p.y << ' ' << p.z << '\n';
  text << "end\n";
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "grouping-test", ".", scenario, message);
  return KIVDUXTestStockHostRef<KIVDUXTestHostScenario>(scenario);
}

std::vector<KIVMathPoint> AtHeight(const std::vector<std::pair<double, double>>& xy, double z) {
  std::vector<KIVMathPoint> points;
  for (const auto& p : xy) points.emplace_back(p.first, p.second, z);
  return points;
}

// The targets of the requests that play moves 1..n: each move alone, all at once, and
// random cuts with a fixed seed.
std::vector<std::pair<std::string, std::vector<int>>> Groupings(int n) {
  std::vector<std::pair<std::string, std::vector<int>>> groupings;
  std::vector<int> each;
  for (int k = 1; k <= n; ++k) each.push_back(k);
  groupings.emplace_back("each move its own request", each);
  groupings.emplace_back("one request", std::vector<int>{n});
  std::mt19937 random(17);
  for (int split = 0; split < 2; ++split) {
    std::set<int> cuts{n};
    const int nbCuts = std::uniform_int_distribution<int>(1, std::max(1, n - 1))(random);
    for (int c = 0; c < nbCuts; ++c) cuts.insert(std::uniform_int_distribution<int>(1, n)(random));
    groupings.emplace_back("random split " + std::to_string(split), std::vector<int>(cuts.begin(), cuts.end()));
  }
  return groupings;
}

struct PathForm {
  const char* type;
  bool deposition;
};
void PrintTo(const PathForm& form, std::ostream* os) { *os << form.type; }

class KIVVORNBSPStockImplGrouping : public testing::TestWithParam<PathForm> {};

TEST_P(KIVVORNBSPStockImplGrouping, EveryGroupingOfAPathGivesTheAnalyticStock) {
  const std::vector<std::pair<double, double>> straight = {{10, 30}, {26, 30}, {42, 30}, {58, 30}, {74, 30}, {90, 30}};
  // A point 15 mm off the line inside a straight run.
  const std::vector<std::pair<double, double>> kinked = {{10, 30}, {30, 30}, {50, 45}, {70, 30}, {90, 30}};
  std::vector<std::pair<double, double>> zigzag;
  for (int k = 0; k < 9; ++k) zigzag.emplace_back(10 + 9 * k, k % 2 == 0 ? 10 : 50);
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> xy;
  } paths[] = {{"straight", straight}, {"kinked", kinked}, {"zig-zag", zigzag}};
  const PathForm form = GetParam();
  const double r = kRadius + KIVDUXTestStockProfileOffset;
  for (const auto& path : paths) {
    SCOPED_TRACE(std::string(form.type) + ", " + path.name);
    // Milling cuts 5 deep into the full box; deposition fills an empty one whole tool high.
    const double z = form.deposition ? 2.0 : 15.0;
    const std::vector<KIVMathPoint> points = AtHeight(path.xy, z);
    const int n = static_cast<int>(points.size()) - 1;
    auto scenario = PathScenario(kGlobalBox, form.type, points);
    ASSERT_TRUE(scenario);
    const double area = KIVDUXTestStockPathArea(r, kMeridians, points, kStockBox);
    ASSERT_FALSE(std::isnan(area));
    const double tip = z - KIVDUXTestStockProfileOffset;
    const double analytic = form.deposition ? area * (40 + 2 * KIVDUXTestStockProfileOffset)
                                            : kStockBox.GetVolume() - area * (kStockBox.GetHigh().z - tip);
    double first = std::nan("");
    // The table of the volumes: analytic, then each grouping's.
    char cell[64];
    std::snprintf(cell, sizeof(cell), "%-24s %-9s %14.6f |", form.type, path.name, analytic);
    std::string row = cell;
    for (const auto& grouping : Groupings(n)) {
      SCOPED_TRACE(grouping.first);
      KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, !form.deposition);
      ASSERT_TRUE(stock);
      for (int target : grouping.second) {
        ASSERT_EQ(KIVDUXTestStockPlay(*stock, target), 0);
        ASSERT_EQ(stock->GetLastMoveIndex(), target);
      }
      const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
      EXPECT_EQ(m.massCode, 0);
      EXPECT_EQ(m.exportCode, 0);
      EXPECT_TRUE(m.meshClosed);
      EXPECT_NEAR(m.meshVolume, m.volume, 1e-6 * m.volume);
      if (std::isnan(first)) first = m.volume;
      EXPECT_NEAR(m.volume, first, 1e-7 * first);
      EXPECT_NEAR(m.volume, analytic, 1e-6 * analytic);
      std::snprintf(cell, sizeof(cell), " %14.6f", m.volume);
      row += cell;
    }
    std::printf("%s\n", row.c_str());
  }
}

// Milling by the cylinder (2.5-axis) and profile (3-axis) generators, deposition with one
// axis for the path or an axis per point.
INSTANTIATE_TEST_SUITE_P(Forms, KIVVORNBSPStockImplGrouping,
                         testing::Values(PathForm{"2.5axes", false}, PathForm{"3axes", false},
                                         PathForm{"2.5axes mode deposition", true},
                                         PathForm{"5axes mode deposition", true}));

// A path with moves of no length at the start of its runs: the move index counts them,
// so that request after request the stock is where the host thinks, and the last one ends
// at the path's end.
TEST(KIVVORNBSPStockImpl, MovesOfNoLengthAreCounted) {
  const std::vector<KIVMathPoint> points = {{10, 30, 15},       {10, 30, 15},   {10, 30, 15 + 1e-6}, {30, 30, 15},
                                            {30, 30, 15},       {50, 30, 15},   {50, 30, 15},        {50, 40, 15},
                                            {50, 40, 15 + 1e-7}, {50, 50, 15}};
  auto scenario = PathScenario(kGlobalBox, "2.5axes", points);
  ASSERT_TRUE(scenario);
  const double r = kRadius + KIVDUXTestStockProfileOffset;
  const std::vector<KIVMathPoint> corners = {{10, 30, 15}, {50, 30, 15}, {50, 50, 15}};
  const double analytic = kStockBox.GetVolume() - KIVDUXTestStockPathArea(r, kMeridians, corners, kStockBox) *
                                                      (20 - 15 + KIVDUXTestStockProfileOffset);
  const int n = static_cast<int>(points.size()) - 1;
  for (const auto& grouping : Groupings(n)) {
    SCOPED_TRACE(grouping.first);
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, true);
    ASSERT_TRUE(stock);
    for (int target : grouping.second) {
      ASSERT_EQ(KIVDUXTestStockPlay(*stock, target), 0);
      ASSERT_EQ(stock->GetLastMoveIndex(), target);
    }
    EXPECT_NEAR(KIVDUXTestStockMeasureStock(*stock).volume, analytic, 1e-6 * analytic);
  }
}

// Deposition stays inside the global box: a tool taller than the box deposits up to its top.
TEST(KIVVORNBSPStockImpl, DepositionIsClippedToTheGlobalBox) {
  const KIVMathBox lowBox(-10, -10, -10, 110, 70, 20);
  const std::vector<KIVMathPoint> points = {{20, 30, 2}, {80, 30, 2}};
  for (const char* type : {"2.5axes mode deposition", "5axes mode deposition"}) {
    SCOPED_TRACE(type);
    auto scenario = PathScenario(lowBox, type, points);
    ASSERT_TRUE(scenario);
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), kStockBox, false);
    ASSERT_TRUE(stock);
    ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
    const double r = kRadius + KIVDUXTestStockProfileOffset;
    // The global box is inflated by 0.01 for the stock's tree.
    const double height = lowBox.GetHigh().z + 0.01 - (2 - KIVDUXTestStockProfileOffset);
    const double analytic = KIVDUXTestStockPathArea(r, kMeridians, points, kStockBox) * height;
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_TRUE(m.meshClosed);
    EXPECT_NEAR(m.volume, analytic, 1e-6 * analytic);
    // The face cut by the box's top is the tool's like every other: grey, move 0.
    std::vector<KIVDUXBSPPolyhedron*> displays;
    ASSERT_EQ(static_cast<KIVVORNBSPStockImpl*>(stock.get())->GetTree()->CollectVisuPolygon(displays, nullptr), 0);
    int polygons = 0;
    for (const KIVDUXBSPPolyhedron* display : displays)
      for (int k = 0; k < display->GetNbPolygons(); ++k, ++polygons)
        EXPECT_EQ(display->GetPolygon(k)->GetAttribute(), KIVDUXBSPExtraAttribute(155, 155, 155, 255, 0));
    EXPECT_GT(polygons, 0);
  }
}

}  // namespace
