#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPNodeGrowth.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTrace.h"

#include <unordered_map>

// The box tree: a chain of the six face planes of the box whose one inner cell stands for
// the inside of the box, every chain node knowing its region and sub-hyperplane.
KIVDUXBSPTree::KIVDUXBSPTree(const KIVMathOBB& box, KIVDUXBSPObjectFactory* factory,
                             KIVDUXBSPTreeNode::MatterSide side)
    : KIVDUXBSPTree(factory) {
  m_OBB = box;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> held =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXBSPNewObject<KIVDUXBSPPolyhedron>(box, m_Factory));
  if (!held) {
    m_BoxTreeStatus = KIVDUXFailure;
  } else if (held->GetNbPolygons() == 0) {
    // An unset box has no face: its chain would be a lone open leaf that looks built.
    KIVDUXLogPlain("/!\\ : KIVDUXBSPTree::KIVDUXBSPTree", " : empty box, no box tree");
    m_BoxTreeStatus = KIVDUXFailure;
  } else {
    // The operator holds a reference to this tree while it runs and gives it back before
    // the constructor ends, so the count is back at its one holder.
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*held, nullptr);
    conversion.m_CheckInput = false;  // pieces made inside the library
    conversion.m_ObjectFactory = m_Factory;
    conversion.m_IsConvex = true;
    conversion.SetTree(this, nullptr);
    m_BoxTreeStatus = conversion.Run();
  }
  if (m_BoxTreeStatus != KIVDUXNoError || !m_Root) {
    if (m_BoxTreeStatus == KIVDUXNoError) m_BoxTreeStatus = KIVDUXFailure;
    // A half-made chain is no box: the tree keeps one open leaf, never a missing root.
    if (KIVDUXBSPTreeNode* root = KIVDUXBSPBuildRootNode(*this)) root->SetLeaf(KIVDUXBSPTreeNode::OpenSide);
    return;
  }
  InitRegionAndHyperplanesForBoxTree(held.Get());
  held.Reset();
  if (side == KIVDUXBSPTreeNode::InSide) return;
  IterateOverNodeAndCallFunction([side](KIVDUXBSPTreeNode* node, bool&) {
    if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) node->SetMatterSide(side);
  });
}

void KIVDUXBSPTree::InitRegionAndHyperplanesForBoxTree(KIVDUXBSPPolyhedron* box) {
  if (!box) return;
  std::unordered_map<const KIVDUXBSPPlane*, KIVDUXBSPPolygon*> faceOfPlane;
  for (KIVDUXBSPPolygon* face : box->GetPolygons())
    if (face) faceOfPlane[face->GetSupportingPlane()] = face;  // a later face on one plane wins

  auto continuesChain = [](const KIVDUXBSPTreeNode* child) {
    return child && !(child->IsALeaf() && child->GetMatterSide() == KIVDUXBSPTreeNode::OutSide);
  };
  // One chain node per face plus the final leaf: the walk is bounded by that length.
  const size_t maxSteps = box->GetPolygons().size() + 1;
  KIVDUXBSPTreeNode* node = m_Root;
  for (size_t step = 0; node && step < maxSteps; ++step) {
    if (node->GetPlane()) {
      const auto found = faceOfPlane.find(node->GetPlane());
      node->SetSubHyperplane(found != faceOfPlane.end() ? found->second : nullptr);
    }
    node->SetBoundaryPolyhedron(box);
    node->SetRegionIsUpToDate(true);
    if (continuesChain(node->GetLeftChild()))
      node = node->GetLeftChild();
    else if (continuesChain(node->GetRightChild()))
      node = node->GetRightChild();
    else
      node = nullptr;
  }
}

KIVDUXBSPTreeNode* KIVDUXBSPTree::FindBoxCell(bool markSpatialNodes) {
  // Below every inner node of the chain exactly one child is an OUT leaf.
  KIVDUXBSPTreeNode* node = GetRootNode();
  const uint32_t maxSteps = GetDepth() + 1;
  for (uint32_t step = 0; node && step <= maxSteps; ++step) {
    if (markSpatialNodes) node->SetSpatialPartionFlag(true);
    if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) return node;
    KIVDUXBSPTreeNode* left = node->GetLeftChild();
    KIVDUXBSPTreeNode* right = node->GetRightChild();
    if (left && left->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      node = right;
    else if (right && right->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      node = left;
    else
      return nullptr;
  }
  return nullptr;
}
