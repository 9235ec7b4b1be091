#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPNewObject.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"
KIVDUX_INTERNAL_BEGIN

// Node creation and growth shared by the operators that build trees. Errors are codes:
// an allocation failure is reported, never thrown across the library's interface.

// The tree's root, made as an open leaf when there is none; null when it cannot be made.
inline KIVDUXBSPTreeNode* KIVDUXBSPBuildRootNode(KIVDUXBSPTree& tree) noexcept {
  try {
    return tree.BuildRootNode();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Turns the leaf `node` into an inner node on `plane` with two new children of the given
// kinds; the mother is the children's only holder, so `left` and `right` are borrowed.
// Both children are made before the node is touched: on failure the node is unchanged
// and 1 is returned. A node that still has children is first made a leaf, so that its
// old subtree is taken apart without recursion.
inline KIVDUXErrorTypes KIVDUXBSPGrowNode(KIVDUXBSPTreeNode* node, KIVDUXBSPPlane* plane,
                                          KIVDUXBSPTreeNode::MatterSide leftSide,
                                          KIVDUXBSPTreeNode::MatterSide rightSide, KIVDUXBSPTreeNode*& left,
                                          KIVDUXBSPTreeNode*& right) noexcept {
  left = right = nullptr;
  if (!node || !plane) return KIVDUXFailure;
  KIVDUXBSPTreeNode* newLeft = KIVDUXBSPNewObject<KIVDUXBSPTreeNode>(leftSide);
  KIVDUXBSPTreeNode* newRight = newLeft ? KIVDUXBSPNewObject<KIVDUXBSPTreeNode>(rightSide) : nullptr;
  if (!newRight) {
    KIVDUXBSPTreeNode::ReleaseObject(newLeft);
    return KIVDUXFailure;
  }
  if (!node->IsALeaf()) node->SetLeaf(node->GetMatterSide());
  node->SetPlane(plane);
  node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  node->SetLeftChild(newLeft);
  node->SetRightChild(newRight);
  newLeft->Release();
  newRight->Release();
  left = newLeft;
  right = newRight;
  return KIVDUXNoError;
}
KIVDUX_INTERNAL_END
