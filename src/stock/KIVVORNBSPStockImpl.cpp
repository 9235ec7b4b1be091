/*
 * Keeps a stock of matter as a BSP tree and owns the objects that work on it. The constructor
 * makes the object factory that the later steps use, InitializeStock swaps in a new scenario and
 * has BuildInitialTree make the tree, and MoveTool passes requests on to the BSP code.
 * BuildInitialTree works directly on the members, which is why InitializeStock saves the old ones
 * first and can put them back on failure. The tree begins as a box cell, is normally subdivided in
 * space, and then receives the stock's polyhedron, if there is one, by a boolean union.
 */
#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXCountAllSamePlanesOpe.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXScenario.h"
#include "KIVDUXTrace.h"
#include "KIVGetEnv.h"
#include "KIVHULMDEDBSPCustomSpatialPartition.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVIPolyMesh.h"
#include "KIVPYXOutput.h"
#include "KIVVORNBSPNTrajSweeper.h"
#include "KIVVORNStockInitData.h"
#include "KIVVORNStockScopedTimer.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {
const char* const kInitFunction = "KIVVORNBSPStockImpl::InitializeStock";
// Attribute of a stock described as a box. A stock taken from a scenario solid overwrites the four
// colour channels and keeps the rest.
const KIVDUXBSPExtraAttribute kDefaultStockAttribute{200, 200, 155, 255, 0};

// The counted-planes pre-partition is chosen once for the whole process.
KIVDUXOnceEnvSwitch s_PartitionComputedPlanes("DUX_PARTITION_COMPUTED_PLANES");
}  // namespace

KIVVORNStock* KIVCreateBSPStock() { return new (std::nothrow) KIVVORNBSPStockImpl(); }

KIVVORNBSPStockImpl::KIVVORNBSPStockImpl() {
  if (KIVGetEnv("DUXREVERSESCENARIO")) m_ReverseFlag = true;
  m_ObjectFactory = KIVDUXCreateObjectFactory(false);
  if (KIVGetEnv("DUX_ENABLE_DISPATCHER")) m_DispatcherFlag = true;
  if (KIVGetEnv("DUX_ENABLE_TRUNCATED_CONES")) m_TruncatedConesFlag = true;
  m_GeneratorManager = new KIVDUXBSPSweepGeneratorManager(m_ObjectFactory);
  if (m_TruncatedConesFlag) m_GeneratorManager->SetMaxNbTruncateConesInDecomposition(3);
  KIVUnicodeString value;
  if (KIVGetEnv("VORN_ENABLE_REBUILD_SPATIAL_SUBTREE", value)) {
    int step = 0;
    value.ConvertToNum(step, "%d");
    KIVPYXOutput::GetOut() << " ### Rebuild sub tree enable (step = " << value.ConvertToChar() << ")" << KIVPYXEndl;
    // A step of 0 or below would become a huge unsigned threshold in the booleans.
    if (step > 0)
      m_RebuildStep = step;
    else
      KIVDUXLogPlain("KIVVORNBSPStockImpl::KIVVORNBSPStockImpl", " : rebuild step is not positive, rebuild stays off");
  }
}

KIVVORNBSPStockImpl::~KIVVORNBSPStockImpl() {
  KIVDUXPerfo* spy = m_PerfoSpy;
  KIVVORNStockScopedTimer whole(spy, "KIVVORNBSPStockImpl", "~KIVVORNBSPStockImpl");
  // Each pointer is nulled before its object goes, so nothing reached from a destructor
  // below sees a dying member.
  auto timedStep = [spy](const char* name, auto&& release) {
    KIVVORNStockScopedTimer step(spy, "~KIVVORNBSPStockImpl", name);
    release();
  };
  // The order counts: the sweepers go before the tree, and the tree goes before the object factory
  // it was built with.
  timedStep("~Scenario", [this] { KIVDUXBase::ReleaseObject(std::exchange(m_Scenario, nullptr)); });
  timedStep("~SimpleMoveToolOpe", [this] { delete std::exchange(m_NTrajSweeper, nullptr); });
  timedStep("~SimpleMoveToolOpe", [this] { delete std::exchange(m_NTrajMachineSweeper, nullptr); });
  timedStep("~BSPTree", [this] { KIVDUXBSPTree::ReleaseObject(std::exchange(m_BSPTree, nullptr)); });
  timedStep("~ObjectFactory", [this] { delete std::exchange(m_ObjectFactory, nullptr); });
  delete std::exchange(m_GeneratorManager, nullptr);
  // The callback and the spy are not owned here: their pointers are cleared, not deleted.
  m_VisuCallback = nullptr;
  whole.Stop();
  m_PerfoSpy = nullptr;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::MoveTool(KIVDUXMoveToolSettings* request) {
  KIVVORNStockScopedTimer timer(m_PerfoSpy, "KIVVORNBSPStockImpl", "MoveTool");
  return MoveToolImpl_BSP(request);
}

// Replaces the stock by one built from the data, or keeps the present one if that fails. On
// success the old tree and scenario are released; on failure they are put back. A null data
// pointer or a missing scenario is refused before any member changes.
KIVDUXErrorTypes KIVVORNBSPStockImpl::InitializeStock(const KIVVORNStockInitData* data) {
  KIVDUXScenario* scenario = data ? data->m_Scenario : nullptr;
  if (!scenario) return KIVDUXLogNullPointer("m_Scenario", kInitFunction, KIVDUX_SOURCE, 218);
  // A stock initialised before keeps its scenario and tree until the new ones stand: a
  // refused scenario must not cost the host the stock it had.
  KIVDUXScenario* previousScenario = m_Scenario;
  KIVDUXBSPTree* previousTree = m_BSPTree;
  KIVDUXBSPVisuCallback* previousCallback = m_VisuCallback;
  const int32_t previousLastMoveIndex = m_LastMoveIndex;
  // The new reference is taken before the old one is released further down. If the host passes the
  // scenario already held, its count goes up by one and later down by one, so it is not destroyed
  // in between.
  scenario->AddRef();
  m_Scenario = scenario;
  m_BSPTree = nullptr;
  const KIVDUXErrorTypes err = BuildInitialTree(*data);
  if (err != KIVDUXNoError && previousTree) {
    KIVDUXBSPTree::ReleaseObject(m_BSPTree);
    m_BSPTree = previousTree;
    KIVDUXBase::ReleaseObject(m_Scenario);
    m_Scenario = previousScenario;
    m_VisuCallback = previousCallback;
    m_LastMoveIndex = previousLastMoveIndex;
    // The failed build may already have given the generator manager the new box, so the box of the
    // restored tree is set again.
    m_GeneratorManager->SetGlobalOBB(previousTree->GetOBB());
    return err;
  }
  KIVDUXBSPTree::ReleaseObject(previousTree);
  KIVDUXBase::ReleaseObject(previousScenario);
  if (err != KIVDUXNoError) {
    // Without a stock to fall back on, what was built so far is no stock (a box tree
    // whose cell may still be matter): it goes, and every later request is refused
    // until an initialisation succeeds.
    KIVDUXBSPTree::ReleaseObject(std::exchange(m_BSPTree, nullptr));
    KIVDUXBase::ReleaseObject(std::exchange(m_Scenario, nullptr));
    m_LastMoveIndex = 0;
  }
  return err;
}

// Needs m_Scenario set and m_BSPTree null. Errors are returned as they occur, with the members
// half filled; undoing that is left to InitializeStock. Returning KIVDUXNoError without a
// polyhedron is a valid outcome: a stock without matter.
KIVDUXErrorTypes KIVVORNBSPStockImpl::BuildInitialTree(const KIVVORNStockInitData& initData) {
  const KIVVORNStockInitData* data = &initData;
  if (m_PerfoSpy) m_PerfoSpy->UpdateMaxMemUsed("StockInit", 0);
  m_VisuCallback = data->m_VisuCallback;

  KIVMathBox globalBox;
  if (m_Scenario->GetGlobalBox(globalBox) < 0 || !globalBox.IsSet())
    return KIVDUXLogError(KIVDUXHostFailure, "the scenario gives no global box", kInitFunction, KIVDUX_SOURCE, 224);
  // The margin keeps faces that lie on the border of the scenario's box clear of the planes that
  // bound the tree.
  globalBox.Inflate(0.01);

  KIVVORNStockScopedTimer wholeInit(m_PerfoSpy, "StockInitializer", "WholeInit");
  const KIVMathOBB globalOBB(globalBox);
  m_GeneratorManager->SetGlobalOBB(globalOBB);
  m_BSPTree = new KIVDUXBSPTree(globalOBB, m_ObjectFactory, KIVDUXBSPTreeNode::InSide);
  m_LastMoveIndex = 0;
  // A flat or degenerate global box has no cell to hold the stock.
  if (m_BSPTree->GetBoxTreeStatus() != KIVDUXNoError)
    return KIVDUXLogError(m_BSPTree->GetBoxTreeStatus(), "the global box gives no box tree", kInitFunction,
                          KIVDUX_SOURCE, 236);

  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron;
  KIVDUXBSPExtraAttribute attribute = kDefaultStockAttribute;
  bool convex = false;
  if (data->m_StockIsBox) {
    // A box without matter leaves the polyhedron null, which the code below takes as an empty
    // stock.
    if (data->m_BoxHasMatter) {
      polyhedron.ResetAdopt(new KIVDUXBSPPolyhedron(data->m_StockBox, m_ObjectFactory));
      convex = true;
    }
  } else {
    const KIVDUXScenarioSolid* solid = m_Scenario->GetSolid(data->m_SolidIndex);
    if (!solid) return KIVDUXLogNullPointer("Solid", kInitFunction, KIVDUX_SOURCE, 256);
    attribute.r = solid->m_R;
    attribute.g = solid->m_G;
    attribute.b = solid->m_B;
    attribute.a = solid->m_A;
    KIVIPolyMesh* mesh = solid->m_Mesh;
    if (!mesh) return KIVDUXLogNullPointer("StockAsMesh", kInitFunction, KIVDUX_SOURCE, 260);
    // For an aligned box the mesh's own bounding box is the same solid, so the conversion from
    // triangles can be skipped and the result is known to be convex.
    if (KIVDUXMeshUtilities::IsMeshAnAlignedBox(mesh)) {
      KIVDUXLogInfo("InputMesh is an aligned box");
      KIVMathBox box;
      if (mesh->GetMeshBox(box) < 0)
        return KIVDUXLogError(KIVDUXHostFailure, "HResult!=SUCCEEDED", kInitFunction, KIVDUX_SOURCE, 266);
      polyhedron.ResetAdopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), m_ObjectFactory));
      convex = true;
    } else {
      KIVVORNStockScopedTimer conversion(m_PerfoSpy, "StockInitializer", "Mesh2Polyhedron");
      std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh, m_ObjectFactory));
      KIVDUXErrorTypes err = KIVDUXFailure;
      KIVDUXBSPPolyhedron* converted = nullptr;
      if (converter) err = converter->Run(converted);
      // Adopted before the code is checked, so a polyhedron handed back along with an error is
      // still released.
      polyhedron.ResetAdopt(converted);
      if (err != KIVDUXNoError || !polyhedron) {
        KIVDUXLogError(err, "error in KIVDUXMeshToBSPConverter !!!", kInitFunction, KIVDUX_SOURCE, 278);
        // Success without a polyhedron is turned into KIVDUXFailure; otherwise the caller would
        // take the missing stock for an empty one.
        return err != KIVDUXNoError ? err : KIVDUXFailure;
      }
    }
  }

  if (m_DispatcherFlag && !polyhedron) {
    KIVDUXLogInfo("No Precuting of Tree");
    KIVDUXBSPTreeNode* cell = m_BSPTree->FindBoxCell(false);
    // The tree was created with InSide, so with nothing to unite the cell has to be set to
    // OutSide.
    if (cell) cell->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
  } else {
    KIVDUXBSPTreeNode* cell = m_BSPTree->FindBoxCell(true);
    KIVDUXErrorTypes err = KIVDUXNoError;
    if (s_PartitionComputedPlanes.IsSet()) {
      KIVDUXCountAllSamePlanesOpe counter(m_Scenario, m_ObjectFactory);
      const KIVDUXErrorTypes countCode = counter.Run();
      const std::vector<std::pair<KIVDUXBSPPlane*, int>> counted = counter.GetResult();
      // A count that failed part-way would partition the stock by the planes met so far.
      if (countCode == KIVDUXNoError)
        err = KIVHULMDEDBSPCustomSpatialPartition(cell, m_ObjectFactory, counted, globalBox).Subdivide(0.1);
      // The counted planes are ours; the new nodes hold their own references.
      for (const auto& entry : counted) KIVDUXBSPRefCounted::ReleaseObject(entry.first);
      // The check comes after the release loop so that the planes counted before a failure are not
      // leaked.
      if (countCode != KIVDUXNoError) {
        KIVDUXLogPlain(kInitFunction, " : error in KIVDUXCountAllSamePlanesOpe::Run !!!");
        return countCode;
      }
      if (err != KIVDUXNoError) {
        KIVDUXLogPlain(kInitFunction, " : error in Custom PartitionOper.Subdivide !!!");
        return err;
      }
    } else {
      err = KIVHULMDEDBSPSpatialPartition(cell, m_ObjectFactory, globalBox).Subdivide(0.1);
      if (err != KIVDUXNoError) {
        KIVDUXLogPlain(kInitFunction, " : error in PartitionOper.Subdivide !!!");
        return err;
      }
    }
    // Only a subdivided tree gets this flag; the dispatcher's shortcut above leaves it alone.
    m_BSPTree->SetTreeContainSpatialNodes(true);
  }
  if (!polyhedron) return KIVDUXNoError;

  KIVVORNStockScopedTimer unionTimer(m_PerfoSpy, "StockInitializer", "BoolUnion");
  // Set before the union so that the faces it takes from the polyhedron carry the stock's colour.
  for (int k = 0; k < polyhedron->GetNbPolygons(); ++k) polyhedron->GetPolygon(k)->SetAttribute(attribute);
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetPerfoSpy(m_PerfoSpy);
  boolean.SetObjectFactory(m_ObjectFactory);
  if (m_VisuCallback) boolean.SetVisuCallback(m_VisuCallback);
  boolean.SetUpdateVisu(true);
  boolean.DisableOBBInclusionTest();
  boolean.SetFirstOperand(m_BSPTree, nullptr, nullptr);
  // convex is true only for the two box cases, where it is certain; a converted mesh passes false
  // even if its shape happens to be convex.
  KIVDUXErrorTypes err = boolean.SetSecondOperand(polyhedron.Get(), nullptr, convex, nullptr);
  if (err == KIVDUXNoError) err = boolean.RunUnion(true, nullptr);
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "error in m_Tree->ConvertBrepToBSP !!!", kInitFunction, KIVDUX_SOURCE, 403);
  return KIVDUXNoError;
}
