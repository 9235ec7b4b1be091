#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXPerfo.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestMeshWrapper.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestStock.h"
#include "KIVGetEnv.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <gtest/gtest.h>

namespace {

const KIVMathBox kGlobalBox(-1, -1, -1, 4, 4, 3);

// A stock made of an L of three unit cubes, converted from its mesh.
struct LStock {
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario = KIVDUXTestStockScenario(kGlobalBox, 1.0, {});
  KIVDUXTestStockRef stock{KIVCreateBSPStock()};
  LStock() {
    KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(
        KIVDUXTestHostMeshes::MakeVoxelSurface(2, 2, 1, [](int i, int j, int) { return i == 0 || j == 0; }));
    scenario->AddSolid(mesh.get(), 200, 100, 50, 255);
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    EXPECT_EQ(stock->InitializeStock(&init), 0);
  }
};

double MassVolume(KIVVORNStock& stock) {
  KIVVORNMassProperties properties;
  EXPECT_EQ(stock.ComputeMassProperties(properties), 0);
  return properties.m_Volume;
}

// The rebuild switches: from the root, below the box planes, or both; with and without
// the closure. The export stays closed and measures what the stock holds.
TEST(KIVVORNBSPStockImpl, ExportWithRebuildSwitches) {
  const struct {
    const char* name;
    bool root, subTree, close;
  } cases[] = {{"plain", false, false, true},  {"plain open", false, false, false}, {"root", true, false, true},
               {"subtree", false, true, true}, {"both", true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.root) KIVDUXTestEnvironment::Set("DUX_RECOMPUTE_BSP", "");
    if (c.subTree) KIVDUXTestEnvironment::Set("DUX_RECOMPUTE_BSPSUBTREE", "");
    LStock l;
    KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
    KIVVORNExportAsMeshRequest request;
    request.Mesh = mesh.get();
    request.CloseVisu = c.close;
    EXPECT_EQ(l.stock->ExportAsMesh(request), 0);
    KIVDUXTestEnvironment::Clear();
    EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.get()), 3.0, 1e-9);
    if (c.close) {
      EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.get()));
    }
    EXPECT_NEAR(MassVolume(*l.stock), 3.0, 1e-9);
  }
}

// Decimation keeps the surface (flat faces within the deviation) with fewer triangles.
TEST(KIVVORNBSPStockImpl, ExportDecimated) {
  KIVDUXPerfo spy;  // outlives the stock, whose destructor still times its steps
  LStock l;
  KIVDUXTestStockHostRef<KIVIPolyMesh> plain(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest request;
  request.Mesh = plain.get();
  ASSERT_EQ(l.stock->ExportAsMesh(request), 0);
  KIVDUXTestStockHostRef<KIVIPolyMesh> decimated(KIVPolyMeshImpl::New(1, 0, 0));
  request.Mesh = decimated.get();
  request.Decimate = true;
  request.ChordalDeviation = 0.01;
  l.stock->SetPerfoSpy(&spy);
  ASSERT_EQ(l.stock->ExportAsMesh(request), 0);
  EXPECT_LT(decimated->GetNbTriangles(), plain->GetNbTriangles() / 4);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(decimated.get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(decimated.get()), 3.0, 1e-6);
  double counter = 0;
  EXPECT_TRUE(spy.GetCounter("ExportAsMesh", "MaxNbTriangles", counter));
  EXPECT_EQ(counter, decimated->GetNbTriangles());
  KIVDUXPerfo::Timer timer;
  EXPECT_TRUE(spy.GetTimer("ExportAsMesh", "Global", timer));
  EXPECT_EQ(timer.depth, 0);
  // A bad deviation fails the decimation and leaves the caller's mesh as it was.
  request.Mesh = plain.get();
  const int before = plain->GetNbTriangles();
  request.ChordalDeviation = -1.0;
  EXPECT_EQ(l.stock->ExportAsMesh(request), 49);
  EXPECT_EQ(plain->GetNbTriangles(), before);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(plain.get()));
}

// A mesh that refuses the triangles fails the export with 47 and is left without any;
// the stock exports soundly afterwards.
TEST(KIVVORNBSPStockImpl, RefusedMeshFailsTheExport) {
  LStock l;
  for (bool decimate : {false, true}) {
    SCOPED_TRACE(decimate);
    KIVDUXScopedRef<KIVDUXTestMeshWrapper> mesh = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
    mesh->m_AcceptedTriangles = 5;
    KIVVORNExportAsMeshRequest request;
    request.Mesh = mesh.Get();
    request.CloseVisu = true;
    request.Decimate = decimate;
    request.ChordalDeviation = 0.01;
    EXPECT_EQ(l.stock->ExportAsMesh(request), KIVDUXHostFailure);
    EXPECT_EQ(mesh->GetNbTriangles(), 0);
  }
  KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*l.stock);
  EXPECT_EQ(m.exportCode, 0);
  EXPECT_TRUE(m.meshClosed);
  EXPECT_NEAR(m.meshVolume, 3.0, 1e-9);
}

// An export without a mesh is refused, and the stock still exports afterwards.
TEST(KIVVORNBSPStockImpl, ExportWithoutMesh) {
  LStock l;
  KIVVORNExportAsMeshRequest request;
  request.Decimate = true;
  request.ChordalDeviation = 0.1;
  EXPECT_NE(l.stock->ExportAsMesh(request), 0);
  KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*l.stock);
  EXPECT_EQ(m.exportCode, 0);
  EXPECT_TRUE(m.meshClosed);
  EXPECT_NEAR(m.meshVolume, 3.0, 1e-9);
  KIVVORNBSPStockImpl uninitialised;
  EXPECT_EQ(uninitialised.ExportAsMesh(request), 1);
}

}  // namespace

// A host that shows the stock after every request exports between requests: each export
// is closed and measures what the stock holds, whatever was exported before.
TEST(KIVVORNBSPStockImpl, ExportBetweenRequestsStaysClosed) {
  const std::string text = "box -10 -10 -10 110 70 50\ntool flat 3 40\ntool ball 2 40\n"
                           "trajectory 1 type 2.5axes axis 0 0 1\npoint 10 30 15\npoint 50 30 15\npoint 90 30 15\nend\n"
                           "trajectory 1 type 2.5axes axis 0 0 1\npoint 10 10 15\npoint 30 20 15\npoint 50 10 15\n"
                           "point 70 20 15\nend\n"
                           "trajectory 2 type 3axes\npoint 20 50 16\npoint 60 40 12\npoint 85 52 14\nend\n";
  KIVDUXTestHostScenario* read = nullptr;
  std::string message;
  ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "between", ".", read, message), 0) << message;
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario(read);
  KIVDUXTestStockRef stock{KIVCreateBSPStock()};
  KIVVORNStockInitData init;
  init.m_Scenario = scenario.get();
  init.m_StockBox = KIVMathOBB(KIVMathBox(0, 0, 0, 100, 60, 20));
  init.m_StockIsBox = 1;
  init.m_BoxHasMatter = 1;
  ASSERT_EQ(stock->InitializeStock(&init), 0);
  double previous = 100.0 * 60.0 * 20.0;
  for (int target = 1; target <= scenario->GetNbMoves(); ++target) {
    SCOPED_TRACE(target);
    KIVDUXTestHostMoveToolSettings request(target);
    ASSERT_EQ(stock->MoveTool(&request), 0);
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_EQ(m.exportCode, 0);
    EXPECT_TRUE(m.meshClosed);
    EXPECT_NEAR(m.meshVolume, m.volume, 1e-9 * m.volume);
    EXPECT_LE(m.volume, previous + 1e-9 * previous);
    previous = m.volume;
  }
}
