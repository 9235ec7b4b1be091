/*
 * Applies batches of hand-made sweeps to small box stocks and compares the exact volume left with
 * numbers worked out by hand. BoxSweep wraps a box as an already computed convex sweep, the
 * operation combines it with the tree, and Volume measures the outcome, failing the test when a
 * region can't be measured. Further cases cover an empty batch, a null tree and a sweep that isn't
 * convex.
 */
#include "KIVVORNBSPUpdateStockFromUnionOfSweepOpe.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXSweepElementaryStructure.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXMeshToBSPConverter.h"

#include <gtest/gtest.h>

namespace {

// No sweeper runs here, so the polyhedron, its box, the convexity and the computed state are all
// filled in by hand.
KIVDUXSweepElementaryStructure BoxSweep(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  KIVDUXSweepElementaryStructure sweep;
  sweep.SetPolyhedron(new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory), false);
  sweep.SetSweepOBB(KIVMathOBB(box));
  sweep.SetSweepConvexity(true);
  sweep.SetSweepComputationState(true);
  return sweep;
}

double Volume(KIVDUXBSPTree& tree) {
  bool ok = false;
  const double volume = KIVDUXTestBooleanVolume(tree, ok);
  EXPECT_TRUE(ok);
  return volume;
}

// Mode 0 subtracts, every other mode unites (filling the holes again); the sweeps of a
// batch apply in order, and the stock never grows out of its tree's box.
TEST(KIVVORNBSPUpdateStockFromUnionOfSweepOpe, ModeChoosesTheOperation) {
  const KIVMathBox stockBox(0, 0, 0, 10, 10, 10);
  for (int mode : {1, 2, -4}) {
    SCOPED_TRACE(mode);
    KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
    // A hole inside, then a notch at the top face, half outside the stock.
    std::vector<KIVDUXSweepElementaryStructure> sweeps;
    sweeps.push_back(BoxSweep(factory.get(), KIVMathBox(2, 2, 2, 4, 4, 4)));
    sweeps.push_back(BoxSweep(factory.get(), KIVMathBox(6, 6, 9, 8, 9, 11)));
    // The operation holds one reference on the tree for its lifetime: the count is one higher
    // inside the loop and must be back at this value once both objects are gone.
    const int before = stock->GetRefCount();
    for (int step : {0, mode}) {
      KIVVORNBSPUpdateStockFromUnionOfSweepOpe update(stock.Get());
      EXPECT_EQ(stock->GetRefCount(), before + 1);
      update.m_ObjectFactory = factory.get();
      ASSERT_EQ(update.Run(step, sweeps), 0);
      // The hole takes 2*2*2 = 8. The notch is 2*3*2 but only its half from z = 9 to 10 meets the
      // stock, so it takes 6 and leaves 986. Uniting the same boxes gives 1000, not 1006.
      EXPECT_NEAR(Volume(*stock.Get()), step == 0 ? 1000.0 - 8.0 - 6.0 : 1000.0, 1e-9);
    }
    EXPECT_EQ(stock->GetRefCount(), before);
  }
}

TEST(KIVVORNBSPUpdateStockFromUnionOfSweepOpe, NothingToDo) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), KIVMathBox(0, 0, 0, 1, 1, 1));
  const uint32_t nodes = stock->GetNbNodes();
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe update(stock.Get());
  EXPECT_EQ(update.Run(0, {}), 0);
  EXPECT_EQ(stock->GetNbNodes(), nodes);
  // A null tree is reported as code 1 by both entry points, while the empty batch above counts as
  // success.
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe noTree(nullptr);
  EXPECT_EQ(noTree.Run(0, {BoxSweep(factory.get(), KIVMathBox(0, 0, 0, 1, 1, 1))}), 1);
  EXPECT_EQ(noTree.UpdateStockWithOneSweepPart(0, {}, {}), 1);
}

// A sweep flagged non-convex (an L of unit cubes) goes through the boolean as such.
TEST(KIVVORNBSPUpdateStockFromUnionOfSweepOpe, NonConvexSweep) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), KIVMathBox(-1, -1, -1, 3, 3, 2));
  KIVIPolyMesh* mesh = KIVDUXTestHostMeshes::MakeVoxelSurface(2, 2, 1, [](int i, int j, int) { return i == 0 || j == 0; });
  KIVDUXMeshToBSPConverter* converter = KIVCreateInstanceOfBrepToBSPConverter(mesh, factory.get());
  ASSERT_TRUE(converter);
  KIVDUXBSPPolyhedron* l = nullptr;
  ASSERT_EQ(converter->Run(l), 0);
  delete converter;
  mesh->Release();
  KIVDUXSweepElementaryStructure sweep;
  sweep.SetPolyhedron(l, false);
  sweep.SetSweepOBB(l->GetOBB());
  sweep.SetSweepConvexity(false);
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe update(stock.Get());
  update.m_ObjectFactory = factory.get();
  ASSERT_EQ(update.Run(0, {sweep}), 0);
  // The stock is 4*4*3 = 48, and the L fills three of the four cells of the 2x2x1 grid.
  EXPECT_NEAR(Volume(*stock.Get()), 48.0 - 3.0, 1e-9);
}

}  // namespace
