#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestOperand.h"

#include <gtest/gtest.h>

namespace {

KIVDUXScopedRef<KIVDUXBSPPolyhedron> Box(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  return KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(factory, box));
}

double Volume(KIVDUXBSPTree& tree) {
  bool ok = false;
  const double volume = KIVDUXTestBooleanVolume(tree, ok);
  EXPECT_TRUE(ok);
  return volume;
}

// The stock sequence: holes, a hole filled again, a cut through a side, and a bump
// that sticks out of the stock's box.
TEST(KIVDUXBSPBooleanOperator, BoxStockSequence) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox stockBox(0, 0, 0, 10, 10, 10);
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  ASSERT_DOUBLE_EQ(Volume(*stock.Get()), 1000.0);
  struct Step {
    KIVDUXBSPBooleanOperationType operation;
    KIVMathBox box;
    double volume;
  };
  const Step steps[] = {{KIVDUXBSPBooleanDifference, {2, 2, 2, 4, 4, 4}, 992.0},
                        {KIVDUXBSPBooleanDifference, {1, 1, 1, 5, 5, 5}, 936.0},
                        {KIVDUXBSPBooleanUnion, {1, 1, 1, 5, 5, 5}, 1000.0},
                        {KIVDUXBSPBooleanDifference, {8, 0, 0, 12, 10, 10}, 800.0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.volume);
    auto operand = Box(factory.get(), step.box);
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock.Get(), factory.get(), operand.Get(), step.operation), KIVDUXNoError);
    EXPECT_DOUBLE_EQ(Volume(*stock.Get()), step.volume);
  }
  KIVDUXScopedRef<KIVDUXBSPTree> fresh = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
  auto bump = Box(factory.get(), {2, 2, 10, 4, 4, 12});
  ASSERT_EQ(KIVDUXTestBooleanRun(*fresh.Get(), factory.get(), bump.Get(), KIVDUXBSPBooleanUnion), KIVDUXNoError);
  EXPECT_DOUBLE_EQ(Volume(*fresh.Get()), 1008.0);
  EXPECT_TRUE(fresh.Get()->GetOBB().IsContaining(KIVMathOBB(KIVMathBox(2, 2, 10, 4, 4, 12)), 1e-9));
}

}  // namespace
