/*
 * Walks a tree level by level from its root, so that one pass yields its depth, widest level, node
 * count and leaf count.
 */
#include "KIVDUXBSPTreeInfoOpe.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <vector>

KIVDUXBSPTreeInfoOpe::KIVDUXBSPTreeInfoOpe(KIVDUXBSPTree* tree)
    : m_Tree(KIVDUXScopedRef<KIVDUXBSPTree>::Share(tree)) {}

KIVDUXErrorTypes KIVDUXBSPTreeInfoOpe::Run() {
  // Reset before the null check, so a failed run leaves zeros, not earlier results.
  m_Depth = 0;
  m_MaxWidth = 0;
  m_NbNodes = 0;
  m_NbLeaves = 0;
  if (!m_Tree) return KIVDUXLogNullPointer("m_Tree", "KIVDUXBSPTreeInfoOpe::Run", KIVDUX_SOURCE, 24);

  std::vector<const KIVDUXBSPTreeNode*> level;
  std::vector<const KIVDUXBSPTreeNode*> next;
  if (m_Tree->GetRootNode()) level.push_back(m_Tree->GetRootNode());
  for (uint32_t index = 0; !level.empty(); ++index) {
    // The root is level 0: a root with two leaf children gives depth 1, while a lone root gives 0,
    // as an empty tree does.
    m_Depth = index;
    m_MaxWidth = std::max<uint64_t>(m_MaxWidth, level.size());
    m_NbNodes += level.size();
    next.clear();
    for (const KIVDUXBSPTreeNode* node : level) {
      if (node->IsALeaf()) ++m_NbLeaves;
      if (node->GetLeftChild()) next.push_back(node->GetLeftChild());
      if (node->GetRightChild()) next.push_back(node->GetRightChild());
    }
    level.swap(next);
  }
  return KIVDUXNoError;
}
