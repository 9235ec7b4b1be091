// Display members of the tree.
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"

#include <vector>

KIVDUXErrorTypes KIVDUXBSPTree::CollectVisuPolygon(std::vector<KIVDUXBSPPolyhedron*>& out,
                                                   KIVDUXBSPTreeNode* start) const {
  std::vector<KIVDUXBSPTreeNode*> pending;
  if (KIVDUXBSPTreeNode* first = start ? start : m_Root) pending.push_back(first);
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    // A node that became a leaf may still hold its old display polyhedron: that is no
    // longer surface, and export and rebuilds must not read it.
    if (!node->IsALeaf() && node->GetVisuPolyhedron()) out.push_back(node->GetVisuPolyhedron());
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
  return KIVDUXNoError;
}
