// Region members of the tree and the node: the whole-tree computation, its freshness
// query, the gathers of regions and the on-demand region of one node.
#include "KIVDUXBSPNodeRegionBuilder.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRegionSplit.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {
constexpr size_t kGatherReserve = 1024;
// Longer than any tree's depth: only a cycle of mother links reaches it.
constexpr size_t kMaxMotherChainLength = UINT32_MAX;

// Pre-order below start, each node before its right subtree, the right before the left.
template <class Visit> void WalkSubtree(KIVDUXBSPTreeNode* start, Visit&& visit) {
  std::vector<KIVDUXBSPTreeNode*> pending;
  if (start) pending.push_back(start);
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    visit(node);
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
}

void AppendCounted(std::vector<KIVDUXBSPPolyhedron*>& list, KIVDUXBSPPolyhedron* region) {
  region->AddRef();
  list.push_back(region);
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPTree::ComputeAllRegionOfTree() {
  KIVDUXBSPNodeRegionBuilder builder(this);
  builder.SetObjectFactory(m_Factory);
  builder.SetForceUpdate(false);
  const KIVDUXErrorTypes err = builder.Run();
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain("KIVDUXBSPTree::ComputeAllRegionOfTree", " : error in NodeRegionBuilder.Run !!!");
    return err;
  }
  return KIVDUXNoError;
}

uint8_t KIVDUXBSPTree::AreNodesRegionsUpToDate() const {
  std::vector<const KIVDUXBSPTreeNode*> pending;
  if (m_Root) pending.push_back(m_Root);
  while (!pending.empty()) {
    const KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node->IsRegionUpToDate()) return 0;
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
  return 1;
}

std::vector<KIVDUXBSPPolyhedron*> KIVDUXBSPTree::GatherRegionForAllInternalLeafs(KIVDUXErrorTypes& err,
                                                                                KIVDUXBSPTreeNode* start) {
  return GatherRegionForAllLeaves(err, KIVDUXBSPTreeNode::InSide, start);
}

std::vector<KIVDUXBSPPolyhedron*> KIVDUXBSPTree::GatherRegionForAllOutLeaves(KIVDUXErrorTypes& err,
                                                                            KIVDUXBSPTreeNode* start) {
  return GatherRegionForAllLeaves(err, KIVDUXBSPTreeNode::OutSide, start);
}

std::vector<KIVDUXBSPPolyhedron*> KIVDUXBSPTree::GatherRegionForAllLeaves(KIVDUXErrorTypes& err,
                                                                         KIVDUXBSPTreeNode::MatterSide side,
                                                                         KIVDUXBSPTreeNode* start) {
  std::vector<KIVDUXBSPPolyhedron*> regions;
  err = ComputeAllRegionOfTree();
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain("KIVDUXBSPTree::GatherRegionForAllLeaves", " : error in ComputeAllRegionOfTree !!!");
    return regions;
  }
  regions.reserve(kGatherReserve);
  // The computation may have replaced nodes: the walk starts from the current root.
  WalkSubtree(start ? start : m_Root, [&](KIVDUXBSPTreeNode* node) {
    if (node->IsALeaf() && node->GetMatterSide() == side && node->GetBoundaryPolyhedron())
      AppendCounted(regions, node->GetBoundaryPolyhedron());
  });
  return regions;
}

std::vector<KIVDUXBSPPolyhedron*> KIVDUXBSPTree::GatherRegionForAllNodes(KIVDUXErrorTypes& err,
                                                                        KIVDUXBSPTreeNode* start) {
  std::vector<KIVDUXBSPPolyhedron*> regions;
  err = ComputeAllRegionOfTree();
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain("KIVDUXBSPTree::GatherRegionForAllNodes", " : error in ComputeAllRegionOfTree !!!");
    return regions;
  }
  regions.reserve(kGatherReserve);
  WalkSubtree(start ? start : m_Root, [&](KIVDUXBSPTreeNode* node) {
    if (node->GetBoundaryPolyhedron()) AppendCounted(regions, node->GetBoundaryPolyhedron());
  });
  return regions;
}

KIVDUXErrorTypes KIVDUXBSPTree::GatherRegionForAllNodes(KIVDUXBSPTreeNode* start,
                                                        std::vector<KIVDUXBSPPolyhedron*>& inLeaves,
                                                        std::vector<KIVDUXBSPPolyhedron*>& outLeaves,
                                                        std::vector<KIVDUXBSPPolyhedron*>& innerNodes) {
  const KIVDUXErrorTypes err = ComputeAllRegionOfTree();
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain("KIVDUXBSPTree::GatherRegionForAllNodes", " : error in ComputeAllRegionOfTree !!!");
    return KIVDUXFailure;
  }
  WalkSubtree(start ? start : m_Root, [&](KIVDUXBSPTreeNode* node) {
    KIVDUXBSPPolyhedron* region = node->GetBoundaryPolyhedron();
    if (!region) return;
    if (!node->IsALeaf())
      AppendCounted(innerNodes, region);
    else if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide)
      AppendCounted(inLeaves, region);
    else if (node->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      AppendCounted(outLeaves, region);
  });
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::ComputeRegionAtNode(KIVDUXBSPPolyhedron* rootRegion,
                                                        KIVDUXBSPObjectFactory* factory) {
  static constexpr const char* kName = "KIVDUXBSPTreeNode::ComputeRegionAtNode";
  if (m_BoundaryPolyhedron) return KIVDUXNoError;
  if (!m_Mother) {
    SetBoundaryPolyhedron(rootRegion);
    return KIVDUXNoError;
  }
  // Ancestors up to the nearest one with a region (or the root), each with the side of
  // the climb; the regions below that one are cut again from it.
  // Mother links form chains towards a root; the bound only guards a corrupted cycle.
  std::vector<KIVDUXBSPTreeNode*> ancestors;
  KIVDUXBSPTreeNode* child = this;
  while (KIVDUXBSPTreeNode* mother = child->GetMother()) {
    if (ancestors.size() >= kMaxMotherChainLength) {
      KIVDUXLogPlain(kName, " : mother chain too long");
      return KIVDUXFailure;
    }
    ancestors.push_back(mother);
    if (mother->IsRegionAvailable()) break;
    child = mother;
  }
  if (m_RegionUpToDate) return KIVDUXNoError;
  KIVDUXBSPTreeNode* top = ancestors.back();
  if (!top->IsRegionAvailable()) top->SetBoundaryPolyhedron(rootRegion);
  if (!top->IsRegionAvailable()) {
    KIVDUXLogPlain(kName, " : no reference region");
    return KIVDUXFailure;
  }
  for (size_t k = ancestors.size(); k-- > 0;) {
    KIVDUXBSPTreeNode* ancestor = ancestors[k];
    // Below the top an ancestor's region comes from its mother's cut: none means its
    // cell is empty, and the reference region would be far too large for it.
    if (!ancestor->IsRegionAvailable()) {
      KIVDUXLogPlain(kName, " : empty cell above the node");
      return KIVDUXFailure;
    }
    KIVDUXBSPRegionSplit split;
    const KIVDUXErrorTypes err = split.Run(ancestor->GetPlane(), ancestor->GetBoundaryPolyhedron(), factory);
    if (err != KIVDUXNoError) {
      KIVDUXLogPlain(kName, " : error in PolyhedronSplitter.Run()");
      return err;
    }
    // The plane of an ancestor may miss its cell: no sub-hyperplane then.
    KIVDUXBSPPolygon* subHyperplane = split.GetCutPolygon();
    if (subHyperplane) subHyperplane->SetAttribute(ancestor->GetAttribute());
    ancestor->SetSubHyperplane(subHyperplane);
    ancestor->SetRegionIsUpToDate(true);
    if (ancestor->GetLeftChild()) ancestor->GetLeftChild()->SetBoundaryPolyhedron(split.GetNegativePart());
    if (ancestor->GetRightChild()) ancestor->GetRightChild()->SetBoundaryPolyhedron(split.GetPositivePart());
  }
  if (!m_BoundaryPolyhedron) {
    KIVDUXLogPlain(kName, " : empty cell at the node");
    return KIVDUXFailure;
  }
  return KIVDUXNoError;
}
