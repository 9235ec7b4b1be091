#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXMoveToolSettings.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXScenario.h"
#include "KIVDUXSweepElementaryStructure.h"
#include "KIVDUXTool.h"
#include "KIVDUXTrace.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVGetEnv.h"
#include "KIVPYXOutput.h"
#include "KIVVORNBSPNTrajSweeper.h"
#include "KIVVORNBSPUpdateStockFromUnionOfSweepOpe.h"
#include "KIVVORNStockScopedTimer.h"
#include "KIVVORNTrajectory.h"

#include <string>
#include <vector>

namespace {
const char* const kLoopFunction = "KIVVORNBSPStockImpl::MoveToolImpl_BSP";
const char* const kHostMoveTool = "KIVDUXTavrinOCLMultiDexels1GridImpl::MoveTool";
constexpr double kPonctualTolerance = 1e-9;
constexpr uint32_t kCompactionPeriod = 1000;

KIVDUXOnceEnvSwitch s_DisableMoveTool("DUX_DISABLE_MOVE_TOOL");
KIVDUXOnceEnvSwitch s_TraceMoveToolIndex("DUX_TRACE_MOVE_TOOL_INDEX");
KIVDUXOnceEnvSwitch s_Force5X("KIVDUXForce5X");

// The trajectories of one request with the references the scenario gave the caller. A
// played (or replaced) entry is released and nulled, so every return, early or not,
// releases exactly the entries still held.
class HeldTrajectories {
public:
  explicit HeldTrajectories(const KIVRawCollPV& list) {
    for (int i = 1; i <= list.Size(); ++i) m_Items.push_back(static_cast<KIVVORNTrajectory*>(list[i]));
  }
  ~HeldTrajectories() { ReleaseFrom(1); }
  HeldTrajectories(const HeldTrajectories&) = delete;
  HeldTrajectories& operator=(const HeldTrajectories&) = delete;

  int Size() const { return static_cast<int>(m_Items.size()); }
  // 1-based, as the scenario's lists; null past the end.
  KIVVORNTrajectory* Get(int i) const { return i >= 1 && i <= Size() ? m_Items[static_cast<size_t>(i - 1)] : nullptr; }
  // The list takes over the caller's reference to replacement and releases the entry's.
  void Replace(int i, KIVVORNTrajectory* replacement) {
    KIVVORNTrajectory*& slot = m_Items[static_cast<size_t>(i - 1)];
    KIVDUXBase::ReleaseObject(slot);
    slot = replacement;
  }
  void ReleaseFrom(int first) {
    for (int i = first; i <= Size(); ++i) Replace(i, nullptr);
  }

private:
  std::vector<KIVVORNTrajectory*> m_Items;
};

bool ReadPoint(const KIVVORNTrajectory* trajectory, int index, KIVMathPoint& point) {
  const HRESULT hr = trajectory->GetManufacturingMode() == 0 ? trajectory->GetPoint(index, point, nullptr)
                                                             : trajectory->GetPointAt(index, point, nullptr);
  return hr >= 0;
}

double SquareDistance(const KIVMathPoint& a, const KIVMathPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
}  // namespace

bool KIVVORNBSPStockImpl::SkipPonctualMoves(const KIVVORNTrajectory* trajectory, int start, int count, int& from,
                                            int& to) {
  if (!trajectory || start >= count) return false;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  from = start;
  KIVMathPoint first, next;
  ReadPoint(trajectory, start, first);
  while (from + 1 < count && ReadPoint(trajectory, from + 1, next) && SquareDistance(first, next) <= kPonctualTolerance) {
    ++from;
    out << "Ponctual Move" << KIVPYXEndl;
  }
  KIVMathPoint p;
  ReadPoint(trajectory, from, p);
  to = from + 1;
  bool lineFixed = false;
  KIVMathVector direction;
  while (to < count) {
    KIVMathPoint q;
    ReadPoint(trajectory, to, q);
    if (SquareDistance(p, q) < kPonctualTolerance) {
      out << "Ponctual Move" << KIVPYXEndl;
    } else {
      if (!lineFixed) {
        direction = KIVMathVector(q.x - p.x, q.y - p.y, q.z - p.z);
        lineFixed = true;
      }
      // The alignment test looks two points ahead: the batch ends where that point
      // does not exist, goes backwards, or leaves the line.
      if (to + 2 >= count) break;
      KIVMathPoint r;
      ReadPoint(trajectory, to + 2, r);
      const KIVMathVector qr(r.x - q.x, r.y - q.y, r.z - q.z);
      if (qr.Dot(direction) < 0) break;
      const KIVMathVector pr(r.x - p.x, r.y - p.y, r.z - p.z);
      const double length2 = direction.Dot(direction);
      const double along = pr.Dot(direction);
      const double distance2 = pr.Dot(pr) - along * along / length2;
      if (distance2 > kPonctualTolerance) break;
      out << "Aligned " << distance2 << KIVPYXEndl;
    }
    ++to;
  }
  return true;
}

std::vector<KIVDUXSweepElementaryStructure> KIVVORNBSPStockImpl::SweepBatch(KIVVORNBSPNTrajSweeper* sweeper, int from,
                                                                            int to) {
  if (!sweeper) return {};
  // A failed sweep has written its own lines; what it made before failing is kept.
  sweeper->Run(from, to);
  return sweeper->GetOutput();
}


void KIVVORNBSPStockImpl::CompactObjectFactory() {
  KIVVORNStockScopedTimer timer(m_PerfoSpy, "KIVVORNBSPStockImpl", "Object_Factory_Tass");
  if (m_ObjectFactory) m_ObjectFactory->Compact();
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::PrepareSweeper(KIVVORNBSPNTrajSweeper*& sweeper,
                                                     const KIVDUXMoveToolSettings& request, const char* member,
                                                     int line) {
  if (!sweeper) {
    sweeper = new (std::nothrow) KIVVORNBSPNTrajSweeper();
    if (!sweeper) return KIVDUXLogNullPointer(member, kLoopFunction, KIVDUX_SOURCE, line);
    sweeper->SetGeneratorManager(m_GeneratorManager);
    if (m_ReverseFlag) sweeper->SetReverse(true);
  }
  sweeper->SetPerfoSpy(m_PerfoSpy);
  if (request.m_ChordalMode != 0) {
    sweeper->SetDiscretizationMode(1);
    sweeper->SetChordalTolerance(request.m_ChordalTolerance);
  } else {
    sweeper->SetFixedDiscretizationParameters(request.m_NbMeridians, request.m_NbParallelsPerCircle);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::MoveToolImpl_BSP(KIVDUXMoveToolSettings* request) {
  if (!m_BSPTree) return KIVDUXFailure;
  if (!request) return KIVDUXLogNullPointer("iSettings", kLoopFunction, KIVDUX_SOURCE, 1010);
  const int start = GetLastMoveIndex();
  int target = request->m_TargetMoveIndex;
  if (s_DisableMoveTool.IsSet()) return KIVDUXNoError;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  if (s_TraceMoveToolIndex.IsSet()) out << kHostMoveTool << " #" << target << KIVPYXEndl;
  if (!m_Scenario) return KIVDUXLogNullPointer("m_Scenario", kLoopFunction, KIVDUX_SOURCE, 1017);
  const int lastMove = m_Scenario->GetNbMoves() - 1;
  if (target > lastMove) target = lastMove;
  if (target < 0)
    return KIVDUXLogError(KIVDUXTrajectoryFailure, std::string(kHostMoveTool) + " : Invalid Input", kLoopFunction,
                          KIVDUX_SOURCE, 1026);
  // The tree cannot go back: a target behind the stock would only make the move index
  // lie about what the tree holds.
  if (target <= start) return KIVDUXNoError;

  const bool machineMode = request->m_MachineMode != 0 || request->m_DepositionListener != nullptr;
  KIVRawCollPV trajectoryList, toolList, machineList, nozzleList;
  const HRESULT generated =
      machineMode ? m_Scenario->GenerateTrajectoriesFrom(start, target, trajectoryList, toolList, machineList, nozzleList,
                                                         0, false)
                  : m_Scenario->GenerateTrajectoriesFrom(start, target, trajectoryList, toolList, 0, false);
  HeldTrajectories trajectories(trajectoryList);
  HeldTrajectories machineTrajectories(machineList);
  if (generated != 0)
    return KIVDUXLogError(KIVDUXTrajectoryFailure,
                          std::string(kHostMoveTool) + " :error in StockScenario->GenerateTrajectoriesFrom !!!",
                          kLoopFunction, KIVDUX_SOURCE, machineMode ? 1039 : 1048);
  if (trajectories.Size() == 0 || toolList.Size() == 0 || (machineMode && machineTrajectories.Size() == 0))
    m_LastMoveIndex = target;

  KIVDUXErrorTypes err = PrepareSweeper(m_NTrajSweeper, *request, "m_NTrajSweeper", 1072);
  if (err != KIVDUXNoError) return err;
  if (machineMode) {
    err = PrepareSweeper(m_NTrajMachineSweeper, *request, "m_NTrajMachineSweeper", 1094);
    if (err != KIVDUXNoError) return err;
  }

  KIVVORNStockScopedTimer loopTimer(m_PerfoSpy, "KIVVORNBSPStockImpl", "Boucle trajectoires MoveTool");
  const KIVDUXTool* currentTool = nullptr;
  uint64_t nbBatches = 0;
  int batchMode = 0;
  for (int i = 1; i <= trajectories.Size(); ++i) {
    if (request->IsInterruptionRequested()) {
      out << "The Simulation will stop (Interrupted by user)!!!" << KIVPYXEndl;
      break;
    }
    KIVVORNTrajectory* trajectory = trajectories.Get(i);
    KIVDUXTool* tool = i <= toolList.Size() ? static_cast<KIVDUXTool*>(toolList[i]) : nullptr;
    if (!trajectory || !tool) {
      out << kHostMoveTool << " :no CurrentTraj or no CurrentTool!!!" << KIVPYXEndl;
      return KIVDUXFailure;
    }
    if (tool != currentTool) {
      request->NotifyToolChange(tool);
      currentTool = tool;
    }
    const int mode = trajectory->GetManufacturingMode();
    if (m_DispatcherFlag) batchMode = mode;

    KIVVORNTrajectory* machineTrajectory = nullptr;
    KIVDUXTool* nozzle = nullptr;
    if (machineMode) {
      machineTrajectory = machineTrajectories.Get(i);
      nozzle = i <= nozzleList.Size() ? static_cast<KIVDUXTool*>(nozzleList[i]) : nullptr;
      if (!machineTrajectory || !nozzle) {
        out << kHostMoveTool << " :no CurrentMachineTraj or no CurrentBuse!!!" << KIVPYXEndl;
        return KIVDUXFailure;
      }
      m_NTrajMachineSweeper->SetTrajectory(machineTrajectory);
      err = m_NTrajMachineSweeper->SetTool(nozzle);
      if (err != KIVDUXNoError)
        return KIVDUXLogError(err, "Impossible to use this Buse", kLoopFunction, KIVDUX_SOURCE, 1214);
    }

    if (mode == 0 && s_Force5X.IsSet()) {
      const int type = trajectory->GetTrajectoryType();
      if (type == KIVVORNTrajectory::Move3Axes || type == KIVVORNTrajectory::Move25Axes) {
        KIVDUXTrajectory3X* path = trajectory->GetAsTrajectory3X();
        KIVVORNTrajectory* converted = path ? new (std::nothrow) KIVDUXTrajectory5X(*path) : nullptr;
        if (!converted)
          return KIVDUXLogError(KIVDUXFailure, std::string(kHostMoveTool) + " Probleme Conversion en 5X", kLoopFunction,
                                KIVDUX_SOURCE, 1231);
        trajectories.Replace(i, converted);
        trajectory = converted;
      }
      if (tool->m_Kind == 1)
        out << kHostMoveTool << " Tool Conversion Analytical to Polyhedral To Do ..." << KIVPYXEndl;
    }

    m_NTrajSweeper->SetTrajectory(trajectory);
    const int n = trajectory->GetNbIntervals();
    KIVDUXLogInfo(std::string("New ") + KIVVORNTrajectory::GetTypeName(trajectory->GetTrajectoryType()) +
                  " Traj (index = " + std::to_string(i) + " with " + std::to_string(n) + " intervals)");
    err = m_NTrajSweeper->SetTool(tool);
    if (err != KIVDUXNoError)
      return KIVDUXLogError(err, "Impossible to use this tool", kLoopFunction, KIVDUX_SOURCE, 1251);

    const int* cuttingIndices = trajectory->GetAllCuttingIndices();
    int s = 0, from = 0, to = 0;
    // Every batch advances by at least one point, so n batches at most.
    for (int guard = 0; n > 0 && guard < n && SkipPonctualMoves(trajectory, s, n, from, to); ++guard) {
      ++nbBatches;
      const int last = m_LastMoveIndex;
      out << "Current Move : " << last << " to " << (last + to - from) << " ( CurrentTrajIndex = " << i
          << " && LocalCuttingPointsNum = " << from << " -> " << to << " )" << KIVPYXEndl;
      const std::vector<KIVDUXSweepElementaryStructure> sweeps = SweepBatch(m_NTrajSweeper, from, to);
      {
        KIVVORNBSPUpdateStockFromUnionOfSweepOpe update(m_BSPTree);
        update.m_ObjectFactory = m_ObjectFactory;
        update.m_VisuCallback = m_VisuCallback;
        update.m_RebuildStep = static_cast<size_t>(m_RebuildStep);
        update.m_PerfoSpy = m_PerfoSpy;
        // A failing boolean has written its own lines; the next batches still play.
        update.Run(mode, sweeps);
      }
      if (machineMode) RunNozzleWork(request, nozzle, machineTrajectory, from, to);
      // Without cutting indices the move index of the batch's first point stands in.
      request->NotifyProgress((cuttingIndices ? cuttingIndices[from] : last) + 1);
      if (m_PerfoSpy) m_PerfoSpy->UpdateMaxMemUsed("MoveTool", 1);
      m_LastMoveIndex = last + (to - from);
      if (++m_CompactionCounter >= kCompactionPeriod) {
        m_CompactionCounter = 0;
        if (!m_DispatcherFlag) CompactObjectFactory();
      }
      s = to;
      if (to >= n) break;
    }
    trajectories.Replace(i, nullptr);
    if (machineMode) machineTrajectories.Replace(i, nullptr);
  }
  loopTimer.Stop();

  if (m_DispatcherFlag) {
    err = RunDispatcherClosingStep(batchMode);
    if (err != KIVDUXNoError) return err;
  }
  out << "Nb elementary trajectories : " << nbBatches << " / async : " << 0 << " (" << 0 << " %)" << KIVPYXEndl;
  out << "Nb non computed sweeps (rejected by OBB comparison with stock) : " << 0 << KIVPYXEndl;
  return KIVDUXNoError;
}
