#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXParallel.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTrace.h"

#include <deque>
#include <map>
#include <string>
#include <unordered_set>

namespace {
const char* const kGroup = "KIVDUXBSPBooleanOperator";
const char* const kRunBoolean = "KIVDUXBSPBooleanOperator::RunBooleanOperation";
const char* const kSetSecondOperand = "KIVDUXBSPBooleanOperator::SetSecondOperand";

// Times one phase with the spy when there is one.
class PhaseTimer {
public:
  PhaseTimer(KIVDUXPerfo* spy, const char* name) : m_Spy(spy), m_Name(name) {
    if (m_Spy) m_Spy->StartTimer(kGroup, m_Name, 0);
  }
  ~PhaseTimer() {
    if (m_Spy) m_Spy->StopTimer(kGroup, m_Name);
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
  KIVDUXPerfo* m_Spy;
  const char* m_Name;
};

// The polygons of the display polyhedra of the tree's inner nodes.
std::vector<KIVDUXBSPPolygon*> DisplayPolygons(KIVDUXBSPTree& tree) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  std::vector<KIVDUXBSPPolygon*> polygons;
  for (const KIVDUXBSPPolyhedron* display : displays)
    for (KIVDUXBSPPolygon* polygon : display->GetPolygons())
      if (polygon) polygons.push_back(polygon);
  return polygons;
}

// Counted references to the polygons, held while a listener may still be told of them.
std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> Hold(const std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
  held.reserve(polygons.size());
  for (KIVDUXBSPPolygon* polygon : polygons) held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(polygon));
  return held;
}
}  // namespace

KIVDUXBSPBooleanOperator::KIVDUXBSPBooleanOperator() = default;

KIVDUXBSPBooleanOperator::~KIVDUXBSPBooleanOperator() { ReleaseIntersectionResult(); }

void KIVDUXBSPBooleanOperator::ReleaseIntersectionResult() {
  for (auto& entry : m_IntersectionResult) KIVDUXBSPPolygon::ReleaseObject(entry.first);
  m_IntersectionResult.clear();
}

void KIVDUXBSPBooleanOperator::SetFirstOperand(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* start,
                                               KIVDUXBSPTreeNode* third) {
  m_BSP = tree;
  m_StartNode = start;
  m_ThirdNode = third;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::SetSecondOperand(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTree* tree,
                                                            bool convex, const KIVMathOBB* box) {
  m_SecondOperand.clear();
  if (!polyhedron) return KIVDUXLogNullPointer("ipBRep", kSetSecondOperand, KIVDUX_SOURCE, 60);
  DispatcherElem element;
  element.m_Node = m_StartNode;
  element.m_SpatialNode = m_StartNode && m_StartNode->IsSpartialPartitionNode() ? m_StartNode : nullptr;
  element.m_Pieces.emplace_back(polyhedron, KIVDUXBSPConvexityFromFlag(convex), box ? *box : polyhedron->GetOBB(),
                                tree);
  m_SecondOperand.push_back(std::move(element));
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::SetSecondOperand(oneapi::tbb::concurrent_vector<DispatcherElem>&& elements,
                                                            bool flag) {
  m_SecondOperand = std::move(elements);
  m_SecondOperandFlag = flag;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunIntersection(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanIntersection, "Intersection", "KIVDUXBSPBooleanOperator::RunIntersection",
                       simplify, selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunIntersectionNoModification(unsigned char simplify,
                                                                         KIVDUXBSPPlaneSelector* selector) {
  const KIVDUXErrorTypes err =
      RunEntryPoint(KIVDUXBSPBooleanIntersectionWithoutModification, "IntersectionNoModification",
                    "KIVDUXBSPBooleanOperator::RunIntersectionNoModification", simplify, selector);
  if (err != KIVDUXNoError) return err;
  GatherImpactedSpatialLeaves();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunUnion(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanUnion, "Union", "KIVDUXBSPBooleanOperator::RunUnion", simplify, selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunSubstract(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanDifference, "Difference", "KIVDUXBSPBooleanOperator::RunSubstract", simplify,
                       selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunEntryPoint(KIVDUXBSPBooleanOperationType code, const char* timerName,
                                                         const char* function, unsigned char simplify,
                                                         KIVDUXBSPPlaneSelector* selector) {
  m_OperationCode = code;
  KIVDUXErrorTypes err = KIVDUXNoError;
  {
    PhaseTimer timer(m_PerfoSpy, timerName);
    err = RunBooleanOperation(simplify, selector);
  }
  if (err != KIVDUXNoError) return KIVDUXLogError(err, kRunBoolean, function, KIVDUX_SOURCE, 110);
  return KIVDUXNoError;
}

void KIVDUXBSPBooleanOperator::GatherImpactedSpatialLeaves() {
  std::vector<KIVDUXBSPTreeNode*> collected;
  for (KIVDUXBSPTreeNode* top : m_ImpactedSpatialInnerNodes) {
    std::deque<KIVDUXBSPTreeNode*> pending{top};
    while (!pending.empty()) {
      KIVDUXBSPTreeNode* node = pending.front();
      pending.pop_front();
      if (!node) continue;
      if (node->IsASpatialPartitionLeaf()) {
        if (node->GetMatterSide() != KIVDUXBSPTreeNode::OutSide) collected.push_back(node);
        continue;
      }
      for (KIVDUXBSPTreeNode* child : {node->GetLeftChild(), node->GetRightChild()})
        if (child && child->IsSpartialPartitionNode()) pending.push_back(child);
    }
  }
  for (KIVDUXBSPTreeNode* node : collected) m_ImpactedSpatialLeaves.insert(node);
}

void KIVDUXBSPBooleanOperator::UpdateTreeOBB() {
  bool enclosed = false;
  for (const DispatcherElem& element : m_SecondOperand) {
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
      if (!piece.m_Polyhedron) continue;
      const KIVMathOBB box = piece.m_Polyhedron->GetOBB();
      if (m_BSP->GetOBB().IsContaining(box, 0.001)) continue;
      KIVDUXLogPlain(kRunBoolean, " : Tree OBB does not contain second operand one !");
      KIVMathOBB grown;
      if (KIVDUXBSPUtilities::ComputeUnion(m_BSP->GetOBB(), box, grown) != KIVDUXNoError) continue;
      if (!enclosed) {
        EncloseSpatialPartitionInBox(m_BSP->GetOBB());
        enclosed = true;
      }
      m_BSP->SetOBB(grown);
    }
  }
}

void KIVDUXBSPBooleanOperator::EncloseSpatialPartitionInBox(const KIVMathOBB& box) {
  // The outer cells of a spatial partition have no plane on the tree's box: a larger box
  // would stretch them, matter included. The old box's faces go above the partition
  // first, with void outside them.
  KIVDUXBSPTreeNode* oldRoot = m_BSP->GetRootNode();
  if (!oldRoot || !oldRoot->IsSpartialPartitionNode()) return;
  KIVDUXScopedRef<KIVDUXBSPTree> chain = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      new KIVDUXBSPTree(box, m_BSP->GetFactory() ? m_BSP->GetFactory() : m_ObjectFactory, KIVDUXBSPTreeNode::InSide));
  if (chain->GetBoxTreeStatus() != KIVDUXNoError) return;
  KIVDUXBSPTreeNode* cell = nullptr;
  chain->IterateOverNodeAndCallFunction([&cell](KIVDUXBSPTreeNode* node, bool& stop) {
    if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) {
      cell = node;
      stop = true;
    }
  });
  KIVDUXBSPTreeNode* mother = cell ? cell->GetMother() : nullptr;
  if (!mother) return;
  KIVDUXScopedRef<KIVDUXBSPTreeNode> keepOld = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(oldRoot);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> newRoot = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(chain->GetRootNode());
  if (mother->GetLeftChild() == cell)
    mother->SetLeftChild(oldRoot);
  else
    mother->SetRightChild(oldRoot);
  chain->SetRootNode(nullptr);
  m_BSP->SetRootNode(newRoot.Get());
  newRoot->SetMother(nullptr);
  // Pieces meant for the whole tree start above the new faces.
  if (m_StartNode == oldRoot) m_StartNode = newRoot.Get();
  for (DispatcherElem& element : m_SecondOperand) {
    if (element.m_Node != oldRoot) continue;
    element.m_Node = newRoot.Get();
    // No spatial node governs the new faces; the partition's own nodes still do below.
    element.m_SpatialNode = nullptr;
  }
}

void KIVDUXBSPBooleanOperator::SimplifyPhase(const std::vector<SimplificationCandidate>& candidates) {
  std::map<KIVDUXBSPTreeNode*, KIVDUXBSPTreeNodeSet> bySpatialNode;
  for (const SimplificationCandidate& candidate : candidates) {
    KIVDUXBSPTreeNode* mother = candidate.m_Mother;
    KIVDUXBSPTreeNode* left = mother ? mother->GetLeftChild() : nullptr;
    KIVDUXBSPTreeNode* right = mother ? mother->GetRightChild() : nullptr;
    if (!left || !right || !left->IsALeaf() || !right->IsALeaf()) continue;
    if (left->GetMatterSide() != right->GetMatterSide()) continue;
    bySpatialNode[candidate.m_SpatialNode].insert(mother);
  }
  std::vector<std::pair<KIVDUXBSPTreeNode*, KIVDUXBSPTreeNodeSet*>> entries;
  for (auto& entry : bySpatialNode) entries.emplace_back(entry.first, &entry.second);
  // The null key stands for the whole tree: its climb may meet the others' subtrees.
  const bool overlapping = entries.size() > 1 && entries.front().first == nullptr;
  KIVDUXParallelFor(entries.size(), overlapping ? SIZE_MAX : 1, [&](size_t i) {
    m_BSP->SimplifySameMatterSideLeaves(entries[i].first, entries[i].second);
  });
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunBooleanOperation(unsigned char simplify,
                                                               KIVDUXBSPPlaneSelector* selector) {
  m_TreeModified = false;
  m_VisuModified = false;
  m_DeferredError = KIVDUXNoError;
  ReleaseIntersectionResult();
  m_ImpactedSpatialLeaves.clear();
  m_ImpactedSpatialInnerNodes.clear();
  if (!m_BSP) return KIVDUXLogNullPointer("m_BSP", kRunBoolean, KIVDUX_SOURCE, 216);
  if (!m_StartNode) m_StartNode = m_BSP->GetRootNode();
  if (!m_StartNode) return KIVDUXLogNullPointer("m_StartNode", kRunBoolean, KIVDUX_SOURCE, 218);

  m_NbPieces = 0;
  for (const DispatcherElem& element : m_SecondOperand) m_NbPieces += static_cast<uint32_t>(element.m_Pieces.size());
  if (m_NbPieces > 1 && m_UpdateVisu) {
    m_UpdateVisu = false;
    m_UpdateVisuSwitchedOff = true;
  }

  // Without display upkeep the display polygons of the nodes a run removes would vanish
  // unseen by the listener, which still shows them: the run tells it of them at its end
  // (the others go when the stale display is recomputed).
  struct ShownPolygons {
    KIVDUXBSPTree* tree = nullptr;
    KIVDUXBSPVisuCallback* listener = nullptr;
    std::vector<KIVDUXBSPPolygon*> before;
    std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
    ~ShownPolygons() {
      if (!listener) return;
      const std::vector<KIVDUXBSPPolygon*> now = DisplayPolygons(*tree);
      const std::unordered_set<KIVDUXBSPPolygon*> still(now.begin(), now.end());
      std::vector<KIVDUXBSPPolygon*> gone;
      for (KIVDUXBSPPolygon* polygon : before)
        if (!still.count(polygon)) gone.push_back(polygon);
      if (!gone.empty()) listener->OnPolygonsRemoved(gone);
    }
  } shown;
  if (m_UpdateVisuSwitchedOff && m_VisuCallback && m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification) {
    shown.tree = m_BSP;
    shown.listener = m_VisuCallback;
    shown.before = DisplayPolygons(*m_BSP);
    shown.held = Hold(shown.before);
  }

  if (m_OperationCode == KIVDUXBSPBooleanUnion && !m_NoOBBInclusionTest) {
    PhaseTimer timer(m_PerfoSpy, "UpdateTreeOBB");
    UpdateTreeOBB();
  }

  std::vector<BooleanStackElemStruct> level;
  std::vector<SimplificationCandidate> candidates;
  oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> spatialLeavesPassed;
  const KIVDUXBSPBooleanOperationType requested = m_OperationCode;
  // A leaf reached by several pieces grows from the first one; the others go down the
  // new subtree in a further round. Each round leaves fewer pieces per leaf, so the
  // loop ends after at most as many rounds as there are pieces.
  const uint32_t maximumRounds = m_NbPieces;
  for (uint32_t round = 0; round == 0 || (!level.empty() && round <= maximumRounds); ++round) {
    ReachTheLeavesResult_t result;
    {
      PhaseTimer timer(m_PerfoSpy, "ReachTheLeaves");
      const KIVDUXErrorTypes err = round == 0 ? ReachTheLeaves(result) : DescendFrom(std::move(level), result);
      level.clear();
      if (err != KIVDUXNoError) {
        m_OperationCode = requested;
        return KIVDUXLogError(err, kRunBoolean, kRunBoolean, KIVDUX_SOURCE, 248);
      }
    }
    if (result.m_UndecidedChild) {
      // A child that no retry could decide: the round changes nothing (its leaves go back
      // to their kinds, its decisions are dropped) and the run fails.
      for (BooleanStackElemStruct& entry : result.m_LeavesToGrow) entry.m_Node->SetMatterSide(entry.m_OriginalSide);
      m_OperationCode = requested;
      const KIVDUXErrorTypes err = m_DeferredError.load() != KIVDUXNoError ? m_DeferredError.load() : KIVDUXFailure;
      return KIVDUXLogError(err, kRunBoolean, kRunBoolean, KIVDUX_SOURCE, 258);
    }
    ApplyDecisions(result.m_Decisions);
    {
      PhaseTimer timer(m_PerfoSpy, "LeavesClassification");
      const KIVDUXErrorTypes err = ClassifyNewLeaves(result.m_ChildrenToClassify);
      if (err != KIVDUXNoError) m_DeferredError = err;
    }
    for (const NodeClassificationStruct& record : result.m_ChildrenToClassify)
      candidates.push_back({record.m_Node, record.m_SpatialNode});
    for (KIVDUXBSPTreeNode* node : result.m_SpatialLeavesPassed) spatialLeavesPassed.push_back(node);
    if (m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification) {
      PhaseTimer timer(m_PerfoSpy, "Blossoming");
      const KIVDUXErrorTypes err = Blossoming(result.m_LeavesToGrow, selector, level);
      if (err != KIVDUXNoError) {
        m_OperationCode = requested;
        return KIVDUXLogError(err, "KIVDUXBSPBooleanOperator::RunBooleanOperation (Blossoming)", kRunBoolean,
                              KIVDUX_SOURCE, 265);
      }
    }
    // The pieces still to push at a grown leaf add their matter to what the first piece
    // made there: for an intersection that is a union inside the leaf's cell.
    if (m_OperationCode == KIVDUXBSPBooleanIntersection) m_OperationCode = KIVDUXBSPBooleanUnion;
    m_NbPieces = 0;
    for (const BooleanStackElemStruct& element : level) m_NbPieces += static_cast<uint32_t>(element.m_Pieces.size());
  }
  m_OperationCode = requested;

  // Simplification and rebuild change the tree, which an intersection without
  // modification must leave as it found it.
  const bool modifies = m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification;
  if (simplify && modifies) {
    PhaseTimer timer(m_PerfoSpy, "Simplify");
    SimplifyPhase(candidates);
  }
  if (modifies && m_UpdateVisuSwitchedOff && m_TreeModified) m_BSP->SetVisuStale(true);
  if (m_RebuildNbSteps != 0 && modifies && !m_BSP->IsVisuStale()) RebuildImpactedSpatialSubtrees(spatialLeavesPassed);
  m_ImpactedSpatialNodes = std::move(spatialLeavesPassed);

  if (m_UpdateVisu && m_TreeModified.load() != m_VisuModified.load()) {
    KIVDUXLogPlain(std::string("/!\\ : ") + kRunBoolean,
                   " : bspHasBeenModified (" + std::to_string(m_TreeModified.load() ? 1 : 0) +
                       ") != visuHasBeenModified (" + std::to_string(m_VisuModified.load() ? 1 : 0) + ")");
  }
  return m_DeferredError.load();
}

void KIVDUXBSPBooleanOperator::RebuildImpactedSpatialSubtrees(
    const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& spatialLeavesPassed) {
  // A failed rebuild keeps the old subtree: the tree stays valid and the run reports it.
  const KIVDUXErrorTypes err = m_BSP->RebuildOldTreeNode(spatialLeavesPassed, m_RebuildNbSteps);
  if (err != KIVDUXNoError)
    RecordDeferredError(KIVDUXLogError(err, "KIVDUXBSPTree::RebuildOldTreeNode", kRunBoolean, KIVDUX_SOURCE, 300));
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RefreshStaleVisu(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                                                           KIVDUXBSPVisuCallback* listener) {
  if (!tree.IsVisuStale()) return KIVDUXNoError;
  // The old polygons are held until the listener has been told of their removal.
  std::vector<KIVDUXBSPPolygon*> removed;
  if (listener) removed = DisplayPolygons(tree);
  const std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held = Hold(removed);
  KIVDUXBSPVisuOperator visu(tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  const KIVDUXErrorTypes err = visu.Run();
  if (err == KIVDUXNoError) tree.SetVisuStale(false);
  // Even after a failure the listener learns what the nodes show now.
  if (listener) {
    std::vector<KIVDUXBSPPolygon*> added = DisplayPolygons(tree);
    if (!removed.empty()) listener->OnPolygonsRemoved(removed);
    if (!added.empty()) listener->OnPolygonsAdded(added);
  }
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "KIVDUXBSPVisuOperator::Run", "KIVDUXBSPBooleanOperator::RefreshStaleVisu",
                          KIVDUX_SOURCE, 311);
  return KIVDUXNoError;
}
