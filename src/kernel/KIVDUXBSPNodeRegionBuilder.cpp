#include "KIVDUXBSPNodeRegionBuilder.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXParallel.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPRegionSplit.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace {
constexpr const char* kRunName = "KIVDUXBSPNodeRegionBuilder::Run";
constexpr const char* kComputeName = "KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions";
constexpr const char* kParallelTaskName = "KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions::ComputeOneNodeRegion";

// From this many stale pending entries on, the whole pending list is cut in parallel.
constexpr size_t kParallelStaleThreshold = 10;

bool IsOutLeaf(const KIVDUXBSPTreeNode* node) {
  return node && node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::OutSide;
}

// A subtree that lies in an empty cell: its nodes have no region and no sub-hyperplane,
// and that is their up-to-date state.
void MarkSubtreeAsEmptyCell(KIVDUXBSPTreeNode* top) {
  std::vector<KIVDUXBSPTreeNode*> pending{top};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    node->SetBoundaryPolyhedron(nullptr);
    node->SetSubHyperplane(nullptr);
    node->SetRegionIsUpToDate(true);
    pending.push_back(node->GetLeftChild());
    pending.push_back(node->GetRightChild());
  }
}
}  // namespace

// What one node's step found: nothing to do (a leaf), only a descent, or a cut of its region.
struct KIVDUXBSPNodeRegionBuilder::NodeCut {
  enum Kind { Nothing, Descend, Cut };
  KIVDUXBSPTreeNode* node = nullptr;
  Kind kind = Nothing;
  KIVDUXErrorTypes code = KIVDUXNoError;
  KIVDUXBSPRegionSplit split;
};

void KIVDUXBSPNodeRegionBuilder::PendingList::Push(KIVDUXBSPTreeNode* node) {
  const bool upToDate = node && node->IsRegionUpToDate();
  entries.push_back({node, upToDate});
  if (!upToDate) ++staleCount;
}

KIVDUXBSPNodeRegionBuilder::PendingNode KIVDUXBSPNodeRegionBuilder::PendingList::PopFront() {
  const PendingNode entry = entries.front();
  entries.pop_front();
  if (!entry.upToDate) --staleCount;
  return entry;
}

KIVDUXBSPNodeRegionBuilder::KIVDUXBSPNodeRegionBuilder(KIVDUXBSPTree* tree) : m_Tree(tree) {
  if (m_Tree) m_Tree->AddRef();
}

KIVDUXBSPNodeRegionBuilder::~KIVDUXBSPNodeRegionBuilder() { KIVDUXBSPTree::ReleaseObject(m_Tree); }

KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::Run() {
  if (!m_Tree) return KIVDUXFailure;
  if (!m_Tree->AreNodesRegionsUpToDate() || m_ForceUpdate) {
    KIVDUXBSPTreeNode* root = m_Tree->GetRootNode();
    if (!root) return KIVDUXLogError(KIVDUXFailure, kRunName, kRunName, KIVDUX_SOURCE, 88);
    const KIVDUXErrorTypes err = ComputeNodesRegions(root, m_ForceUpdate);
    if (err != KIVDUXNoError) return KIVDUXLogError(err, kComputeName, kRunName, KIVDUX_SOURCE, 94);
  }
  if (m_SimplifySameMatterLeaves) {
    const KIVDUXErrorTypes err = m_Tree->SimplifySameMatterSideLeaves(nullptr, nullptr);
    if (err != KIVDUXNoError)
      return KIVDUXLogError(err, "KIVDUXBSPTree::SimplifySameMatterSideLeaves", kRunName, KIVDUX_SOURCE, 101);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions(KIVDUXBSPTreeNode* root, bool force) {
  if (!root) return KIVDUXLogError(KIVDUXFailure, kComputeName, kComputeName, KIVDUX_SOURCE, 116);
  // Every computation may remove nodes, which can leave foldable leaf pairs behind.
  m_SimplifySameMatterLeaves = true;
  PendingList pending;
  pending.Push(root);
  while (!pending.entries.empty()) {
    if (pending.staleCount >= kParallelStaleThreshold) {
      const KIVDUXErrorTypes err = TreatAllPendingInParallel(pending, force);
      if (err != KIVDUXNoError) return err;
      continue;
    }
    // Small lists go one node at a time, so that freshly appended children count at once.
    NodeCut cut;
    KIVDUXErrorTypes err = CutNodeRegion(pending.PopFront().node, force, false, cut);
    if (err == KIVDUXNoError) err = ApplyNodeCut(cut, force, false, pending);
    if (err != KIVDUXNoError) return err;
  }
  return KIVDUXNoError;
}

// Reads the tree only, so that the parallel road may run it for many nodes at once.
KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::CutNodeRegion(KIVDUXBSPTreeNode* node, bool force, bool parallelRoad,
                                                           NodeCut& cut) const {
  cut.node = node;
  if (!node) return KIVDUXLogError(KIVDUXFailure, kComputeName, kComputeName, KIVDUX_SOURCE, 319);
  if (node->IsALeaf()) return KIVDUXNoError;
  KIVDUXBSPTreeNode* left = node->GetLeftChild();
  KIVDUXBSPTreeNode* right = node->GetRightChild();
  if (!left || !right) return KIVDUXFailure;
  KIVDUXBSPPolyhedron* region = node->GetBoundaryPolyhedron();
  if (!region) {
    if (!parallelRoad) return KIVDUXLogNullPointer("pMotherPolyhedron", kComputeName, KIVDUX_SOURCE, 326);
    KIVPYXOutput::GetOut() << "Null pMotherPolyhedron in KIVDUXBSPNodeRegionBuilder::ComputeNodesRegions at "
                           << static_cast<int32_t>(163) << KIVPYXEndl;
    return KIVDUXFailure;
  }
  // A stale node is recomputed even when its children are fresh, else its flag would
  // never be set again.
  const bool recompute = force || !node->IsRegionUpToDate() || !left->IsRegionUpToDate() ||
                         !right->IsRegionUpToDate() || !node->GetSubHyperplane();
  if (!recompute) {
    cut.kind = NodeCut::Descend;
    return KIVDUXNoError;
  }
  const KIVDUXErrorTypes err = cut.split.Run(node->GetPlane(), region, m_ObjectFactory);
  if (err != KIVDUXNoError) {
    if (!parallelRoad) return KIVDUXLogError(err, "PolyhedronSplitter Failed", kComputeName, KIVDUX_SOURCE, 371);
    KIVDUXLogPlain(kParallelTaskName, " : error in PolyhedronSplitter.Run !!!");
    return err;
  }
  if (!cut.split.GetNegativePart() && !cut.split.GetPositivePart())
    return KIVDUXLogError(KIVDUXFailure, "PolyhedronSplitter Failed", kComputeName, KIVDUX_SOURCE, 385);
  cut.kind = NodeCut::Cut;
  return KIVDUXNoError;
}

// Writes one node's cut into the tree; the only step that changes the tree.
KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::ApplyNodeCut(NodeCut& cut, bool force, bool parallelRoad,
                                                          PendingList& pending) {
  KIVDUXBSPTreeNode* node = cut.node;
  if (cut.kind == NodeCut::Nothing) return KIVDUXNoError;
  KIVDUXBSPTreeNode* left = node->GetLeftChild();
  KIVDUXBSPTreeNode* right = node->GetRightChild();
  if (cut.kind == NodeCut::Descend) {
    pending.Push(left);
    pending.Push(right);
    return KIVDUXNoError;
  }
  KIVDUXBSPPolyhedron* negative = cut.split.GetNegativePart();
  KIVDUXBSPPolyhedron* positive = cut.split.GetPositivePart();
  // A plane that misses the cell leaves one side empty. The node stays when that side is
  // void anyway, and always in the spatial partition; otherwise it is useless and goes.
  const bool keepNode = (negative && positive) || (!negative && IsOutLeaf(left)) || (!positive && IsOutLeaf(right)) ||
                        node->IsSpartialPartitionNode();
  if (!keepNode) {
    if (parallelRoad)
      KIVDUXLogError(KIVDUXFailure, "CC Region Unsuppported yet in SimplifyMode...", kComputeName, KIVDUX_SOURCE, 256);
    return RemoveNode(node, negative != nullptr, pending);
  }

  if (force || !node->IsRegionUpToDate()) {
    KIVDUXBSPPolygon* subHyperplane = cut.split.GetCutPolygon();
    if (subHyperplane) subHyperplane->SetAttribute(node->GetAttribute());
    node->SetSubHyperplane(subHyperplane);
    node->SetRegionIsUpToDate(true);
  }
  KIVDUXBSPTreeNode* children[2] = {left, right};
  KIVDUXBSPPolyhedron* parts[2] = {negative, positive};
  for (int k = 0; k < 2; ++k) {
    KIVDUXBSPTreeNode* child = children[k];
    if (!parts[k] && !child->IsALeaf()) {
      // Only a spatial-partition node keeps a subtree in an empty cell.
      MarkSubtreeAsEmptyCell(child);
      continue;
    }
    if (force || !child->IsRegionUpToDate()) {
      child->SetBoundaryPolyhedron(parts[k]);
      if (child->IsALeaf()) child->SetRegionIsUpToDate(true);
    }
    // Fresh inner children are walked too: stale nodes may lie below them.
    if (!child->IsALeaf()) pending.Push(child);
  }
  return KIVDUXNoError;
}

// The node's plane misses its cell and the empty side is not void: the child on the
// occupied side takes the node's place and its whole cell; the other subtree goes.
KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::RemoveNode(KIVDUXBSPTreeNode* node, bool keepLeft, PendingList& pending) {
  KIVDUXBSPTreeNode::MotherSide side = KIVDUXBSPTreeNode::NoMother;
  KIVDUXBSPTreeNode* mother = node->GetMother(side);
  const bool isRoot = !mother && m_Tree->GetRootNode() == node;
  if ((!mother && !isRoot) || (mother && side == KIVDUXBSPTreeNode::NoMother)) {
    KIVPYXOutput::GetOut() << "@@@@@ Pb dans NodeRegionBuilder" << KIVPYXEndl;
    return KIVDUXFailure;
  }
  KIVDUXScopedRef<KIVDUXBSPTreeNode> nodeHold = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(node);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> keep =
      KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(keepLeft ? node->GetLeftChild() : node->GetRightChild());
  KIVDUXScopedRef<KIVDUXBSPTreeNode> dropped =
      KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(keepLeft ? node->GetRightChild() : node->GetLeftChild());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(node->GetBoundaryPolyhedron());

  // Detached first, so that the node's end releases no subtree through its destructor.
  node->SetLeftChild(nullptr);
  node->SetRightChild(nullptr);
  if (mother) {
    if (side == KIVDUXBSPTreeNode::LeftSide)
      mother->SetLeftChild(keep.Get());
    else
      mother->SetRightChild(keep.Get());
  } else {
    m_Tree->SetRootNode(keep.Get());
    keep->SetMother(nullptr);
  }
  nodeHold.Reset();

  keep->SetBoundaryPolyhedron(region.Get());
  if (keep->IsALeaf())
    keep->SetRegionIsUpToDate(true);
  else
    pending.Push(keep.Get());

  if (dropped) {
    dropped->SetMother(nullptr);
    KIVDUXBSPTreeNode* subtree = dropped.Detach();
    KIVDUXBSPTreeNode::FastKillSubTree(subtree);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPNodeRegionBuilder::TreatAllPendingInParallel(PendingList& pending, bool force) {
  std::vector<PendingNode> level(pending.entries.begin(), pending.entries.end());
  pending.entries.clear();
  pending.staleCount = 0;
  std::vector<NodeCut> cuts(level.size());
  // Tasks only read the tree and make new polyhedra; the tree is changed afterwards, in
  // list order, so that both roads give the same tree and the same codes.
  KIVDUXParallelFor(
      level.size(), 2, [&](size_t i) { cuts[i].code = CutNodeRegion(level[i].node, force, true, cuts[i]); },
      KIVDUXSerialSwitch::Ignore);
  for (NodeCut& cut : cuts) {
    if (cut.code != KIVDUXNoError) {
      // The task could only write its plain line; the node without cell is reported here.
      if (cut.node && !cut.node->IsALeaf() && !cut.node->GetBoundaryPolyhedron())
        return KIVDUXLogError(cut.code, kComputeName, kComputeName, KIVDUX_SOURCE, 235);
      return cut.code;
    }
    const KIVDUXErrorTypes err = ApplyNodeCut(cut, force, true, pending);
    if (err != KIVDUXNoError) return err;
  }
  return KIVDUXNoError;
}
