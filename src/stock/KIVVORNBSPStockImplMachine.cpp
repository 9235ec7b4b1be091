/*
 * Works out where the nozzle meets the stock along its machine path, and runs the boolean that
 * ends a dispatcher request. MoveToolImpl_BSP drives both: RunNozzleWork comes after a batch's
 * tool sweeps are in the tree, and RunDispatcherClosingStep comes once after the trajectory loop.
 * The nozzle path goes from a box round the trajectory, to the tree leaves it reaches, to the real
 * sweeps, to the display callback and the deposition listener. Both share m_BSPTree,
 * m_ObjectFactory and m_VisuCallback with the loop, and a failure code returned here makes the
 * loop put the tree back.
 */
#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPExporter.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXDepositionListener.h"
#include "KIVDUXDepositionRecord.h"
#include "KIVDUXMathUtilities.h"
#include "KIVDUXMoveToolSettings.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXSweepElementaryStructure.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXTool.h"
#include "KIVDUXTrace.h"
#include "KIVDUXTrajectoryUtilities.h"
#include "KIVGetEnv.h"
#include "KIVMath3x3Matrix.h"
#include "KIVPYXOutput.h"
#include "KIVVORBSPSweepSpatialDispatcher.h"
#include "KIVVORNBSPNTrajSweeper.h"
#include "KIVVORNStockScopedTimer.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {
const char* const kLoopFunction = "KIVVORNBSPStockImpl::MoveToolImpl_BSP";

// The six faces of box added to gathered.
void AddBoxFaces(KIVDUXBSPPolyhedron& gathered, const KIVMathOBB& box) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> faces = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(box, nullptr));
  for (int k = 0; k < faces->GetNbPolygons(); ++k) gathered.AddAPolygon(faces->GetPolygon(k), faces->GetPolygonOrientation(k));
}

// A copy of polygon on the same planes and points, for the display of what the nozzle meets.
KIVDUXBSPPolygon* CopyForDisplay(const KIVDUXBSPPolygon& source, const KIVDUXBSPExtraAttribute& attribute) {
  // The caller receives the one reference made here and must adopt it, as RunNozzleWork does.
  KIVDUXBSPPolygon* copy = new KIVDUXBSPPolygon(source.GetSupportingPlane());
  copy->AddBoundaries(source);
  const std::vector<KIVDUXBSPPoint*> points = source.GetPoints();
  // Points are matched by index up to the shorter of the two lists, and a null source point leaves
  // the copy's own entry as it is.
  for (int i = 0; i < static_cast<int>(points.size()) && i < copy->GetNbPoints(); ++i)
    if (points[static_cast<size_t>(i)]) copy->SetPoint(i, points[static_cast<size_t>(i)]);
  copy->SetAttribute(attribute);
  return copy;
}
}  // namespace

// The list opens with the box's own corners, unplaced, then gains one placed set per path point.
// With 8 corners and 3 points it holds 8 * (3 + 1) = 32 entries, and with no points just the first
// 8.
std::vector<KIVMathPoint> KIVVORNBSPStockImpl::BuildOBBFromPointAndAxis(const std::vector<KIVMathPoint>& points,
                                                                       const std::vector<KIVMathVector>& axes,
                                                                       const KIVMathOBB& nozzleBox) {
  const std::vector<KIVMathPoint> corners = nozzleBox.GetCorners();
  std::vector<KIVMathPoint> result(corners.begin(), corners.end());
  // Points and axes are read in pairs, so extra entries in the longer list are ignored.
  const size_t count = std::min(points.size(), axes.size());
  result.reserve(corners.size() * (count + 1));
  for (size_t k = 0; k < count; ++k) {
    KIVMath3x3Matrix frame;
    KIVDUXMathUtilities::CompleteOrthogonalBasis(axes[k], frame);
    for (const KIVMathPoint& c : corners) {
      // A corner is an offset from the path point: turned by the frame first, moved second. With
      // an identity frame, corner (1, 0, 5) at point (10, 0, 0) lands on (11, 0, 5).
      const KIVMathVector placed = frame * KIVMathVector(c.x, c.y, c.z);
      result.push_back(KIVMathPoint(points[k].x + placed.x, points[k].y + placed.y, points[k].z + placed.z));
    }
  }
  return result;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::ComputeMachineSweepOBB(const KIVDUXTool* nozzle,
                                                             const KIVVORNTrajectory* trajectory, KIVMathOBB& box) {
  // A missing nozzle counts as success and leaves box untouched, so a caller that needs the box
  // must check the nozzle itself; the move loop does so before RunNozzleWork.
  if (!nozzle) return KIVDUXNoError;
  KIVMathBox nozzleBox;
  nozzle->GetNozzleBox(nozzleBox);
  std::vector<KIVMathPoint> points;
  std::vector<KIVMathVector> axes;
  KIVDUXTrajectoryUtilities::GetPointAndAxisFromTraj(trajectory, points, axes);
  const std::vector<KIVMathPoint> corners = BuildOBBFromPointAndAxis(points, axes, KIVMathOBB(nozzleBox));
  box.DefineElements(corners.data(), corners.size());
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::RunNozzleWork(KIVDUXMoveToolSettings* request, const KIVDUXTool* nozzle,
                                                    const KIVVORNTrajectory* machineTrajectory, int from, int to) {
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  KIVMathOBB box;
  // No range is passed, so the box is built from the whole machine trajectory and not from the
  // batch's from..to. It serves as a coarse filter; the sweeps further down are limited to the
  // batch.
  ComputeMachineSweepOBB(nozzle, machineTrajectory, box);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> boxPolyhedron =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(box, nullptr));

  KIVVORBSPSweepSpatialDispatcher dispatcher(m_BSPTree);
  oneapi::tbb::concurrent_vector<KIVDUXBSPPieceOfOperand> pieces;
  pieces.push_back(KIVDUXBSPPieceOfOperand(boxPolyhedron.Get(), KIVDUXBSPConvex, box, nullptr));
  const KIVDUXErrorTypes filtered = dispatcher.DispatchOBB(pieces, KIVDUXBSPSpatialFiltering, 0.0);
  if (filtered != KIVDUXNoError)
    return KIVDUXLogError(filtered, "KIVVORBSPSweepSpatialDispatcher::DispatchOBB", kLoopFunction, KIVDUX_SOURCE, 1460);
  const auto& leaves = dispatcher.GetImpactedSpatialLeaves();
  out << "@@@@@@@@nombre de feuilles spatiales impact\xE9"
         "es par le filtrage du dispatcher= "
      << static_cast<uint64_t>(leaves.size()) << KIVPYXEndl;
  // When no leaf is reached the machine sweeper is not run, and neither the callback nor the
  // listener hears of this batch.
  if (leaves.empty()) return KIVDUXNoError;

  // This polyhedron feeds the first dump file only. The intersection below takes the whole tree as
  // its operand, so a leaf without a region costs a trace line and nothing else.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> gathered = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (KIVDUXBSPTreeNode* leaf : leaves) {
    KIVDUXBSPPolyhedron* region = leaf ? leaf->GetBoundaryPolyhedron() : nullptr;
    if (!region)
      out << "@@@@@@@@Il n'y a pas de BoundaryPolyhedron" << KIVPYXEndl;
    else
      AddBoxFaces(*gathered, region->GetOBB());
  }

  // The dumps go only where the host named a folder and a separator. The separator's
  // value is not spliced into the path (it could climb out of the folder): the names are
  // joined under the folder and hold nothing but the stock's own counter.
  const char* folder = KIVGetEnv("QIX_WEP_OUT");
  const char* slash = KIVGetEnv("QIX_WEP_SLASH");
  if (folder && slash) {
    const std::filesystem::path base(folder);
    const std::string number = std::to_string(static_cast<int32_t>(m_DumpCounter));
    KIVDUXBSPExporter(gathered.Get()).WriteMesh((base / ("resultatFiltrageDispatcher_" + number + ".obj")).string());
    KIVDUXBSPExporter(boxPolyhedron.Get()).WriteMesh((base / ("OBBsweepbuse_" + number + ".obj")).string());
    // The counter moves on after both files are written, so a pair shares its number: at 7 the
    // names end in _7.obj, and the next pair ends in _8.obj.
    ++m_DumpCounter;
  }

  KIVVORNBSPNTrajSweeper* machineSweeper = m_NTrajMachineSweeper;
  // The machine sweep always runs as a task of its own; the loop waits for it at once, so
  // the two sweepers never use the shared generator manager together.
  std::vector<KIVDUXSweepElementaryStructure> nozzleSweeps;
  // SweepBatch clears and fills nozzleSweeps through the captured reference, so Get must return
  // before that vector leaves scope. A null sweeper comes back as KIVDUXFailure and is caught by
  // the check after it.
  KIVDUXTaskFuture<KIVDUXErrorTypes> task(
      [machineSweeper, from, to, &nozzleSweeps] { return SweepBatch(machineSweeper, from, to, nozzleSweeps); }, false);
  const KIVDUXErrorTypes swept = task.Get();
  if (swept != KIVDUXNoError)
    return KIVDUXLogError(swept, "the nozzle cannot be swept along its machine path", kLoopFunction, KIVDUX_SOURCE, 1480);

  // Every piece of the nozzle's sweep meets the stock on its own: the batch holds one
  // sweep per move, and each is reported.
  std::vector<std::pair<KIVDUXScopedRef<KIVDUXBSPPolygon>, KIVDUXOrientation>> result;
  for (const KIVDUXSweepElementaryStructure& sweep : nozzleSweeps) {
    KIVDUXBSPBooleanOperator boolean;
    boolean.SetObjectFactory(m_ObjectFactory);
    boolean.SetFirstOperand(m_BSPTree, nullptr, nullptr);
    KIVDUXErrorTypes err =
        boolean.SetSecondOperand(sweep.GetPolyhedron(), sweep.GetBSPTree(), sweep.IsSweepConvex(), nullptr);
    // The tree must stay as it is here: when the dispatcher flag is off, the loop's snapshot
    // covers the cells reached by the tool's sweeps, not those reached by the nozzle's.
    if (err == KIVDUXNoError) err = boolean.RunIntersectionNoModification(true, nullptr);
    if (err != KIVDUXNoError)
      return KIVDUXLogError(err, "KIVDUXBSPBooleanOperator:RunIntersectionNoModification", kLoopFunction,
                            KIVDUX_SOURCE, 1494);
    // The operator dies at the end of each pass while its polygons are used after the loop, so
    // each one kept takes a reference of its own.
    for (const auto& entry : boolean.GetResultIntersection())
      if (entry.first)
        result.emplace_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(entry.first),
                            static_cast<KIVDUXOrientation>(entry.second));
  }
  if (result.empty()) return KIVDUXNoError;

  // The loop raises m_LastMoveIndex only after this method returns, so this is still the index
  // from before the batch.
  const int32_t last = m_LastMoveIndex;
  // The complement turns a move index of zero or more into a negative number, which cannot be
  // mistaken for a plain index. With last 10, from 2 and to 5, the index is 13 and the field holds
  // -14.
  const KIVDUXBSPExtraAttribute shown{255, 50, 50, 255, ~(last + to - from)};
  for (const auto& entry : result) {
    // Copies carry the display colour so that the result polygons, which go to the listener below,
    // keep their own attributes. Each copy loses this reference at the end of its pass.
    KIVDUXScopedRef<KIVDUXBSPPolygon> copy = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(CopyForDisplay(*entry.first, shown));
    if (m_VisuCallback) m_VisuCallback->OnPolygonToShow(copy.Get());
  }
  if (request->m_DepositionListener) {
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> deposited =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
    // All sweeps of the batch go into one polyhedron, with the original polygons and their
    // orientations, so the listener is notified once per batch.
    for (const auto& entry : result) deposited->AddAPolygon(entry.first.Get(), entry.second);
    KIVDUXDepositionRecord record;
    record.m_MoveIndex = last;
    // The record holds a plain pointer to a polyhedron that this block releases, and the record
    // itself is on the stack. A listener that keeps the polyhedron needs its own reference.
    record.m_Polyhedron = deposited.Get();
    record.m_Reserved1 = 1;
    record.m_Reserved2 = 1;
    record.m_ReservedFlag = false;
    request->m_DepositionListener->NotifyDeposition(&record);
  }
  return KIVDUXNoError;
}


// Called only with the dispatcher flag set, also after a user interruption. batchMode is the
// manufacturing mode of the last trajectory the loop took up, or 0 if it took up none. The caller
// keeps the whole tree beforehand, so an error returned here undoes the request.
KIVDUXErrorTypes KIVVORNBSPStockImpl::RunDispatcherClosingStep(int batchMode) {
  // This timer is stopped by hand, so each return added below must stop it too.
  if (m_PerfoSpy) m_PerfoSpy->StartTimer("KIVVORNBSPUpdateStockFromSingleSweepOpe", "BooleanFull", 0);
  // This loop applies every sweep at its batch: nothing is left to dispatch here.
  const uint64_t nbPieces = 0, nbBottomPlanes = 0;
  KIVDUXLogInfo("Nb Sweep to Dispatch : " + std::to_string(nbPieces));
  KIVDUXLogInfo("Nb Bottom Bounding Planes to Dispatch : " + std::to_string(nbBottomPlanes));
  oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements;
  KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
  // The single work item is the root node with no spatial node, so the boolean starts from the top
  // of the tree.
  element.m_Node = m_BSPTree->GetRootNode();
  element.m_SpatialNode = nullptr;
  element.m_Level = 0;
  elements.push_back(std::move(element));
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  // The size has to be read before elements is moved into the operator below.
  out << kLoopFunction << " : solving " << static_cast<uint64_t>(elements.size()) << " boolean operations all at once\n";
  const auto started = std::chrono::steady_clock::now();
  {
    // The braces destroy the operator before the clock is read, so the elapsed time includes its
    // teardown but not the display refresh.
    KIVDUXBSPBooleanOperator boolean;
    if (m_PerfoSpy) boolean.SetPerfoSpy(m_PerfoSpy);
    boolean.SetObjectFactory(m_ObjectFactory);
    boolean.SetVisuCallback(m_VisuCallback);
    boolean.SetFirstOperand(m_BSPTree, nullptr, nullptr);
    KIVDUXErrorTypes err = boolean.SetSecondOperand(std::move(elements), true);
    if (KIVGetEnv("DUX_BREP_BOOLEAN")) boolean.SetProtoPolyhedronBoolean();
    boolean.DisableOBBInclusionTest();
    // Zero leaves the operator's own number of rebuild steps in force.
    if (m_RebuildStep != 0) boolean.SetRebuildNbSteps(static_cast<size_t>(m_RebuildStep));
    // Mode 0 subtracts and any other mode unites. An error from SetSecondOperand skips the run and
    // is handled by the same check.
    if (err == KIVDUXNoError) err = batchMode == 0 ? boolean.RunSubstract(true, nullptr) : boolean.RunUnion(true, nullptr);
    if (err != KIVDUXNoError) {
      if (m_PerfoSpy) m_PerfoSpy->StopTimer("KIVVORNBSPUpdateStockFromSingleSweepOpe", "BooleanFull");
      return KIVDUXLogError(err, "KIVDUXBSPBooleanOperator:RunUnion", kLoopFunction, KIVDUX_SOURCE, 1682);
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  out << kLoopFunction << " : elapsed time for bool\xE9"
                          "en operation = "
      << static_cast<float>(elapsed.count() / 1e9) << " s\n";
  // Setting this switch skips the compaction as well as the display refresh.
  if (!KIVGetEnv("DUX_BSP_NOVISU_AFTER_DISPATCHER")) {
    KIVDUXLogInfo("Start KIVDUXBSPVisuOperator Operator...");
    // The whole display is made again: the host is told what goes and what comes.
    m_BSPTree->SetVisuStale(true);
    KIVDUXErrorTypes err = KIVDUXNoError;
    {
      KIVVORNStockScopedTimer timer(m_PerfoSpy, "KIVDUXBSPVisuOperator", "Run");
      err = KIVDUXBSPBooleanOperator::RefreshStaleVisu(*m_BSPTree, m_ObjectFactory, m_VisuCallback);
    }
    if (err != KIVDUXNoError) {
      if (m_PerfoSpy) m_PerfoSpy->StopTimer("KIVVORNBSPUpdateStockFromSingleSweepOpe", "BooleanFull");
      return KIVDUXLogError(err, "KIVDUXBSPVisuOperator:Run", kLoopFunction, KIVDUX_SOURCE, 1698);
    }
    // With the dispatcher flag on, the loop resets its compaction counter without compacting, so
    // the factory is compacted here instead.
    CompactObjectFactory();
  }
  if (m_PerfoSpy) {
    m_PerfoSpy->StopTimer("KIVVORNBSPUpdateStockFromSingleSweepOpe", "BooleanFull");
    m_PerfoSpy->UpdateMaxMemUsed("Boolean", 0);
  }
  return KIVDUXNoError;
}
