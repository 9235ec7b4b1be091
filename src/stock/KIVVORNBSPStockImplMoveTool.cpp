#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPVisuCallback.h"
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

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {
const char* const kLoopFunction = "KIVVORNBSPStockImpl::MoveToolImpl_BSP";
const char* const kHostMoveTool = "KIVDUXTavrinOCLMultiDexels1GridImpl::MoveTool";
constexpr double kPonctualTolerance = 1e-9;
// Squared change of the tool axis (relative to its squared length) below which a move of
// no length does not turn the tool either.
constexpr double kPonctualAxisTolerance = 1e-18;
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

double SquareDistance(const KIVMathPoint& a, const KIVMathPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool ReadPoint(const KIVVORNTrajectory* trajectory, int index, KIVMathPoint& point, KIVMathVector* axis = nullptr) {
  const HRESULT hr = trajectory->GetManufacturingMode() == 0 ? trajectory->GetPoint(index, point, axis)
                                                             : trajectory->GetPointAt(index, point, axis);
  return hr >= 0;
}

// A move of no length is one whose tool neither moves nor turns: a turn in place sweeps
// the tool between its two axes.
bool IsPonctualMove(const KIVVORNTrajectory* trajectory, int a, int b) {
  KIVMathPoint p, q;
  KIVMathVector u(0, 0, 0), v(0, 0, 0);
  if (!ReadPoint(trajectory, a, p, &u) || !ReadPoint(trajectory, b, q, &v)) return false;
  if (SquareDistance(p, q) > kPonctualTolerance) return false;
  const KIVMathVector turn(u.x - v.x, u.y - v.y, u.z - v.z);
  return turn.Dot(turn) <= kPonctualAxisTolerance * std::max(1.0, u.Dot(u));
}


// The stock tree as a request found it, kept as the request reaches it, to put back when
// the request fails part-way: a boolean that fails may already have grown leaves or
// replaced display polygons.
//
// A boolean changes only the subtrees its pieces reach and, for their display, the nodes
// above them. So before each batch the spatial-partition cells that its sweeps may reach
// are found (every vertex of a sweep against the partition's planes, exactly: a sweep
// touching a plane counts on both sides), each cell's subtree is copied once, and the
// fields of the partition nodes above it are saved once. A tree without partition is
// kept whole. The copies have nodes of their own but share planes, sub-hyperplanes,
// regions and display polyhedra: the operators that update a tree replace those objects,
// never change them in place, so the shared ones keep what the copies need.
class TreeSnapshot {
public:
  bool IsTaken() const { return !m_Subtrees.empty() || !m_Upper.empty(); }

  void KeepReachedBy(KIVDUXBSPTree& tree, const std::vector<KIVDUXSweepElementaryStructure>& sweeps) {
    KeepTreeState(tree);
    for (const KIVDUXSweepElementaryStructure& sweep : sweeps) {
      std::vector<KIVDUXBSPTreeNode*> pending;
      if (tree.GetRootNode()) pending.push_back(tree.GetRootNode());
      while (!pending.empty()) {
        KIVDUXBSPTreeNode* node = pending.back();
        pending.pop_back();
        if (node->IsALeaf() || !node->IsSpartialPartitionNode() || node->IsASpatialPartitionLeaf()) {
          KeepSubtree(node);
          continue;
        }
        KeepFields(node);
        bool behind = false, inFront = false;
        SidesOf(sweep.GetPolyhedron(), node->GetPlane(), behind, inFront);
        if (behind && node->GetLeftChild()) pending.push_back(node->GetLeftChild());
        if (inFront && node->GetRightChild()) pending.push_back(node->GetRightChild());
      }
    }
  }

  // For work that may reach every node (the closing display recomputation).
  void KeepWhole(KIVDUXBSPTree& tree) {
    KeepTreeState(tree);
    if (tree.GetRootNode()) KeepSubtree(tree.GetRootNode());
  }

  // The kept subtrees go back into their own root nodes, then the saved fields into the
  // nodes above, their children links included. The tree's list of spatial-partition
  // leaves is made again; its box is not touched (the stock's booleans never grow it).
  // The display callback, told of every display change the failed request made, hears
  // them undone.
  void RestoreInto(KIVDUXBSPTree& tree, KIVDUXBSPVisuCallback* callback) {
    if (!IsTaken()) return;
    const std::vector<KIVDUXBSPPolygon*> failed = callback ? SortedDisplay(tree) : std::vector<KIVDUXBSPPolygon*>();
    // Held until the callback has heard of them.
    std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
    for (KIVDUXBSPPolygon* polygon : failed) held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(polygon));
    for (auto& [original, copy] : m_Subtrees) TakeContents(*original, *copy);
    for (const SavedFields& saved : m_Upper) saved.RestoreInto(*saved.node);
    tree.SetRootNode(m_Root.Get());
    if (m_Root) m_Root->SetMother(nullptr);
    tree.SetVisuStale(m_VisuStale);
    tree.RefreshSpatialPartitionLeaves();
    m_Subtrees.clear();
    m_Upper.clear();
    if (!callback) return;
    const std::vector<KIVDUXBSPPolygon*> kept = SortedDisplay(tree);
    std::vector<KIVDUXBSPPolygon*> removed, added;
    std::set_difference(failed.begin(), failed.end(), kept.begin(), kept.end(), std::back_inserter(removed));
    std::set_difference(kept.begin(), kept.end(), failed.begin(), failed.end(), std::back_inserter(added));
    if (!removed.empty()) callback->OnPolygonsRemoved(removed);
    if (!added.empty()) callback->OnPolygonsAdded(added);
  }

private:
  // What a boolean may change in a node above the copied subtrees.
  struct SavedFields {
    explicit SavedFields(KIVDUXBSPTreeNode& source)
        : node(KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(&source)),
          left(KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(source.GetLeftChild())),
          right(KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(source.GetRightChild())),
          display(KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(source.GetVisuPolyhedron())),
          fields(KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(new KIVDUXBSPTreeNode())) {
      CopyNodeFields(*fields, source);
    }
    void RestoreInto(KIVDUXBSPTreeNode& target) const {
      CopyNodeFields(target, *fields);
      target.SetVisuPolyhedron(display.Get());
      target.SetLeftChild(left.Get());
      target.SetRightChild(right.Get());
    }
    KIVDUXScopedRef<KIVDUXBSPTreeNode> node, left, right;
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> display;
    // A detached node holding side, flags, plane, sub-hyperplane, region and attribute.
    KIVDUXScopedRef<KIVDUXBSPTreeNode> fields;
  };

  void KeepTreeState(const KIVDUXBSPTree& tree) {
    if (IsTaken()) return;
    m_Root = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(tree.GetRootNode());
    m_VisuStale = tree.IsVisuStale();
  }

  void KeepFields(KIVDUXBSPTreeNode* node) {
    if (!m_UpperKept.insert(node).second) return;
    m_Upper.emplace_back(*node);
  }

  void KeepSubtree(KIVDUXBSPTreeNode* node) {
    if (!m_SubtreeKept.insert(node).second) return;
    m_Subtrees.emplace_back(KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(node),
                            KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(CopySubtree(*node)));
  }

  // Whether some vertex of polyhedron lies behind, in front of, or on plane (the last
  // counting as both, so that a face in the plane is followed wherever it may go).
  static void SidesOf(const KIVDUXBSPPolyhedron* polyhedron, const KIVDUXBSPPlane* plane, bool& behind, bool& inFront) {
    if (!polyhedron || !plane || polyhedron->GetNbPolygons() == 0) {
      behind = inFront = true;
      return;
    }
    for (int k = 0; k < polyhedron->GetNbPolygons() && !(behind && inFront); ++k) {
      KIVDUXBSPPolygon* polygon = polyhedron->GetPolygon(k);
      if (!polygon || polygon->UpdatePoints() != KIVDUXNoError) {
        behind = inFront = true;
        return;
      }
      for (int i = 0; i < polygon->GetNbPoints() && !(behind && inFront); ++i) {
        const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, polygon->GetCachedPoint(i));
        if (side == KIVDUXInFront) {
          inFront = true;
        } else if (side == KIVDUXBehind) {
          behind = true;
        } else {
          behind = inFront = true;
        }
      }
    }
  }

  // Everything of a node but its children and display.
  static void CopyNodeFields(KIVDUXBSPTreeNode& target, const KIVDUXBSPTreeNode& source) {
    target.CopyAttributeFrom(&source);
    target.SetAttribute(source.GetAttribute());
  }

  static KIVDUXBSPTreeNode* CopyNode(const KIVDUXBSPTreeNode& source) {
    KIVDUXBSPTreeNode* copy = new KIVDUXBSPTreeNode();
    CopyNodeFields(*copy, source);
    copy->SetVisuPolyhedron(source.GetVisuPolyhedron());
    return copy;
  }

  // The subtree below root, every node copied: one reference for the caller.
  static KIVDUXBSPTreeNode* CopySubtree(const KIVDUXBSPTreeNode& root) {
    KIVDUXBSPTreeNode* top = CopyNode(root);
    std::vector<std::pair<const KIVDUXBSPTreeNode*, KIVDUXBSPTreeNode*>> pending{{&root, top}};
    while (!pending.empty()) {
      const auto [source, copy] = pending.back();
      pending.pop_back();
      if (const KIVDUXBSPTreeNode* left = source->GetLeftChild()) {
        KIVDUXScopedRef<KIVDUXBSPTreeNode> twin = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(CopyNode(*left));
        copy->SetLeftChild(twin.Get());
        pending.emplace_back(left, twin.Get());
      }
      if (const KIVDUXBSPTreeNode* right = source->GetRightChild()) {
        KIVDUXScopedRef<KIVDUXBSPTreeNode> twin = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(CopyNode(*right));
        copy->SetRightChild(twin.Get());
        pending.emplace_back(right, twin.Get());
      }
    }
    return top;
  }

  // target becomes what copy holds, children included; copy is left without children.
  static void TakeContents(KIVDUXBSPTreeNode& target, KIVDUXBSPTreeNode& copy) {
    CopyNodeFields(target, copy);
    target.SetVisuPolyhedron(copy.GetVisuPolyhedron());
    target.SetLeftChild(copy.GetLeftChild());
    target.SetRightChild(copy.GetRightChild());
    copy.SetLeftChild(nullptr);
    copy.SetRightChild(nullptr);
  }

  // The polygons of the tree's display polyhedra, by address.
  static std::vector<KIVDUXBSPPolygon*> SortedDisplay(const KIVDUXBSPTree& tree) {
    std::vector<KIVDUXBSPPolyhedron*> displays;
    tree.CollectVisuPolygon(displays, nullptr);
    std::vector<KIVDUXBSPPolygon*> polygons;
    for (const KIVDUXBSPPolyhedron* display : displays)
      for (int k = 0; display && k < display->GetNbPolygons(); ++k) polygons.push_back(display->GetPolygon(k));
    std::sort(polygons.begin(), polygons.end());
    polygons.erase(std::unique(polygons.begin(), polygons.end()), polygons.end());
    return polygons;
  }

  KIVDUXScopedRef<KIVDUXBSPTreeNode> m_Root;
  bool m_VisuStale = false;
  std::vector<SavedFields> m_Upper;
  std::set<const KIVDUXBSPTreeNode*> m_UpperKept;
  std::vector<std::pair<KIVDUXScopedRef<KIVDUXBSPTreeNode>, KIVDUXScopedRef<KIVDUXBSPTreeNode>>> m_Subtrees;
  std::set<const KIVDUXBSPTreeNode*> m_SubtreeKept;
};
}  // namespace

bool KIVVORNBSPStockImpl::SkipPonctualMoves(const KIVVORNTrajectory* trajectory, int start, int count, int& from,
                                            int& to) {
  if (!trajectory || start >= count) return false;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  from = start;
  while (from + 1 < count && IsPonctualMove(trajectory, start, from + 1)) {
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
    if (IsPonctualMove(trajectory, from, to)) {
      out << "Ponctual Move" << KIVPYXEndl;
    } else {
      if (!lineFixed) {
        direction = KIVMathVector(q.x - p.x, q.y - p.y, q.z - p.z);
        lineFixed = true;
      }
      // The batch grows by the next move only: its end point must go on along the
      // line, forwards. Testing a point further ahead would let the next one stray.
      KIVMathPoint r;
      ReadPoint(trajectory, to + 1, r);
      const KIVMathVector qr(r.x - q.x, r.y - q.y, r.z - q.z);
      if (qr.Dot(direction) < 0) break;
      const KIVMathVector pr(r.x - p.x, r.y - p.y, r.z - p.z);
      const double length2 = direction.Dot(direction);
      // A batch of turns in place has no line: it goes on while the tool stays put.
      const double along = length2 > 0.0 ? pr.Dot(direction) : 0.0;
      const double distance2 = pr.Dot(pr) - (length2 > 0.0 ? along * along / length2 : 0.0);
      if (distance2 > kPonctualTolerance) break;
      out << "Aligned " << distance2 << KIVPYXEndl;
    }
    ++to;
  }
  return true;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::SweepBatch(KIVVORNBSPNTrajSweeper* sweeper, int from, int to,
                                                 std::vector<KIVDUXSweepElementaryStructure>& sweeps) {
  sweeps.clear();
  if (!sweeper) return KIVDUXFailure;
  const KIVDUXErrorTypes code = sweeper->Run(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
  if (code != KIVDUXNoError) return code;
  sweeps = sweeper->GetOutput();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPStockImpl::ApplyBatchSweeps(int manufacturingMode,
                                                       const std::vector<KIVDUXSweepElementaryStructure>& sweeps) {
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe update(m_BSPTree);
  update.m_ObjectFactory = m_ObjectFactory;
  update.m_VisuCallback = m_VisuCallback;
  update.m_RebuildStep = static_cast<size_t>(m_RebuildStep);
  update.m_PerfoSpy = m_PerfoSpy;
  return update.Run(manufacturingMode, sweeps);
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
  if (!m_BSPTree)
    return KIVDUXLogError(KIVDUXFailure, "the stock is not initialised", kLoopFunction, KIVDUX_SOURCE, 1005);
  if (!request) return KIVDUXLogNullPointer("iSettings", kLoopFunction, KIVDUX_SOURCE, 1010);
  const int start = GetLastMoveIndex();
  int target = request->m_TargetMoveIndex;
  if (s_DisableMoveTool.IsSet()) return KIVDUXNoError;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  if (s_TraceMoveToolIndex.IsSet()) out << kHostMoveTool << " #" << target << KIVPYXEndl;
  if (!m_Scenario) return KIVDUXLogNullPointer("m_Scenario", kLoopFunction, KIVDUX_SOURCE, 1017);
  if (target < 0)
    return KIVDUXLogError(KIVDUXTrajectoryFailure, std::string(kHostMoveTool) + " : Invalid Input", kLoopFunction,
                          KIVDUX_SOURCE, 1026);
  // A scenario without a path has no move to play: the request is done.
  const int lastMove = m_Scenario->GetNbMoves() - 1;
  if (target > lastMove) target = lastMove;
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
  // Only a range the scenario fills with no path at all is passed over; a path without
  // its tool is refused below, before anything is counted.
  if (trajectories.Size() == 0) {
    m_LastMoveIndex = target;
    return KIVDUXNoError;
  }

  KIVDUXErrorTypes err = PrepareSweeper(m_NTrajSweeper, *request, "m_NTrajSweeper", 1072);
  if (err != KIVDUXNoError) return err;
  if (machineMode) {
    err = PrepareSweeper(m_NTrajMachineSweeper, *request, "m_NTrajMachineSweeper", 1094);
    if (err != KIVDUXNoError) return err;
  }

  // A request that fails part-way leaves the stock as it found it: tree and move index.
  // The tree is copied once, before the request first changes it.
  TreeSnapshot snapshot;
  auto failRequest = [&](KIVDUXErrorTypes code, const std::string& reason, int line) {
    // A line of no number is the host's plain trace line.
    if (line == 0)
      out << reason << KIVPYXEndl;
    else
      KIVDUXLogError(code, reason, kLoopFunction, KIVDUX_SOURCE, line);
    if (snapshot.IsTaken()) {
      snapshot.RestoreInto(*m_BSPTree, m_VisuCallback);
      out << kLoopFunction << " : the stock is put back as it was at move " << start << KIVPYXEndl;
    }
    m_LastMoveIndex = start;
    return code;
  };
  // Without a partition the booleans may reach any node: the dispatcher road's tree is
  // kept whole, the first time the request changes it.
  auto keepBeforeChange = [&](const std::vector<KIVDUXSweepElementaryStructure>* batch) {
    if (batch && !m_DispatcherFlag)
      snapshot.KeepReachedBy(*m_BSPTree, *batch);
    else
      snapshot.KeepWhole(*m_BSPTree);
  };

  KIVVORNStockScopedTimer loopTimer(m_PerfoSpy, "KIVVORNBSPStockImpl", "Boucle trajectoires MoveTool");
  const KIVDUXTool* currentTool = nullptr;
  uint64_t nbBatches = 0;
  int batchMode = 0;
  bool interrupted = false;
  auto interruptionRequested = [&]() {
    if (!request->IsInterruptionRequested()) return false;
    out << "The Simulation will stop (Interrupted by user)!!!" << KIVPYXEndl;
    interrupted = true;
    return true;
  };
  std::vector<KIVDUXSweepElementaryStructure> sweeps;
  for (int i = 1; i <= trajectories.Size() && !interrupted; ++i) {
    if (interruptionRequested()) break;
    KIVVORNTrajectory* trajectory = trajectories.Get(i);
    KIVDUXTool* tool = i <= toolList.Size() ? static_cast<KIVDUXTool*>(toolList[i]) : nullptr;
    if (!trajectory || !tool)
      return failRequest(KIVDUXFailure, std::string(kHostMoveTool) + " :no CurrentTraj or no CurrentTool!!!", 0);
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
      if (!machineTrajectory || !nozzle)
        return failRequest(KIVDUXFailure, std::string(kHostMoveTool) + " :no CurrentMachineTraj or no CurrentBuse!!!",
                           0);
      err = m_NTrajMachineSweeper->SetTrajectory(machineTrajectory);
      if (err == KIVDUXNoError) err = m_NTrajMachineSweeper->SetTool(nozzle);
      if (err != KIVDUXNoError) return failRequest(err, "Impossible to use this Buse", 1214);
    }

    if (mode == 0 && s_Force5X.IsSet()) {
      const int type = trajectory->GetTrajectoryType();
      if (type == KIVVORNTrajectory::Move3Axes || type == KIVVORNTrajectory::Move25Axes) {
        KIVDUXTrajectory3X* path = trajectory->GetAsTrajectory3X();
        KIVVORNTrajectory* converted = path ? new (std::nothrow) KIVDUXTrajectory5X(*path) : nullptr;
        if (!converted)
          return failRequest(KIVDUXFailure, std::string(kHostMoveTool) + " Probleme Conversion en 5X", 1231);
        trajectories.Replace(i, converted);
        trajectory = converted;
      }
      if (tool->m_Kind == 1)
        out << kHostMoveTool << " Tool Conversion Analytical to Polyhedral To Do ..." << KIVPYXEndl;
    }

    const int n = trajectory->GetNbIntervals();
    const std::string typeName = KIVVORNTrajectory::GetTypeName(trajectory->GetTrajectoryType());
    err = m_NTrajSweeper->SetTrajectory(trajectory);
    KIVDUXLogInfo(std::string("New ") + typeName + " Traj (index = " + std::to_string(i) + " with " +
                  std::to_string(n) + " intervals)");
    if (err != KIVDUXNoError)
      return failRequest(err, "Impossible to sweep this " + typeName + " trajectory (index = " + std::to_string(i) + ")",
                         1240);
    err = m_NTrajSweeper->SetTool(tool);
    if (err != KIVDUXNoError) return failRequest(err, "Impossible to use this tool", 1251);

    const int* cuttingIndices = trajectory->GetAllCuttingIndices();
    int s = 0, from = 0, to = 0;
    // Every batch advances by at least one point, so n batches at most.
    for (int guard = 0; n > 0 && guard < n && s < n; ++guard) {
      // The host may stop the simulation between any two batches.
      if (guard > 0 && interruptionRequested()) break;
      if (!SkipPonctualMoves(trajectory, s, n, from, to)) break;
      ++nbBatches;
      const int last = m_LastMoveIndex;
      // The moves of no length skipped before the batch are played with it.
      const int played = to - s;
      out << "Current Move : " << last << " to " << (last + played) << " ( CurrentTrajIndex = " << i
          << " && LocalCuttingPointsNum = " << from << " -> " << to << " )" << KIVPYXEndl;
      const std::string moves = "moves " + std::to_string(last) + " to " + std::to_string(last + played) +
                                " (trajectory " + std::to_string(i) + ", points " + std::to_string(from) + " -> " +
                                std::to_string(to) + ")";
      err = SweepBatch(m_NTrajSweeper, from, to, sweeps);
      if (err != KIVDUXNoError) return failRequest(err, "the tool cannot be swept along " + moves, 1262);
      keepBeforeChange(&sweeps);
      err = ApplyBatchSweeps(mode, sweeps);
      sweeps.clear();
      if (err != KIVDUXNoError) return failRequest(err, "the sweeps of " + moves + " cannot be applied", 1268);
      if (machineMode) {
        err = RunNozzleWork(request, nozzle, machineTrajectory, from, to);
        if (err != KIVDUXNoError) return failRequest(err, "the nozzle work of " + moves + " failed", 1272);
      }
      // Without cutting indices the move index of the batch's first point stands in.
      request->NotifyProgress((cuttingIndices ? cuttingIndices[from] : last) + 1);
      if (m_PerfoSpy) m_PerfoSpy->UpdateMaxMemUsed("MoveTool", 1);
      m_LastMoveIndex = last + played;
      if (++m_CompactionCounter >= kCompactionPeriod) {
        m_CompactionCounter = 0;
        if (!m_DispatcherFlag) CompactObjectFactory();
      }
      s = to;
    }
    trajectories.Replace(i, nullptr);
    if (machineMode) machineTrajectories.Replace(i, nullptr);
  }
  loopTimer.Stop();

  if (m_DispatcherFlag) {
    keepBeforeChange(nullptr);
    err = RunDispatcherClosingStep(batchMode);
    if (err != KIVDUXNoError) return failRequest(err, "the closing boolean of the request failed", 1700);
  }
  out << "Nb elementary trajectories : " << nbBatches << " / async : " << 0 << " (" << 0 << " %)" << KIVPYXEndl;
  out << "Nb non computed sweeps (rejected by OBB comparison with stock) : " << 0 << KIVPYXEndl;
  return KIVDUXNoError;
}
