#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPExporter.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRecomputeTreeOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeInfoOpe.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPTreeVisuClosureOperator.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTrace.h"
#include "KIVGetEnv.h"
#include "KIVIPolyMesh.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPYXOutput.h"
#include "KIVPolyBars.h"
#include "KIVPolyBarsExtractor.h"
#include "KIVPolyBody.h"
#include "KIVPolyBodyDecimator.h"
#include "KIVPolyMacroToMicroModelConverter.h"
#include "KIVPolyMicroToMacroModelConverter.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockScopedTimer.h"

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
const char* const kExportFunction = "KIVVORNBSPStockImpl::ExportAsMesh";

float SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<float>(elapsed.count() / 1e9);
}

// Decimates the mesh in place within the deviation; 49 when a step fails, the mesh
// then keeping the triangles it had.
KIVDUXErrorTypes DecimateMesh(KIVIPolyMesh& mesh, double deviation) {
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  KIVDUXLogPlain(kExportFunction, " : output mesh decimation is NEEDED ");
  out << "Nb Triangles before : " << mesh.GetNbTriangles() << KIVPYXEndl;
  const auto start = std::chrono::steady_clock::now();
  KIVPolyBars bars;
  KIVPolyBarsExtractor().Run(&mesh, bars);
  KIVPolyBody* body = nullptr;
  std::map<int, int> vertexMap;
  if (KIVPolyMicroToMacroModelConverter::Convert(&mesh, nullptr, nullptr, nullptr, &bars, nullptr, body, &vertexMap) < 0 ||
      !body) {
    if (body) body->Release();
    return KIVDUXImpossibleCase;
  }
  KIVPolyBody* decimated = nullptr;
  KIVPolyBodyDecimator decimator(nullptr);
  decimator.SetChordalDeviation(deviation, 0.0);
  decimator.DoUseNewDecimation(1);
  if (decimator.Run(body, nullptr, decimated, nullptr) < 0 || !decimated) {
    if (decimated) decimated->Release();
    body->Release();
    return KIVDUXImpossibleCase;
  }
  KIVIPolyMeshTriangleIterator* iterator = nullptr;
  if (mesh.GetTriangleIterator(iterator) < 0 || !iterator) {
    if (iterator) iterator->Release();
    decimated->Release();
    body->Release();
    return KIVDUXImpossibleCase;
  }
  // Each removal leaves the iterator on the next live triangle; bounded by the count.
  const int limit = mesh.GetTriangleIndexLimit();
  for (int guard = 0; !iterator->IsAtEnd() && guard <= limit; ++guard) {
    const int triangle = iterator->GetCurrentIndex();
    iterator->Next();
    mesh.RemoveTriangle(triangle, true);
  }
  iterator->Release();
  KIVPolyBars newBars;
  KIVPolyMacroToMicroModelConverter::Convert(decimated, &mesh, newBars);
  out << "Nb Triangles after : " << mesh.GetNbTriangles() << KIVPYXEndl;
  out << kExportFunction << " : decimation time = " << SecondsSince(start) << KIVPYXEndl;
  decimated->Release();
  body->Release();
  return KIVDUXNoError;
}
}  // namespace

KIVDUXBSPPolyhedron* KIVVORNBSPStockImpl::CollectMergedPolyhedron(KIVDUXErrorTypes& collectCode) const {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  collectCode = m_BSPTree->CollectVisuPolygon(displays, nullptr);
  return new KIVDUXBSPPolyhedron(displays);
}

void KIVVORNBSPStockImpl::RunClosure() {
  KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "ClosingOpe");
  KIVDUXBSPTreeVisuClosureOperator closure(m_BSPTree);
  closure.SetObjectFactory(m_ObjectFactory);
  closure.SetSpy(m_PerfoSpy);
  closure.Run();
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::RecomputeTreeForExport(bool subTreeOnly) {
  KIVDUXBSPTreeNode* root = m_BSPTree->GetRootNode();
  if (!root) return KIVDUXLogNullPointer("rootNode", kExportFunction, KIVDUX_SOURCE, 1966);
  KIVDUXBSPTreeNode* node = root;
  if (subTreeOnly) {
    KIVDUXLogInfo(" Start Recomputation of SUB Tree");
    // Down the left children past every node whose right child is a leaf: those are
    // the planes of the stock's box, whose outer side is void.
    KIVDUXBSPTreeNode* current = root;
    int k = 0;
    const uint32_t maxDepth = m_BSPTree->GetDepth() + 1;
    for (uint32_t guard = 0; current && guard <= maxDepth; ++guard, ++k) {
      KIVDUXBSPTreeNode* right = current->GetRightChild();
      if (!right || right->GetPlane()) break;
      current = current->GetLeftChild();
    }
    // The walk falls off the tree when a box plane has no inner side.
    if (k > 0 && !current) return KIVDUXLogNullPointer("leftNode", kExportFunction, KIVDUX_SOURCE, 1978);
    node = k == 0 ? root->GetLeftChild() : current;
  } else {
    KIVDUXLogInfo(" Start Recomputation of ROOT Tree");
  }
  // A missing node would stand for the root in the rebuild: the tree is left as it is.
  if (node) {
    KIVDUXBSPRecomputeTreeOpe rebuild(m_BSPTree, node, KIVDUXBSPRecomputeTreeOpe::BalancedTree);
    rebuild.SetObjectFactory(m_ObjectFactory);
    rebuild.Run();
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::ExportAsMesh(KIVVORNExportAsMeshRequest& request) {
  if (!m_BSPTree) return KIVDUXLogNullPointer("m_BSPTree", kExportFunction, KIVDUX_SOURCE, 1928);
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  KIVVORNStockScopedTimer global(m_PerfoSpy, "ExportAsMesh", "Global");
  // Displays that a boolean left stale are made afresh before anyone reads them.
  KIVDUXBSPBooleanOperator::RefreshStaleVisu(*m_BSPTree, m_ObjectFactory, m_VisuCallback);
  const bool recomputeTree = KIVGetEnv("DUX_RECOMPUTE_BSP") != nullptr;
  const bool recomputeSubTree = KIVGetEnv("DUX_RECOMPUTE_BSPSUBTREE") != nullptr;
  if (!recomputeTree && request.CloseVisu) RunClosure();

  KIVDUXErrorTypes result = KIVDUXNoError;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> merged;
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "CollectVisuPolygon");
    merged.ResetAdopt(CollectMergedPolyhedron(result));
  }
  out << "Nb Polygons After Cleaning = " << (merged ? merged->GetNbPolygons() : 0) << KIVPYXEndl;

  if (recomputeTree || recomputeSubTree) {
    const auto start = std::chrono::steady_clock::now();
    const KIVDUXErrorTypes err = RecomputeTreeForExport(recomputeSubTree);
    if (err != KIVDUXNoError) return err;
    merged.Reset();
    if (request.CloseVisu) RunClosure();
    merged.ResetAdopt(CollectMergedPolyhedron(result));
    std::ostringstream took;
    took << " Tree Recomputation took " << SecondsSince(start) << " seconds ";
    KIVDUXLogInfo(took.str());
    KIVDUXBSPTreeInfoOpe info(m_BSPTree);
    info.Run();
    KIVDUXLogInfo("Recomputation Tree NbNodes : " + std::to_string(info.GetNbNodes()));
    KIVDUXLogInfo("Recomputation Tree NbLeaves : " + std::to_string(info.GetNbLeaves()));
    KIVDUXLogInfo("Recomputation Tree Depth : " + std::to_string(info.GetDepth()));
    KIVDUXLogInfo("Recomputation Tree MaxWidth : " + std::to_string(info.GetMaxWidth()));
  }

  out << "Start Convert Polyhedrons To Mesh  ..." << KIVPYXEndl;
  KIVDUXErrorTypes writeCode = KIVDUXNoError;
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "WriteInMesh");
    if (m_PerfoSpy && merged)
      m_PerfoSpy->UpdateCounterInt("ExportAsMesh", "MaxNbPolygons", merged->GetNbPolygons(), KIVDUXPerfoMaximum);
    KIVDUXBSPExporter exporter(merged.Get());
    writeCode = exporter.WriteMesh(request.Mesh, request.Attributes);
  }
  // A mesh the host did not give, or one that refused the triangles, is not an export.
  if (result == KIVDUXNoError && writeCode != KIVDUXNoError) result = writeCode;

  if (request.Decimate && request.Mesh) {
    const KIVDUXErrorTypes err = DecimateMesh(*request.Mesh, request.ChordalDeviation);
    if (err != KIVDUXNoError) return err;
  }
  if (m_PerfoSpy) {
    global.Stop();
    if (request.Mesh)
      m_PerfoSpy->UpdateCounterInt("ExportAsMesh", "MaxNbTriangles", request.Mesh->GetNbTriangles(), KIVDUXPerfoMaximum);
    m_PerfoSpy->UpdateMaxMemUsed("ExportAsMesh", 0);
  }
  out << "... Convert Polyhedrons To Mesh END ..." << KIVPYXEndl;
  return result;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::ComputeMassProperties(KIVVORNMassProperties& properties) {
  if (!m_BSPTree)
    return KIVDUXLogNullPointer("m_BSPTree", "KIVVORNBSPStockImpl::ComputeMassProperties", KIVDUX_SOURCE, 2115);
  KIVVORNStockScopedTimer full(m_PerfoSpy, "ComputeMassProperties", "Full");
  KIVDUXBSPBooleanOperator::RefreshStaleVisu(*m_BSPTree, m_ObjectFactory, m_VisuCallback);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> merged;
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ComputeMassProperties", "CollectVisuPolygon");
    KIVDUXErrorTypes ignored = KIVDUXNoError;
    merged.ResetAdopt(CollectMergedPolyhedron(ignored));
  }
  if (!merged)
    return KIVDUXLogNullPointer("FullPolyhedron", "KIVVORNBSPStockImpl::ComputeMassProperties", KIVDUX_SOURCE, 2123);
  KIVVORNStockScopedTimer step(m_PerfoSpy, "ComputeMassProperties", "KIVDUXBSPPolyhedronVolumeOpe");
  KIVDUXBSPPolyhedronVolumeOpe volume(*merged);
  const KIVVORNMassProperties computed = volume.ComputeGeometricProperties();
  properties.m_Inertia = computed.m_Inertia;
  properties.m_CentroidX = computed.m_CentroidX;
  properties.m_CentroidY = computed.m_CentroidY;
  properties.m_CentroidZ = computed.m_CentroidZ;
  properties.m_Volume = computed.m_Volume;
  properties.m_Flag = computed.m_Flag;
  return KIVDUXNoError;
}
