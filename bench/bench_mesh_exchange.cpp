// Mesh exchange of the stock: conversion of a closed triangle mesh into a plane-based
// polyhedron, and export of that polyhedron back into a host mesh, against mesh size.
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPExporter.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshImpl.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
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
// of its input: the check's share of what a mesh stock costs at initialisation.
void BM_ConvertMeshToTree(benchmark::State& state) {
  DiscardingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  KIVIPolyMesh* mesh = MakeSphere(static_cast<int>(state.range(0)));
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh, nullptr));
  KIVDUXBSPPolyhedron* polyhedron = nullptr;
  if (converter->Run(polyhedron) != KIVDUXNoError) state.SkipWithError("conversion failed");
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  for (auto _ : state) {
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> copy =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(*polyhedron));
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*copy, nullptr);
    conversion.m_ObjectFactory = factory.get();
    conversion.m_CheckInput = state.range(1) != 0;
    if (conversion.Run() != KIVDUXNoError) state.SkipWithError("tree conversion failed");
    KIVDUXBSPTree::ReleaseObject(conversion.GetTree());
  }
  state.counters["triangles"] = mesh->GetNbTriangles();
  KIVDUXBSPRefCounted::ReleaseObject(polyhedron);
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
BENCHMARK(BM_ConvertMeshToTree)->Args({32, 0})->Args({32, 1})->Args({64, 0})->Args({64, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPolyhedron)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
