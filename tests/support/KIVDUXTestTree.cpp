/*
 * Builds small BSP trees by hand and writes them as text for comparison. Trees grow from the
 * leaves up: each new inner node takes over the caller's hold on its two children, and the tree
 * takes over the hold on its root. A node passed on this way is no longer the caller's to release.
 * Planes are not released here, so the caller keeps its own hold on them.
 */
#include "KIVDUXTestTree.h"

#include <cstdio>
#include <utility>

KIVDUXBSPTreeNode* KIVDUXTestTreeLeaf(KIVDUXTestTreeSide side) { return new KIVDUXBSPTreeNode(side); }

KIVDUXBSPTreeNode* KIVDUXTestTreeInner(KIVDUXBSPPlane* plane, KIVDUXBSPTreeNode* left, KIVDUXBSPTreeNode* right) {
  KIVDUXBSPTreeNode* node = new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::InnerNode);
  node->SetPlane(plane);
  node->SetLeftChild(left);
  node->SetRightChild(right);
  // The mother now holds them: the caller's hold passes to it.
  KIVDUXBSPTreeNode::ReleaseObject(left);
  KIVDUXBSPTreeNode::ReleaseObject(right);
  return node;
}

// Every inner node uses the same plane. Length 2 going right gives [p|b|[p|b|e]], with b the
// branch leaf and e the end leaf; length 0 gives the end leaf alone.
KIVDUXBSPTreeNode* KIVDUXTestTreeChain(size_t length, bool continueRight, KIVDUXBSPPlane* plane,
                                       KIVDUXTestTreeSide branchSide, KIVDUXTestTreeSide endSide) {
  KIVDUXBSPTreeNode* below = KIVDUXTestTreeLeaf(endSide);
  for (size_t k = 0; k < length; ++k) {
    // Each level needs a fresh leaf, because its hold is handed to the inner node.
    KIVDUXBSPTreeNode* branch = KIVDUXTestTreeLeaf(branchSide);
    below = continueRight ? KIVDUXTestTreeInner(plane, branch, below) : KIVDUXTestTreeInner(plane, below, branch);
  }
  return below;
}

KIVDUXBSPTree* KIVDUXTestTreeConvexCell(const std::vector<KIVDUXBSPPlane*>& planes) {
  KIVDUXBSPTreeNode* below = KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide);
  // Counts down so that planes[0] ends at the root; two planes give [p0|[p1|I|O]|O]. Testing
  // before the decrement ends the loop at zero, and no planes leave one inside leaf.
  for (size_t k = planes.size(); k-- > 0;)
    below = KIVDUXTestTreeInner(planes[k], below, KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide));
  return KIVDUXTestTreeWithRoot(below).Detach();
}

std::string KIVDUXTestTreeDescribe(const KIVDUXBSPTreeNode* node) {
  // Tokens are written in pre-order from a work list: a node, then the text between
  // and after its children.
  std::string out;
  // An entry holds either a node or a text. The explicit stack keeps long chains from using up the
  // call stack.
  std::vector<std::pair<const KIVDUXBSPTreeNode*, const char*>> pending{{node, nullptr}};
  while (!pending.empty()) {
    auto [current, text] = pending.back();
    pending.pop_back();
    // Text is tested first, since its node is null too and would otherwise print as a missing
    // child.
    if (text) {
      out += text;
      continue;
    }
    if (!current) {
      out += "#";
      continue;
    }
    if (current->IsALeaf() && current->GetMatterSide() != KIVDUXBSPTreeNode::InnerNode) {
      const KIVDUXTestTreeSide side = current->GetMatterSide();
      out += side == KIVDUXBSPTreeNode::InSide ? "I" : side == KIVDUXBSPTreeNode::OutSide ? "O" : "-";
      continue;
    }
    out += "[";
    if (const KIVDUXBSPPlane* plane = current->GetPlane()) {
      char buffer[128];
      // %g keeps six significant digits, so planes that differ beyond that read the same.
      std::snprintf(buffer, sizeof buffer, "%g,%g,%g,%g", (*plane)[0], (*plane)[1], (*plane)[2], (*plane)[3]);
      out += buffer;
    } else {
      out += "?";
    }
    out += "|";
    // Pushed in reverse, as the last entry is taken first: left child, bar, right child, bracket.
    pending.push_back({nullptr, "]"});
    pending.push_back({current->GetRightChild(), nullptr});
    pending.push_back({nullptr, "|"});
    pending.push_back({current->GetLeftChild(), nullptr});
  }
  return out;
}

KIVDUXBSPTreeNode* KIVDUXTestTreeFull(size_t height, KIVDUXBSPPlane* plane, const std::vector<KIVDUXTestTreeSide>& sides) {
  std::vector<KIVDUXBSPTreeNode*> level;
  for (KIVDUXTestTreeSide side : sides) level.push_back(KIVDUXTestTreeLeaf(side));
  for (size_t h = 0; h < height; ++h) {
    std::vector<KIVDUXBSPTreeNode*> above;
    for (size_t k = 0; k + 1 < level.size(); k += 2) above.push_back(KIVDUXTestTreeInner(plane, level[k], level[k + 1]));
    level.swap(above);
  }
  return level.empty() ? nullptr : level.front();
}

KIVDUXScopedRef<KIVDUXBSPPolygon> KIVDUXTestTreeLonePolygon() {
  KIVDUXScopedRef<KIVDUXBSPPlane> support = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(new KIVDUXBSPPlane(0, 0, 1, -7));
  return KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(support.Get(), 0));
}

KIVDUXScopedRef<KIVDUXBSPPlane> KIVDUXTestTreePlane(double a, double b, double c, double d) {
  return KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(new KIVDUXBSPPlane(a, b, c, d));
}

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestTreeWithRoot(KIVDUXBSPTreeNode* root) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(nullptr));
  tree->SetRootNode(root);
  // The tree must have the root before this hold is given up, or the node could be freed first.
  KIVDUXBSPTreeNode::ReleaseObject(root);
  return tree;
}
