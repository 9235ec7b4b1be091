#include "KIVVORNBSPUpdateStockFromUnionOfSweepOpe.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPPlaneSelectorForRemoval.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXSweepElementaryStructure.h"
#include "KIVDUXTrace.h"

#include <utility>

namespace {
const char* const kTimerGroup = "KIVVORNBSPUpdateStockFromSingleSweepOpe";
}

KIVVORNBSPUpdateStockFromUnionOfSweepOpe::KIVVORNBSPUpdateStockFromUnionOfSweepOpe(KIVDUXBSPTree* stock)
    : m_Stock(stock) {
  if (m_Stock) m_Stock->AddRef();
}

KIVVORNBSPUpdateStockFromUnionOfSweepOpe::~KIVVORNBSPUpdateStockFromUnionOfSweepOpe() {
  KIVDUXPerfo* spy = m_PerfoSpy;
  if (spy) spy->StartTimer(kTimerGroup, "~", 0);
  KIVDUXBSPTree* stock = m_Stock;
  m_Stock = nullptr;
  KIVDUXBSPTree::ReleaseObject(stock);
  if (spy) spy->StopTimer(kTimerGroup, "~");
  m_ObjectFactory = nullptr;
  m_PerfoSpy = nullptr;
  m_VisuCallback = nullptr;
}

KIVDUXErrorTypes KIVVORNBSPUpdateStockFromUnionOfSweepOpe::Run(
    int manufacturingMode, const std::vector<KIVDUXSweepElementaryStructure>& sweeps) {
  if (!m_Stock) return KIVDUXFailure;
  if (sweeps.empty()) return KIVDUXNoError;
  const std::vector<KIVDUXBSPPlane*> noPriorityPlanes;
  for (const KIVDUXSweepElementaryStructure& sweep : sweeps) {
    KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
    element.m_Pieces.push_back(KIVDUXBSPPieceOfOperand(sweep.GetPolyhedron(),
                                                       KIVDUXBSPConvexityFromFlag(sweep.IsSweepConvex()),
                                                       sweep.GetSweepOBB(), sweep.GetBSPTree()));
    element.m_Node = m_Stock->GetRootNode();
    element.m_SpatialNode = nullptr;
    element.m_Level = 0;
    oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements;
    elements.push_back(std::move(element));
    const KIVDUXErrorTypes err = UpdateStockWithOneSweepPart(manufacturingMode, std::move(elements), noPriorityPlanes);
    if (err != KIVDUXNoError) return err;
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPUpdateStockFromUnionOfSweepOpe::UpdateStockWithOneSweepPart(
    int manufacturingMode, oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem>&& elements,
    const std::vector<KIVDUXBSPPlane*>& priorityPlanes) {
  if (!m_Stock)
    return KIVDUXLogNullPointer("m_Stock", "KIVVORNBSPUpdateStockFromUnionOfSweepOpe::UpdateStockWithOneSweepPart",
                                KIVDUX_SOURCE, 106);
  if (m_PerfoSpy) m_PerfoSpy->StartTimer("UpdateStock", "BooleanFull", 1);
  KIVDUXErrorTypes err = KIVDUXNoError;
  {
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(m_ObjectFactory);
    boolean.SetPerfoSpy(m_PerfoSpy);
    if (m_VisuCallback) boolean.SetVisuCallback(m_VisuCallback);
    // A union must not grow the stock's box: the stock never leaves the global box.
    boolean.DisableOBBInclusionTest();
    boolean.SetFirstOperand(m_Stock, nullptr, nullptr);
    err = boolean.SetSecondOperand(std::move(elements), false);
    if (err == KIVDUXNoError) {
      if (m_RebuildStep != 0) boolean.SetRebuildNbSteps(m_RebuildStep);
      if (manufacturingMode != 0) {
        if (m_PerfoSpy) m_PerfoSpy->StartTimer(kTimerGroup, "RunUnion", 0);
        err = boolean.RunUnion(true, nullptr);
        if (m_PerfoSpy) m_PerfoSpy->StopTimer(kTimerGroup, "RunUnion");
      } else {
        KIVDUXBSPPlaneSelectorForRemoval selector(&priorityPlanes);
        if (m_PerfoSpy) m_PerfoSpy->StartTimer(kTimerGroup, "RunSubstract", 0);
        err = boolean.RunSubstract(true, &selector);
        if (m_PerfoSpy) m_PerfoSpy->StopTimer(kTimerGroup, "RunSubstract");
      }
    }
  }
  if (m_PerfoSpy) {
    m_PerfoSpy->UpdateMaxMemUsed("BooleanFull", 1);
    m_PerfoSpy->StopTimer("UpdateStock", "BooleanFull");
    m_PerfoSpy->UpdateMaxMemUsed("Boolean", 0);
  }
  return err;
}
