// Builds a box stock, mills one move through it and prints the volume left.
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVMathOBB.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStock.h"
#include "KIVVORNStockInitData.h"

#include <cstdio>
#include <string>

// The exit status is 0 only when reading, setup, the move and the volume computation have all
// succeeded.
int main() {
  const std::string text =
      "box 0 0 0 100 60 30\n"
      "tool flat 5 40\n"
      "trajectory 1 type 2.5axes axis 0 0 1\n"
      "point 20 30 25\n"
      "point 80 30 25\n"
      "end\n";
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  // Nothing else has been created yet, so returning here leaves no stock to free.
  if (KIVDUXTestHostScenarioReader::ReadText(text, "consumer", ".", scenario, message) < 0 || !scenario) {
    std::fprintf(stderr, "consumer: %s\n", message.c_str());
    return 1;
  }
  KIVVORNStock* stock = KIVCreateBSPStock();
  KIVVORNStockInitData init;
  init.m_Scenario = scenario;
  init.m_StockIsBox = 1;
  init.m_BoxHasMatter = 1;
  KIVMathBox box;
  scenario->GetGlobalBox(box);
  init.m_StockBox = KIVMathOBB(box);
  int status = 1;
  if (stock && stock->InitializeStock(&init) == KIVDUXNoError) {
    KIVDUXTestHostMoveToolSettings request(1);
    KIVVORNMassProperties properties;
    // The && keeps the order: the volume is computed only after the move has succeeded, so it is
    // what the cut leaves.
    if (stock->MoveTool(&request) == KIVDUXNoError && stock->ComputeMassProperties(properties) == KIVDUXNoError) {
      std::printf("moves played: %d\nvolume: %.6f\n", stock->GetLastMoveIndex(), properties.m_Volume);
      status = 0;
    }
  }
  // The stock was given the scenario's raw pointer through init, so it goes before the scenario is
  // released. Deleting a null stock does nothing.
  delete stock;
  scenario->Release();
  return status;
}
