// Mesh exchange of the stock: conversion of a closed triangle mesh into a plane-based
// polyhedron, and export of that polyhedron back into a host mesh, against mesh size.
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPExporter.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNStock.h"
#include "KIVVORNStockInitData.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
class DiscardingSink : public KIVPYXSink {
public:
  void WriteLine(const KIVPYXLine&) override {}
};

// A closed latitude-longitude sphere of 2 n (n - 1) triangles.
KIVIPolyMesh* MakeSphere(int n) {
  KIVPolyMeshImpl* mesh = KIVPolyMeshImpl::New(1, 0, 0);
  const double pi = std::acos(-1.0);
  int top = -1, bottom = -1;
  mesh->AddVertex({0, 0, 1}, top);
  std::vector<int> ring;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double theta = pi * i / n, phi = 2 * pi * j / n;
      int v = -1;
      mesh->AddVertex({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)}, v);
      ring.push_back(v);
    }
  mesh->AddVertex({0, 0, -1}, bottom);
  auto at = [&](int i, int j) { return ring[static_cast<size_t>((i - 1) * n + (j % n))]; };
  int t = -1;
  for (int j = 0; j < n; ++j) {
    mesh->AddTriangle(top, at(1, j), at(1, j + 1), t);
    mesh->AddTriangle(bottom, at(n - 1, j + 1), at(n - 1, j), t);
    for (int i = 1; i + 1 < n; ++i) {
      mesh->AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), t);
      mesh->AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), t);
    }
  }
  return mesh;
}

void BM_ConvertMesh(benchmark::State& state) {
  DiscardingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVIPolyMesh* mesh = MakeSphere(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh, nullptr));
    KIVDUXBSPPolyhedron* result = nullptr;
    if (converter->Run(result) != KIVDUXNoError) state.SkipWithError("conversion failed");
    KIVDUXBSPRefCounted::ReleaseObject(result);
  }
  state.counters["triangles"] = mesh->GetNbTriangles();
  // Seconds per triangle, the figure that says how long a CAD mesh takes to load.
  state.counters["per_triangle"] = benchmark::Counter(double(mesh->GetNbTriangles()),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  mesh->Release();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}

// The converted mesh grown into a tree, with (1) or without (0) the tree conversion's check
// of its input, and with (1) or without (0) the cuts that balance large pieces: what a mesh
// stock costs at initialisation, per triangle, and the depth of the tree every later boolean
// walks. Without balancing cuts a sphere, whose face planes cut none of its other faces,
// becomes a chain as deep as it has faces.
void BM_ConvertMeshToTree(benchmark::State& state) {
  DiscardingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVIPolyMesh* mesh = MakeSphere(static_cast<int>(state.range(0)));
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh, nullptr));
  KIVDUXBSPPolyhedron* polyhedron = nullptr;
  if (converter->Run(polyhedron) != KIVDUXNoError) state.SkipWithError("conversion failed");
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  uint32_t depth = 0, nodes = 0;
  for (auto _ : state) {
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> copy =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(*polyhedron));
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*copy, nullptr);
    conversion.m_ObjectFactory = factory.get();
    conversion.m_CheckInput = state.range(1) != 0;
    if (state.range(2) == 0) conversion.m_BalancingCutFrom = 0;
    if (conversion.Run() != KIVDUXNoError) state.SkipWithError("tree conversion failed");
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(conversion.GetTree());
    state.PauseTiming();
    depth = tree->GetDepth();
    nodes = tree->GetNbNodes();
    tree.Reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["per_triangle"] = benchmark::Counter(double(mesh->GetNbTriangles()),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["depth"] = depth;
  state.counters["nodes"] = nodes;
  KIVDUXBSPRefCounted::ReleaseObject(polyhedron);
  mesh->Release();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}

// A stock made from the sphere (its tree grown at the leaves of the stock's partition by
// the boolean union), milled by one flat end mill pass across its top, and exported: what a
// user waits for from a mesh stock to its first cut.
void BM_MeshStock(benchmark::State& state) {
  DiscardingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVIPolyMesh* mesh = MakeSphere(static_cast<int>(state.range(0)));
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(
      "box -2 -2 -2 2 2 2\ntool flat 0.3 4\ntrajectory 1 type 2.5axes axis 0 0 1\npoint -1.5 0 0.8\npoint 0 0.1 0.8\n"
      "point 1.5 0 0.8\nend\n",
      "sphere", ".", scenario, message);
  if (!scenario || scenario->AddSolid(mesh, 200, 200, 155, 255) < 0) state.SkipWithError("no scenario");
  int triangles = 0;
  for (auto _ : state) {
    if (!scenario) break;
    std::unique_ptr<KIVVORNStock> stock(KIVCreateBSPStock());
    KIVVORNStockInitData init;
    init.m_Scenario = scenario;
    init.m_SolidIndex = 0;
    init.m_StockIsBox = 0;
    if (stock->InitializeStock(&init) != KIVDUXNoError) state.SkipWithError("initialisation failed");
    KIVDUXTestHostMoveToolSettings request(1 << 20);
    if (stock->MoveTool(&request) != KIVDUXNoError) state.SkipWithError("milling failed");
    KIVPolyMeshImpl* out = KIVPolyMeshImpl::New(1, 0, 0);
    KIVVORNExportAsMeshRequest exported;
    exported.Mesh = out;
    exported.CloseVisu = true;
    if (stock->ExportAsMesh(exported) != KIVDUXNoError) state.SkipWithError("export failed");
    triangles = out->GetNbTriangles();
    out->Release();
  }
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["exported"] = triangles;
  state.counters["per_triangle"] = benchmark::Counter(double(mesh->GetNbTriangles()),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (scenario) scenario->Release();
  mesh->Release();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}

void BM_ExportPolyhedron(benchmark::State& state) {
  DiscardingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVIPolyMesh* mesh = MakeSphere(static_cast<int>(state.range(0)));
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh, nullptr));
  KIVDUXBSPPolyhedron* polyhedron = nullptr;
  converter->Run(polyhedron);
  for (auto _ : state) {
    KIVPolyMeshImpl* out = KIVPolyMeshImpl::New(1, 0, 0);
    KIVDUXBSPExporter(polyhedron).WriteMesh(out, nullptr);
    out->Release();
  }
  state.counters["triangles"] = mesh->GetNbTriangles();
  KIVDUXBSPRefCounted::ReleaseObject(polyhedron);
  mesh->Release();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}
}  // namespace

// 16 and 64 rings; 224 and 708 give about 100k and 1M triangles.
BENCHMARK(BM_ConvertMesh)->Arg(16)->Arg(64)->Arg(224)->Arg(708)->Unit(benchmark::kMillisecond);
// 32 and 64 rings without balancing cuts, for comparison; then 71 and 224 rings (about 10k
// and 100k triangles). A larger sphere is asked for on the command line: --rings=708 gives
// about 1M triangles.
BENCHMARK(BM_ConvertMeshToTree)
    ->Args({32, 0, 0})
    ->Args({64, 0, 0})
    ->Args({64, 0, 1})
    ->Args({64, 1, 1})
    ->Args({71, 1, 1})
    ->Args({224, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshStock)->Arg(71)->Arg(224)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPolyhedron)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // --rings=N adds the tree conversion of a sphere of N rings, once, with the input check.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--rings=", 0) == 0) {
      const long rings = std::strtol(argument.c_str() + 8, nullptr, 10);
      if (rings < 3 || rings > 4000) {
        std::fprintf(stderr, "bench_mesh_exchange: --rings wants a count from 3 to 4000, not %s\n", argument.c_str() + 8);
        return 2;
      }
      benchmark::RegisterBenchmark("BM_ConvertMeshToTree", BM_ConvertMeshToTree)
          ->Args({rings, 1, 1})
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
