/*
 * Applies a list of sweeps to a stock tree one after another: manufacturing mode 0 subtracts each
 * sweep, any other mode unites it. Run wraps each sweep in a one-element list aimed at the stock's
 * root node, and UpdateStockWithOneSweepPart runs the boolean with m_Stock as first operand. In
 * union mode a sweep whose polyhedron reaches out of the stock's box is cut down by ClipToBox
 * first. The first error ends the loop, and the sweeps before it stay applied.
 */
#include "KIVVORNBSPUpdateStockFromUnionOfSweepOpe.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPPlaneSelectorForRemoval.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXSweepElementaryStructure.h"
#include "KIVDUXTrace.h"

#include <utility>

namespace {
const char* const kTimerGroup = "KIVVORNBSPUpdateStockFromSingleSweepOpe";

// The part of a deposition sweep inside box, as the display polygons of their intersection
// (null when they do not meet). A union grows every leaf the sweep reaches, the void around
// the stock's box included: what the tool deposits above the box would stay there.
KIVDUXErrorTypes ClipToBox(const KIVMathOBB& box, KIVDUXBSPObjectFactory* factory,
                           const KIVDUXSweepElementaryStructure& sweep, KIVDUXScopedRef<KIVDUXBSPPolyhedron>& clipped) {
  const char* const name = "KIVVORNBSPUpdateStockFromUnionOfSweepOpe::ClipToBox";
  // The tree starts with its inside marked InSide, so it stands for the full solid box, and the
  // intersection leaves in it just the part shared with the sweep.
  KIVDUXScopedRef<KIVDUXBSPTree> inside =
      KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(box, factory, KIVDUXBSPTreeNode::InSide));
  if (inside->GetBoxTreeStatus() != KIVDUXNoError)
    return KIVDUXLogError(inside->GetBoxTreeStatus(), "the stock's box gives no box tree", name, KIVDUX_SOURCE, 40);
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(factory);
  boolean.DisableOBBInclusionTest();
  boolean.SetFirstOperand(inside.Get(), nullptr, nullptr);
  // Each step from here on runs only if the one before succeeded, so err keeps the first failure
  // and one check after the chain covers them all.
  KIVDUXErrorTypes err =
      boolean.SetSecondOperand(sweep.GetPolyhedron(), sweep.GetBSPTree(), sweep.IsSweepConvex(), nullptr);
  if (err == KIVDUXNoError) err = boolean.RunIntersection(true, nullptr);
  // The display is made once, after the intersection, from the tree it left.
  inside->SetVisuStale(true);
  if (err == KIVDUXNoError) err = KIVDUXBSPBooleanOperator::RefreshStaleVisu(*inside, factory);
  std::vector<KIVDUXBSPPolyhedron*> display;
  if (err == KIVDUXNoError) err = inside->CollectVisuPolygon(display, nullptr);
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "the sweep cannot be clipped to the stock's box", name, KIVDUX_SOURCE, 52);
  clipped.Reset();
  // A null part or one without polygons counts as nothing, and so does an empty list, since the
  // flag starts true. clipped then stays null, which Run takes as a sweep to skip.
  bool empty = true;
  for (const KIVDUXBSPPolyhedron* part : display) empty = empty && (!part || part->GetNbPolygons() == 0);
  if (empty) return KIVDUXNoError;
  clipped.ResetAdopt(new KIVDUXBSPPolyhedron(display));
  // The faces made on the box carry the sweep's colour and move like the others.
  const KIVDUXBSPPolyhedron* source = sweep.GetPolyhedron();
  if (source && source->GetNbPolygons() > 0) {
    // The first polygon's attribute stands for the whole sweep and overwrites that of every
    // clipped polygon, so a sweep with mixed attributes comes out uniform.
    const KIVDUXBSPExtraAttribute attribute = source->GetPolygon(0)->GetAttribute();
    for (int k = 0; k < clipped->GetNbPolygons(); ++k) clipped->GetPolygon(k)->SetAttribute(attribute);
  }
  return KIVDUXNoError;
}
}  // namespace

KIVVORNBSPUpdateStockFromUnionOfSweepOpe::KIVVORNBSPUpdateStockFromUnionOfSweepOpe(KIVDUXBSPTree* stock)
    : m_Stock(stock) {
  // Paired with the ReleaseObject in the destructor. A null stock is accepted here and turned into
  // KIVDUXFailure by Run.
  if (m_Stock) m_Stock->AddRef();
}

KIVVORNBSPUpdateStockFromUnionOfSweepOpe::~KIVVORNBSPUpdateStockFromUnionOfSweepOpe() {
  KIVDUXPerfo* spy = m_PerfoSpy;
  if (spy) spy->StartTimer(kTimerGroup, "~", 0);
  KIVDUXBSPTree* stock = m_Stock;
  // The member is cleared before the release, so nothing that runs during it can reach the stock
  // through this object.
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
    KIVDUXBSPPolyhedron* polyhedron = sweep.GetPolyhedron();
    // Only a union is clipped: with a stock box 100 high and a deposit reaching 110, the top 10 is
    // cut off first. Subtractions, sweeps without a polyhedron and sweeps that fit the box go in
    // unchanged.
    if (manufacturingMode != 0 && polyhedron && !m_Stock->GetOBB().IsContaining(polyhedron->GetOBB())) {
      KIVDUXScopedRef<KIVDUXBSPPolyhedron> clipped;
      const KIVDUXErrorTypes err = ClipToBox(m_Stock->GetOBB(), m_ObjectFactory, sweep, clipped);
      if (err != KIVDUXNoError) return err;
      // Wholly outside the box: nothing to deposit.
      if (!clipped) continue;
      // The sweep's own tree and convexity flag describe the uncut shape, so the clipped piece
      // goes in without a tree, as not convex, and with its own box.
      element.m_Pieces.push_back(
          KIVDUXBSPPieceOfOperand(clipped.Get(), KIVDUXBSPConvexityFromFlag(false), clipped->GetOBB(), nullptr));
    } else {
      element.m_Pieces.push_back(KIVDUXBSPPieceOfOperand(polyhedron, KIVDUXBSPConvexityFromFlag(sweep.IsSweepConvex()),
                                                         sweep.GetSweepOBB(), sweep.GetBSPTree()));
    }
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
    // The inner block ends the operator's life before the BooleanFull timer stops, so its
    // destruction is part of the measured time.
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(m_ObjectFactory);
    boolean.SetPerfoSpy(m_PerfoSpy);
    if (m_VisuCallback) boolean.SetVisuCallback(m_VisuCallback);
    // A union must not grow the stock's box: the stock never leaves the global box.
    boolean.DisableOBBInclusionTest();
    boolean.SetFirstOperand(m_Stock, nullptr, nullptr);
    err = boolean.SetSecondOperand(std::move(elements), false);
    if (err == KIVDUXNoError) {
      // Zero means no override: the operator keeps its own number of steps.
      if (m_RebuildStep != 0) boolean.SetRebuildNbSteps(m_RebuildStep);
      if (manufacturingMode != 0) {
        if (m_PerfoSpy) m_PerfoSpy->StartTimer(kTimerGroup, "RunUnion", 0);
        err = boolean.RunUnion(true, nullptr);
        if (m_PerfoSpy) m_PerfoSpy->StopTimer(kTimerGroup, "RunUnion");
      } else {
        // The selector gets the address of the caller's list, which must therefore outlive
        // RunSubstract. Run passes an empty one.
        KIVDUXBSPPlaneSelectorForRemoval selector(&priorityPlanes);
        if (m_PerfoSpy) m_PerfoSpy->StartTimer(kTimerGroup, "RunSubstract", 0);
        err = boolean.RunSubstract(true, &selector);
        if (m_PerfoSpy) m_PerfoSpy->StopTimer(kTimerGroup, "RunSubstract");
      }
    }
  }
  // Reached on failure too, so the timer started above is stopped whatever err holds.
  if (m_PerfoSpy) {
    m_PerfoSpy->UpdateMaxMemUsed("BooleanFull", 1);
    m_PerfoSpy->StopTimer("UpdateStock", "BooleanFull");
    m_PerfoSpy->UpdateMaxMemUsed("Boolean", 0);
  }
  return err;
}
