// Rebuild of the subtrees below spatial-partition leaves.
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSubTreeReplacement.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
constexpr const char* kRebuildName = "KIVDUXBSPTree::RebuildOldTreeNode";
constexpr const char* kRebuildNodeName = "KIVDUXBSPTree::RebuildOldTreeNode::RebuildNode";
// Below this many subtrees the rebuilds run in the calling thread.
constexpr size_t kParallelRebuildThreshold = 8;

// One subtree to make afresh, with where it hangs: found before the parallel loop, since
// the rebuild of its sibling rewrites the other child field of the same mother.
struct SubTreeToRebuild {
  KIVDUXBSPTreeNode* m_Node = nullptr;
  KIVDUXBSPTreeNode* m_Mother = nullptr;
  KIVDUXBSPTreeNode::MotherSide m_Side = KIVDUXBSPTreeNode::NoMother;
  KIVDUXErrorTypes m_RegionStatus = KIVDUXNoError;
};

// The tree holds its listed leaves, so a leaf cut from the tree is still readable: it is
// in the tree when every link of its mother chain is matched by the mother's child
// field and the chain ends at the root. The bound only guards a corrupted cycle.
bool IsStillInTree(const KIVDUXBSPTreeNode* node, const KIVDUXBSPTreeNode* root) {
  if (!root) return false;
  uint64_t steps = 0;
  for (const KIVDUXBSPTreeNode* n = node; n && steps <= UINT32_MAX; ++steps) {
    if (n == root) return true;
    KIVDUXBSPTreeNode::MotherSide side = KIVDUXBSPTreeNode::NoMother;
    const KIVDUXBSPTreeNode* mother = n->GetMother(side);
    if (!mother || side == KIVDUXBSPTreeNode::NoMother) return false;
    n = mother;
  }
  return false;
}

void KeepFirstFailure(std::atomic<int32_t>& firstFailure, KIVDUXErrorTypes code) {
  if (code == KIVDUXNoError) return;
  int32_t expected = KIVDUXNoError;
  firstFailure.compare_exchange_strong(expected, code);
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPTree::RebuildOldTreeNode(const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& nodes,
                                                   uint64_t threshold) {
  std::vector<SubTreeToRebuild> toRebuild;
  // A leaf listed twice must not have its subtrees rebuilt twice, let alone by two tasks.
  std::unordered_set<KIVDUXBSPTreeNode*> listed;
  for (KIVDUXBSPTreeNode* node : nodes) {
    if (!node) continue;
    // A listed leaf cut from the tree is no leaf of this tree any more: rebuilding below
    // it would work on nodes that no display and no later operation sees.
    auto counter = m_RebuildCounters.find(node);
    if (counter == m_RebuildCounters.end() || !IsStillInTree(node, m_Root)) {
      KIVDUXLogPlain(kRebuildName, " : can not retrieve node !");
      return KIVDUXUndeterminableSide;
    }
    if (counter->second < INT32_MAX) ++counter->second;
    if (counter->second <= 0 || static_cast<uint64_t>(counter->second) <= threshold) continue;
    counter->second = 0;
    for (KIVDUXBSPTreeNode* child : {node->GetLeftChild(), node->GetRightChild()}) {
      if (!child || !listed.insert(child).second) continue;
      SubTreeToRebuild entry;
      entry.m_Node = child;
      child->GetMotherAndSide(entry.m_Mother, entry.m_Side);
      toRebuild.push_back(entry);
    }
  }
  // Left subtrees first, then right ones: the loop's first split then sends the two
  // children of one leaf to different tasks, so that the rebuild of a large cell does
  // not hold back its sibling's.
  std::stable_partition(toRebuild.begin(), toRebuild.end(),
                        [](const SubTreeToRebuild& entry) { return entry.m_Side != KIVDUXBSPTreeNode::RightSide; });

  // Missing regions are computed here, one subtree after the other: the computations of
  // two siblings would split the same ancestors and write the same nodes.
  for (SubTreeToRebuild& entry : toRebuild) {
    if (entry.m_Node->IsRegionAvailable()) continue;
    entry.m_Node->SetRegionIsUpToDate(false);
    entry.m_RegionStatus = entry.m_Node->ComputeRegionAtNode(nullptr, m_Factory);
    // Without its cell the new subtree could not be shown: the old one stays.
    if (entry.m_RegionStatus == KIVDUXNoError && !entry.m_Node->IsRegionAvailable())
      entry.m_RegionStatus = KIVDUXFailure;
    if (entry.m_RegionStatus != KIVDUXNoError) KIVDUXLogPlain(kRebuildNodeName, " error in ComputeRegionAtNode");
  }

  std::atomic<int32_t> firstFailure{KIVDUXNoError};
  KIVDUXParallelFor(toRebuild.size(), kParallelRebuildThreshold, [&](size_t k) {
    const SubTreeToRebuild& entry = toRebuild[k];
    if (entry.m_RegionStatus != KIVDUXNoError) {
      KeepFirstFailure(firstFailure, entry.m_RegionStatus);
      return;
    }
    KeepFirstFailure(firstFailure, RebuildSpatialSubTree(entry.m_Node, entry.m_Mother, entry.m_Side));
  });

  KIVPYXOutput::GetOut() << kRebuildName << " : NbRebuildNodes = " << static_cast<unsigned long long>(toRebuild.size())
                         << KIVPYXEndl;
  return static_cast<KIVDUXErrorTypes>(firstFailure.load());
}

KIVDUXErrorTypes KIVDUXBSPTree::RebuildSpatialSubTree(KIVDUXBSPTreeNode* node, KIVDUXBSPTreeNode* mother,
                                                      int side) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  // A subtree without visible surface in its cell has nothing to be rebuilt from.
  if (CollectVisuPolygon(displays, node) != KIVDUXNoError || displays.empty()) return KIVDUXNoError;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> surface =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(displays));
  if (surface->GetNbPolygons() == 0) return KIVDUXNoError;

  KIVDUXBSPSubTreeReplacement::ConversionSettings settings;
  settings.m_Factory = m_Factory;
  settings.m_ComputeVisu = true;
  KIVDUXScopedRef<KIVDUXBSPTree> newTree;
  bool conversionFailed = false;
  const KIVDUXErrorTypes converted =
      KIVDUXBSPSubTreeReplacement::ConvertSurface(*surface, settings, newTree, conversionFailed);
  if (converted != KIVDUXNoError) {
    if (conversionFailed) KIVDUXLogPlain(kRebuildNodeName, " error in KIVDUXBSPConvertPolyhedronToTreeOperator");
    return converted;
  }
  // A fresh subtree that is not smaller than the old one gains nothing, and every later
  // operation would pay for its extra nodes: the old one stays.
  uint64_t oldNodes = 0;
  IterateOverNodeAndCallFunction([&oldNodes](KIVDUXBSPTreeNode*, bool&) { ++oldNodes; }, node);
  if (newTree->GetNbNodes() >= oldNodes) return KIVDUXNoError;

  const KIVDUXErrorTypes shown =
      KIVDUXBSPSubTreeReplacement::ShowInCell(*newTree, *node->GetBoundaryPolyhedron(), m_Factory);
  if (shown != KIVDUXNoError) {
    KIVDUXLogPlain(kRebuildNodeName, " error in KIVDUXBSPVisuOperator");
    return shown;
  }
  return KIVDUXBSPSubTreeReplacement::Replace(*this, *node, mother, side, *newTree);
}

void KIVDUXBSPTree::RefreshSpatialPartitionLeaves() {
  // The old entries keep their references until the new ones are taken, so that no
  // listed node dies and no new node can take a listed address in between.
  std::map<KIVDUXBSPTreeNode*, int32_t> previous;
  previous.swap(m_RebuildCounters);
  std::vector<KIVDUXBSPTreeNode*> previousLeaves;
  previousLeaves.swap(m_SpatialPartitionLeaves);
  FillSpatialTreeNodesSet();
  for (auto& entry : m_RebuildCounters) {
    auto kept = previous.find(entry.first);
    if (kept != previous.end()) entry.second = kept->second;
  }
  for (KIVDUXBSPTreeNode* node : previousLeaves) node->Release();
  for (auto& entry : previous) entry.first->Release();
  if (m_SpatialPartitionLeaves.empty()) m_ContainsSpatialNodes = false;
}
