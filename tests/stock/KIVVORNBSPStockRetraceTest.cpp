#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestStock.h"
#include "KIVVORNBSPStockImpl.h"
#include "KIVVORNStockInitData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
  const KIVMathBox stockBox(0, 0, 0, 100, 60, 20);
  double volumes[2];
  int triangles[2];
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road ? "every boolean down the tree" : "early stop");
    KIVDUXBSPBooleanOperator::SetNoChangeShortcut(road == 0);
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text.str(), "retrace", ".", raw, message), 0) << message;
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(raw);
    KIVVORNBSPStockImpl stock;
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    init.m_StockBox = KIVMathOBB(stockBox);
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 1;
    ASSERT_EQ(stock.InitializeStock(&init), 0);
    // In several requests, so that the early stop meets trees of many shapes.
    for (int target : {10, 20, 35, 49, 1000}) ASSERT_EQ(KIVDUXTestStockPlay(stock, target), 0);
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(stock);
    EXPECT_EQ(m.massCode, 0);
    EXPECT_EQ(m.exportCode, 0);
    EXPECT_TRUE(m.meshClosed);
    volumes[road] = m.volume;
    triangles[road] = m.nbTriangles;
  }
  KIVDUXBSPBooleanOperator::SetNoChangeShortcut(true);
  EXPECT_NEAR(volumes[0], volumes[1], 1e-9 * volumes[1]);
  EXPECT_NE(volumes[0], 100.0 * 60 * 20);
  EXPECT_GT(triangles[0], 0);
}
