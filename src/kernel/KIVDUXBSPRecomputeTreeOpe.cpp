/*
 * Rebuilds a subtree of a BSP tree, or the whole tree, from the polygons displayed at its inner
 * nodes. Both strategies go through Recompute and differ in how the conversion picks its planes.
 * The steps are ordered so that the new tree is converted and shown in the old cell before it
 * takes the old subtree's place; a failure up to then leaves the old nodes linked.
 */
#include "KIVDUXBSPRecomputeTreeOpe.h"

#include "CMinimizeSplitsPlaneSelector.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSubTreeReplacement.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"

#include <memory>

KIVDUXBSPRecomputeTreeOpe::KIVDUXBSPRecomputeTreeOpe(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* subTreeNodeToRecompute,
                                                     Strategy strategy)
    : m_pBSPTree(tree), m_pSubTreeNodeToRecompute(subTreeNodeToRecompute), m_Strategy(strategy) {}

KIVDUXBSPRecomputeTreeOpe::~KIVDUXBSPRecomputeTreeOpe() {
  m_pBSPTree = nullptr;
  m_pSubTreeNodeToRecompute = nullptr;
  m_ObjectFactory = nullptr;
}

KIVDUXErrorTypes KIVDUXBSPRecomputeTreeOpe::Run() {
  switch (m_Strategy) {
    case BalancedTree:
      return Run_BalancedTree();
    case MinimizeSplits:
      return Run_MinimizeSplits();
  }
  // Reached only when m_Strategy holds a value outside the two cases.
  return KIVDUXImpossibleCase;
}

KIVDUXErrorTypes KIVDUXBSPRecomputeTreeOpe::Run_BalancedTree() {
  static constexpr MessageLines kLines{"KIVDUXBSPRecomputeTreeOpe::Run_BalancedTree", 75, 80, 103, 114, 124};
  return Recompute(kLines, false);
}

KIVDUXErrorTypes KIVDUXBSPRecomputeTreeOpe::Run_MinimizeSplits() {
  static constexpr MessageLines kLines{"KIVDUXBSPRecomputeTreeOpe::Run_MinimizeSplits", 264, 269, 306, 317, 327};
  return Recompute(kLines, true);
}

KIVDUXErrorTypes KIVDUXBSPRecomputeTreeOpe::Recompute(const MessageLines& lines, bool minimizeSplits) {
  if (!m_pBSPTree) return KIVDUXLogNullPointer("m_pBSPTree", lines.m_Function, KIVDUX_SOURCE, lines.m_NoTree);
  // Without a given node the root is taken, which rebuilds the whole tree.
  KIVDUXBSPTreeNode* subTree = m_pSubTreeNodeToRecompute ? m_pSubTreeNodeToRecompute : m_pBSPTree->GetRootNode();
  if (!subTree)
    return KIVDUXLogNullPointer("pSubTreeNodeToRecompute", lines.m_Function, KIVDUX_SOURCE, lines.m_NoSubTree);

  KIVDUXScopedRef<KIVDUXBSPPolyhedron> surface = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron);
  // Counts how many inner nodes use each plane, filled only when splits are to be minimized. A
  // plane that cuts at three nodes gets the count 3.
  KIVDUXBSPPlaneUseCounts planeUseCounts;
  bool holdsSpatialPartitionNodes = false;
  m_pBSPTree->IterateOverNodeAndCallFunction(
      [&](KIVDUXBSPTreeNode* node, bool&) {
        // Noted before leaves are skipped, because leaves can be such nodes too. It has to be
        // gathered now, since the old nodes are gone after the replacement.
        holdsSpatialPartitionNodes = holdsSpatialPartitionNodes || node->IsSpartialPartitionNode();
        if (node->IsALeaf()) return;
        if (minimizeSplits && node->GetPlane()) ++planeUseCounts[node->GetPlane()];
        if (const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron())
          surface->AddPolygonsOf(*display, false);
      },
      subTree);
  // With no displayed polygon there is nothing to build a tree from, and the old subtree stays as
  // it is.
  if (surface->GetNbPolygons() == 0) return KIVDUXFailure;

  // The selector is given the address of the counts, so both are kept as locals that live through
  // the conversion.
  CMinimizeSplitsPlaneSelector selector(&planeUseCounts);
  KIVDUXBSPSubTreeReplacement::ConversionSettings settings;
  settings.m_Factory = m_ObjectFactory;
  // Choosing by selector and sorting the polygons exclude each other: minimizing splits sets the
  // selector, balancing sets the sort flag.
  settings.m_Selector = minimizeSplits ? &selector : nullptr;
  settings.m_SortPolygons = !minimizeSplits;
  KIVDUXScopedRef<KIVDUXBSPTree> newTree;
  bool conversionFailed = false;
  const KIVDUXErrorTypes converted =
      KIVDUXBSPSubTreeReplacement::ConvertSurface(*surface, settings, newTree, conversionFailed);
  // The flag singles out a failure of the conversion itself, which is logged here; other error
  // codes are passed on without a log entry from this method.
  if (conversionFailed)
    return KIVDUXLogError(converted, "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", lines.m_Function,
                          KIVDUX_SOURCE, lines.m_Conversion);
  if (converted != KIVDUXNoError) return converted;

  if (!subTree->IsRegionAvailable()) {
    // The cell of a root without region is the tree's box. A region flag left set on a
    // node without region would stop the computation before it starts.
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
        new KIVDUXBSPPolyhedron(m_pBSPTree->GetOBB(), m_ObjectFactory));
    subTree->SetRegionIsUpToDate(false);
    const KIVDUXErrorTypes region = subTree->ComputeRegionAtNode(box.Get(), m_ObjectFactory);
    if (region != KIVDUXNoError)
      return KIVDUXLogError(region, "KIVDUXBSPTreeNode::ComputeRegionAtNode", lines.m_Function, KIVDUX_SOURCE,
                            lines.m_Region);
    // The region is dereferenced in the next step, so a computation that reports success but
    // leaves none must stop here.
    if (!subTree->IsRegionAvailable()) return KIVDUXFailure;
  }

  const KIVDUXErrorTypes shown =
      KIVDUXBSPSubTreeReplacement::ShowInCell(*newTree, *subTree->GetBoundaryPolyhedron(), m_ObjectFactory);
  if (shown != KIVDUXNoError)
    return KIVDUXLogError(shown, "KIVDUXBSPVisuOperator::Run", lines.m_Function, KIVDUX_SOURCE, lines.m_Display);

  // A mother that stays null marks the subtree as the root of the tree. The link is read before
  // the replacement, while the old node is still in place.
  KIVDUXBSPTreeNode* mother = nullptr;
  KIVDUXBSPTreeNode::MotherSide side = KIVDUXBSPTreeNode::NoMother;
  subTree->GetMotherAndSide(mother, side);
  const KIVDUXErrorTypes replaced = KIVDUXBSPSubTreeReplacement::Replace(*m_pBSPTree, *subTree, mother, side, *newTree);
  if (replaced != KIVDUXNoError) return replaced;
  // The listed spatial-partition leaves of the old subtree are gone; a list or counters
  // still naming them would hand freed nodes to the next rebuild.
  if (holdsSpatialPartitionNodes || !mother) m_pBSPTree->RefreshSpatialPartitionLeaves();
  return KIVDUXNoError;
}
