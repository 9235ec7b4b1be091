#pragma once
// The stock users start from in the benchmarks: a box full of matter on a scenario.
#include "KIVDUXTestHostScenario.h"
#include "KIVMathOBB.h"
#include "KIVVORNStock.h"
#include "KIVVORNStockInitData.h"

#include <memory>

// A stock that cannot be initialised is counted in `failures` and returned as it is: its
// requests then fail, and are counted too.
inline std::unique_ptr<KIVVORNStock> KIVDUXBenchBoxStock(KIVDUXTestHostScenario* scenario, const KIVMathBox& box,
                                                         int* failures = nullptr) {
  std::unique_ptr<KIVVORNStock> stock(KIVCreateBSPStock());
  KIVVORNStockInitData init;
  init.m_Scenario = scenario;
  init.m_StockBox = KIVMathOBB(box);
  init.m_StockIsBox = 1;
  init.m_BoxHasMatter = 1;
  if (stock->InitializeStock(&init) != KIVDUXNoError && failures) ++*failures;
  return stock;
}
