/*
 * Reads results out of the stock's tree: a triangle mesh and the mass properties. Both refresh
 * stale displays first and then merge the display polygons into one polyhedron, which is written
 * as triangles or measured. The mesh export can also close the surface, rebuild the tree when an
 * environment switch asks for it, and decimate the triangles. Closing and rebuilding act on the
 * tree, so they have to come before the collection whose polygons are exported.
 */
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
#include "KIVDUXMeshUtilities.h"
#include "KIVPolyMeshImpl.h"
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

// steady_clock does not jump when the system time is changed, so the difference is usable as a
// duration. 1,500,000,000 ns give 1.5.
float SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<float>(elapsed.count() / 1e9);
}

// The decimation of the mesh within the deviation, as a welded mesh without flat
// triangles; 49 when a step fails. The mesh itself is not touched: the caller's mesh is
// replaced only once everything has succeeded.
KIVDUXErrorTypes DecimateMesh(const KIVIPolyMesh& mesh, double deviation, KIVDUXMeshUtilities::WeldedMesh& result) {
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  KIVDUXLogPlain(kExportFunction, " : output mesh decimation is NEEDED ");
  out << "Nb Triangles before : " << mesh.GetNbTriangles() << KIVPYXEndl;
  const auto start = std::chrono::steady_clock::now();
  // The chain is mesh, macro body, decimated body, fresh mesh, welded triangles. The bars are
  // extracted first because the conversion takes them along with the mesh.
  KIVPolyBars bars;
  KIVPolyBarsExtractor().Run(&mesh, bars);
  KIVPolyBody* rawBody = nullptr;
  std::map<int, int> vertexMap;
  const HRESULT converted =
      KIVPolyMicroToMacroModelConverter::Convert(&mesh, nullptr, nullptr, nullptr, &bars, nullptr, rawBody, &vertexMap);
  // Adopted before the code is looked at, so a body returned together with an error is released as
  // well; the decimated body below is treated the same way.
  KIVDUXScopedRef<KIVPolyBody> body = KIVDUXScopedRef<KIVPolyBody>::Adopt(rawBody);
  if (converted < 0 || !body)
    return KIVDUXLogError(KIVDUXImpossibleCase, "the mesh cannot be converted for the decimation", kExportFunction,
                          KIVDUX_SOURCE, __LINE__);
  KIVPolyBody* rawDecimated = nullptr;
  KIVPolyBodyDecimator decimator(nullptr);
  decimator.SetChordalDeviation(deviation, 0.0);
  decimator.DoUseNewDecimation(1);
  const HRESULT decimatedCode = decimator.Run(body.Get(), nullptr, rawDecimated, nullptr);
  KIVDUXScopedRef<KIVPolyBody> decimated = KIVDUXScopedRef<KIVPolyBody>::Adopt(rawDecimated);
  if (decimatedCode < 0 || !decimated)
    return KIVDUXLogError(KIVDUXImpossibleCase, "the decimation failed", kExportFunction, KIVDUX_SOURCE, __LINE__);
  KIVDUXScopedRef<KIVIPolyMesh> fresh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  KIVPolyBars newBars;
  std::vector<KIVMathPoint> points;
  std::vector<std::vector<int>> triangles;
  // The order of the tests matters: a null mesh must stop the chain before it is dereferenced, and
  // the triangles can be read only after the conversion has filled the mesh.
  if (!fresh || KIVPolyMacroToMicroModelConverter::Convert(decimated.Get(), fresh.Get(), newBars) < 0 ||
      KIVDUXMeshUtilities::ReadTriangles(*fresh, points, triangles) < 0)
    return KIVDUXLogError(KIVDUXImpossibleCase, "the decimated mesh cannot be written back", kExportFunction,
                          KIVDUX_SOURCE, __LINE__);
  // A collapse may leave a triangle flat: the same repair as the export's.
  if (KIVDUXMeshUtilities::WeldAndTriangulate(points, triangles, false, result) < 0)
    return KIVDUXLogError(KIVDUXImpossibleCase, "the decimation left a flat triangle that cannot be repaired",
                          kExportFunction, KIVDUX_SOURCE, __LINE__);
  out << "Nb Triangles after : " << static_cast<unsigned long long>(result.triangles.size()) << KIVPYXEndl;
  out << kExportFunction << " : decimation time = " << SecondsSince(start) << KIVPYXEndl;
  return KIVDUXNoError;
}
}  // namespace

// The returned polyhedron is made even when the collection fails, so a non-null result proves
// nothing: the caller has to look at collectCode and has to take ownership of the object.
// m_BSPTree must not be null.
KIVDUXBSPPolyhedron* KIVVORNBSPStockImpl::CollectMergedPolyhedron(KIVDUXErrorTypes& collectCode) const {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  collectCode = m_BSPTree->CollectVisuPolygon(displays, nullptr);
  return new KIVDUXBSPPolyhedron(displays);
}

// Acts on the tree itself, so polygons collected earlier do not show its effect; collect again
// after calling it.
KIVDUXErrorTypes KIVVORNBSPStockImpl::RunClosure() {
  KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "ClosingOpe");
  KIVDUXBSPTreeVisuClosureOperator closure(m_BSPTree);
  closure.SetObjectFactory(m_ObjectFactory);
  closure.SetSpy(m_PerfoSpy);
  return closure.Run();
}

// Rebuilds the tree as a balanced one, from the root or, with subTreeOnly, from below the planes
// of the stock's box, which then stay as they are. The node to start from is found by walking
// down; k counts the box planes passed. A tree without a root is an error.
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
    // Bounds the walk by the depth of the tree, so it ends even if the child links do not lead to
    // a leaf.
    const uint32_t maxDepth = m_BSPTree->GetDepth() + 1;
    for (uint32_t guard = 0; current && guard <= maxDepth; ++guard, ++k) {
      KIVDUXBSPTreeNode* right = current->GetRightChild();
      // A node without a plane is a leaf. If the first six nodes have a leaf on the right and the
      // seventh has a split there, the loop stops with k at 6 and the seventh node as the place to
      // rebuild from.
      if (!right || right->GetPlane()) break;
      current = current->GetLeftChild();
    }
    // The walk falls off the tree when a box plane has no inner side.
    if (k > 0 && !current) return KIVDUXLogNullPointer("leftNode", kExportFunction, KIVDUX_SOURCE, 1978);
    // With no box plane found at the top, the root itself is kept and its left side is rebuilt.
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

// The caller's mesh is first touched by the write step, or with decimation by the final append, so
// the error returns before that leave it unchanged.
KIVDUXErrorTypes KIVVORNBSPStockImpl::ExportAsMesh(KIVVORNExportAsMeshRequest& request) {
  if (!m_BSPTree) return KIVDUXLogNullPointer("m_BSPTree", kExportFunction, KIVDUX_SOURCE, 1928);
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  KIVVORNStockScopedTimer global(m_PerfoSpy, "ExportAsMesh", "Global");
  // Displays that a boolean left stale are made afresh before anyone reads them.
  KIVDUXBSPBooleanOperator::RefreshStaleVisu(*m_BSPTree, m_ObjectFactory, m_VisuCallback);
  // Both switches are read at each export, and only their presence counts, not their value.
  const bool recomputeTree = KIVGetEnv("DUX_RECOMPUTE_BSP") != nullptr;
  const bool recomputeSubTree = KIVGetEnv("DUX_RECOMPUTE_BSPSUBTREE") != nullptr;
  // A closure that failed leaves the surface open: no export, and the mesh is not touched.
  KIVDUXErrorTypes closed = KIVDUXNoError;
  // Skipped when the whole tree is about to be rebuilt, since the closure runs again after the
  // rebuild. With only the subtree switch set it runs both times.
  if (!recomputeTree && request.CloseVisu) closed = RunClosure();
  if (closed != KIVDUXNoError)
    return KIVDUXLogError(closed, "the closure of the display polygons failed", kExportFunction, KIVDUX_SOURCE, __LINE__);

  KIVDUXErrorTypes result = KIVDUXNoError;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> merged;
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "CollectVisuPolygon");
    merged.ResetAdopt(CollectMergedPolyhedron(result));
  }
  out << "Nb Polygons After Cleaning = " << (merged ? merged->GetNbPolygons() : 0) << KIVPYXEndl;

  if (recomputeTree || recomputeSubTree) {
    const auto start = std::chrono::steady_clock::now();
    // If both switches are set, the subtree rebuild wins, because only recomputeSubTree is passed.
    const KIVDUXErrorTypes err = RecomputeTreeForExport(recomputeSubTree);
    if (err != KIVDUXNoError) return err;
    // The polygons collected before the rebuild are out of date, and dropping them now avoids
    // holding two merged polyhedra at once.
    merged.Reset();
    if (request.CloseVisu) closed = RunClosure();
    if (closed != KIVDUXNoError)
      return KIVDUXLogError(closed, "the closure of the display polygons failed", kExportFunction, KIVDUX_SOURCE,
                            __LINE__);
    // Overwrites result too, so the code tested below belongs to the polygons that are exported.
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

  // A collection that failed is no export either: the mesh is left as it was.
  if (result != KIVDUXNoError)
    return KIVDUXLogError(result, "the display polygons cannot be collected", kExportFunction, KIVDUX_SOURCE, __LINE__);
  // The steps above do not use the mesh, and what they did to the tree stays even if the call ends
  // here.
  if (!request.Mesh) return KIVDUXLogNullPointer("Mesh", kExportFunction, KIVDUX_SOURCE, __LINE__);

  out << "Start Convert Polyhedrons To Mesh  ..." << KIVPYXEndl;
  // With decimation the export goes to a mesh of its own first; the caller's receives the
  // decimated mesh only once every step has succeeded.
  KIVDUXScopedRef<KIVIPolyMesh> staging;
  if (request.Decimate) {
    staging.ResetAdopt(KIVPolyMeshImpl::New(1, 0, 0));
    if (!staging) return KIVDUXLogNullPointer("staging mesh", kExportFunction, KIVDUX_SOURCE, __LINE__);
  }
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ExportAsMesh", "WriteInMesh");
    if (m_PerfoSpy && merged)
      m_PerfoSpy->UpdateCounterInt("ExportAsMesh", "MaxNbPolygons", merged->GetNbPolygons(), KIVDUXPerfoMaximum);
    KIVDUXBSPExporter exporter(merged.Get());
    const KIVDUXErrorTypes writeCode = exporter.WriteMesh(staging ? staging.Get() : request.Mesh, request.Attributes);
    if (writeCode != KIVDUXNoError)
      return KIVDUXLogError(writeCode, "the mesh cannot be written", kExportFunction, KIVDUX_SOURCE, __LINE__);
  }
  if (staging) {
    KIVDUXMeshUtilities::WeldedMesh decimated;
    const KIVDUXErrorTypes err = DecimateMesh(*staging, request.ChordalDeviation, decimated);
    if (err != KIVDUXNoError) return err;
    if (KIVDUXMeshUtilities::AppendWeldedMesh(decimated, *request.Mesh) < 0)
      return KIVDUXLogError(KIVDUXHostFailure, "the mesh refused the decimated triangles", kExportFunction,
                            KIVDUX_SOURCE, __LINE__);
  }
  if (m_PerfoSpy) {
    // Stopped by hand so that the counters below are not part of the measured time.
    global.Stop();
    if (request.Mesh)
      m_PerfoSpy->UpdateCounterInt("ExportAsMesh", "MaxNbTriangles", request.Mesh->GetNbTriangles(), KIVDUXPerfoMaximum);
    m_PerfoSpy->UpdateMaxMemUsed("ExportAsMesh", 0);
  }
  out << "... Convert Polyhedrons To Mesh END ..." << KIVPYXEndl;
  return result;
}

// Measures the solid bounded by the display polygons. No closure is run here, so the polygons are
// measured as the tree holds them. properties is written only at the end, after the checks, and
// keeps its old values on an error return.
KIVDUXErrorTypes KIVVORNBSPStockImpl::ComputeMassProperties(KIVVORNMassProperties& properties) {
  if (!m_BSPTree)
    return KIVDUXLogNullPointer("m_BSPTree", "KIVVORNBSPStockImpl::ComputeMassProperties", KIVDUX_SOURCE, 2115);
  KIVVORNStockScopedTimer full(m_PerfoSpy, "ComputeMassProperties", "Full");
  KIVDUXBSPBooleanOperator::RefreshStaleVisu(*m_BSPTree, m_ObjectFactory, m_VisuCallback);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> merged;
  KIVDUXErrorTypes collected = KIVDUXNoError;
  {
    KIVVORNStockScopedTimer step(m_PerfoSpy, "ComputeMassProperties", "CollectVisuPolygon");
    merged.ResetAdopt(CollectMergedPolyhedron(collected));
  }
  if (!merged)
    return KIVDUXLogNullPointer("FullPolyhedron", "KIVVORNBSPStockImpl::ComputeMassProperties", KIVDUX_SOURCE, 2123);
  // Measuring part of the surface would give a wrong volume that looks right.
  if (collected != KIVDUXNoError)
    return KIVDUXLogError(collected, "the display polygons cannot be collected",
                          "KIVVORNBSPStockImpl::ComputeMassProperties", KIVDUX_SOURCE, __LINE__);
  KIVVORNStockScopedTimer step(m_PerfoSpy, "ComputeMassProperties", "KIVDUXBSPPolyhedronVolumeOpe");
  // merged is declared earlier and so outlives this operator, which is built on the polyhedron it
  // holds.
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
