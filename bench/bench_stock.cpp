// The stock's main loop and its export: a box milled by zig-zag passes of a flat end mill,
// with the serial switch as the baseline of the parallel road.
#include "KIVDUXBenchStock.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVGetEnv.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNStock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace {

// nbPasses passes along x at 2 depths, stepping over in y.
KIVDUXTestHostScenario* ZigZag(int nbPasses) {
  std::ostringstream text;
  text << "box -10 -10 -10 110 70 40\ntool flat 3 40\n";
  for (int k = 0; k < nbPasses; ++k) {
    const double y = 5 + 50.0 * k / std::max(1, nbPasses - 1);
    const double z = 25 - 2 * (k % 2);
    text << "trajectory 1 type 2.5axes axis 0 0 1\npoint -5 " << y << ' ' << z << "\npoint 105 " << y << ' ' << z
         << "\nend\n";
  }
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "zigzag", ".", scenario, message);
  return scenario;
}


std::unique_ptr<KIVVORNStock> InitialisedStock(KIVDUXTestHostScenario* scenario) {
  return KIVDUXBenchBoxStock(scenario, KIVMathBox(0, 0, 0, 100, 60, 30));
}

std::unique_ptr<KIVVORNStock> PlayedStock(KIVDUXTestHostScenario* scenario) {
  std::unique_ptr<KIVVORNStock> stock = InitialisedStock(scenario);
  KIVDUXTestHostMoveToolSettings request(1 << 20);
  stock->MoveTool(&request);
  return stock;
}

void SetSerial(bool serial) {
  if (serial)
    KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
  else
    KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
  KIVDUXResetParallelismSwitch();
}

void BM_MoveTool(benchmark::State& state) {
  SetSerial(state.range(1) != 0);
  KIVDUXTestHostScenario* scenario = ZigZag(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PlayedStock(scenario).get());
  scenario->Release();
  SetSerial(false);
}
BENCHMARK(BM_MoveTool)->ArgsProduct({{4, 16}, {0, 1}})->ArgNames({"passes", "serial"})->Unit(benchmark::kMillisecond);

// The same passes requested one move at a time (range 1) or all at once (range 0): every
// request that changes the stock first copies its tree, so that a failure can put it back.
void BM_MoveToolRequests(benchmark::State& state) {
  KIVDUXTestHostScenario* scenario = ZigZag(16);
  for (auto _ : state) {
    std::unique_ptr<KIVVORNStock> stock = InitialisedStock(scenario);
    const int last = scenario->GetNbMoves() - 1;
    for (int target = state.range(0) != 0 ? 1 : last; target <= last; ++target) {
      KIVDUXTestHostMoveToolSettings request(target);
      stock->MoveTool(&request);
    }
    benchmark::DoNotOptimize(stock.get());
  }
  scenario->Release();
}
BENCHMARK(BM_MoveToolRequests)->Arg(0)->Arg(1)->ArgName("perMove")->Unit(benchmark::kMillisecond);

void BM_ExportAsMesh(benchmark::State& state) {
  KIVDUXTestHostScenario* scenario = ZigZag(16);
  std::unique_ptr<KIVVORNStock> stock = PlayedStock(scenario);
  for (auto _ : state) {
    KIVPolyMeshImpl* mesh = KIVPolyMeshImpl::New(1, 0, 0);
    KIVVORNExportAsMeshRequest request;
    request.Mesh = mesh;
    request.CloseVisu = true;
    benchmark::DoNotOptimize(stock->ExportAsMesh(request));
    mesh->Release();
  }
  stock.reset();
  scenario->Release();
}
BENCHMARK(BM_ExportAsMesh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
