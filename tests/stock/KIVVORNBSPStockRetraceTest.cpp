#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
struct RoadOutcome {
  double volume = 0;
  int triangles = 0;
  bool closed = false;
};

// The scenario played on the box stock with the early stop (road 0) and with every boolean
// going down the tree (road 1), in several requests so that the early stop meets trees of
// many shapes.
void PlayBothRoads(const std::string& text, const KIVMathBox& stockBox, const std::vector<int>& targets,
                   RoadOutcome outcomes[2]) {
  // The switch is the process's: it is on again however the roads end.
  struct ShortcutBack {
    ~ShortcutBack() { KIVDUXBSPBooleanOperator::SetNoChangeShortcut(true); }
  } back;
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road ? "every boolean down the tree" : "early stop");
    KIVDUXBSPBooleanOperator::SetNoChangeShortcut(road == 0);
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "retrace", ".", raw, message), 0) << message;
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    int code = -1;
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), stockBox, true, &code);
    ASSERT_TRUE(stock) << code;
    for (int target : targets) ASSERT_EQ(KIVDUXTestStockPlay(*stock, target), 0);
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_EQ(m.massCode, 0);
    EXPECT_EQ(m.exportCode, 0);
    outcomes[road] = {m.volume, m.nbTriangles, m.meshClosed};
  }
}
}  // namespace

// A path that goes over its own floor again leaves booleans that change nothing, which
// stop before the descent: the stock is the one the same path makes when every boolean
// goes down the tree. Tools wider than the step-over, passes that leave thin ribs, a
// deeper pass and a deposit over the carved floor.
TEST(KIVVORNBSPStockImpl, RetracedPathsMatchTheFullBooleans) {
  std::ostringstream text;
  text << "box -10 -10 -10 110 70 50\ntool flat 4 40\ntool ball 3 40\n";
  // A zig-zag with a 7 mm step-over (ribs between the passes), then again at the same
  // depth with a 3.5 mm offset, then the first one again, a ball pass along a rib.
  for (int round = 0; round < 3; ++round) {
    text << "trajectory 1 type 3axes axis 0 0 1\n";
    const double offset = round == 1 ? 3.5 : 0.0;
    for (int k = 0; k < 8; ++k)
      text << "point " << (k % 2 ? 90 : 10) << ' ' << 8 + offset + 7 * (k / 2) << " 15\n"
           << "point " << (k % 2 ? 10 : 90) << ' ' << 8 + offset + 7 * (k / 2) << " 15\n";
    text << "end\n";
  }
  text << "trajectory 2 type 3axes axis 0 0 1\npoint 5 11.5 14\npoint 95 11.5 14.5\nend\n"
          "trajectory 1 type 2.5axes mode deposition axis 0 0 1\npoint 20 20 12\npoint 80 20 12\nend\n";
  RoadOutcome outcomes[2];
  PlayBothRoads(text.str(), KIVMathBox(0, 0, 0, 100, 60, 20), {10, 20, 35, 49, 1000}, outcomes);
  EXPECT_TRUE(outcomes[0].closed && outcomes[1].closed);
  EXPECT_NEAR(outcomes[0].volume, outcomes[1].volume, 1e-9 * outcomes[1].volume);
  EXPECT_NE(outcomes[0].volume, 100.0 * 60 * 20);
  EXPECT_GT(outcomes[0].triangles, 0);
}

// Round and pointed tools on ramps sweep pieces of hundreds of vertices; short moves with
// a step-over below the radius, played twice, leave the second lap meeting the first
// lap's faces everywhere, close to each vertex of the new pieces.
TEST(KIVVORNBSPStockImpl, RetracedRampsOfRoundAndPointedToolsMatchTheFullBooleans) {
  for (const char* tool : {"tool ball 3 40", "tool profile 0 0 line 4 4 line 4 40 line 0 40"}) {
    SCOPED_TRACE(tool);
    std::ostringstream text;
    text.precision(17);
    text << "box -10 -10 -10 70 50 40\n" << tool << "\ntrajectory 1\n";
    // Two rows of three 6 mm moves, 2.5 mm apart, ramping down and up, then the same again.
    for (int lap = 0; lap < 2; ++lap)
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
          const int along = row % 2 == 0 ? column : 3 - column;
          text << "point " << 10 + 6 * along << ' ' << 10 + 2.5 * row << ' ' << 27.0 - 0.75 * along - 0.5 * row
               << '\n';
        }
    text << "end\n";
    RoadOutcome outcomes[2];
    PlayBothRoads(text.str(), KIVMathBox(0, 0, 0, 60, 40, 30), {5, 9, 15}, outcomes);
    EXPECT_NEAR(outcomes[0].volume, outcomes[1].volume, 1e-12 * outcomes[1].volume);
    EXPECT_LT(outcomes[0].volume, 60.0 * 40 * 30 - 1.0);
    // The same stock either way, down to its export, which is closed.
    EXPECT_EQ(outcomes[0].triangles, outcomes[1].triangles);
    EXPECT_TRUE(outcomes[0].closed && outcomes[1].closed);
  }
}
