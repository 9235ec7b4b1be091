#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

#include <cstdint>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPTree;
class KIVDUXBSPTreeNode;

// Makes one subtree (or the whole tree) afresh from the display polygons of its inner
// nodes: the visible surface inside the subtree's cell, converted into a subtree that
// keeps only the planes that bound something. The new subtree takes the old one's place
// and cell and gets fresh display polygons; the old one stays whenever a step fails.
class KIVDUXBSPRecomputeTreeOpe {
public:
  enum Strategy : int32_t {
    BalancedTree = 0,    // the conversion's own choice of planes, faces sorted
    MinimizeSplits = 1   // the planes the old subtree used most, first
  };

  // Neither the tree nor the node is counted; a null node stands for the tree's root.
  KIVDUXBSPRecomputeTreeOpe(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* subTreeNodeToRecompute, Strategy strategy);
  ~KIVDUXBSPRecomputeTreeOpe();
  KIVDUXBSPRecomputeTreeOpe(const KIVDUXBSPRecomputeTreeOpe&) = default;
  KIVDUXBSPRecomputeTreeOpe& operator=(const KIVDUXBSPRecomputeTreeOpe&) = default;

  // Handed to the conversion, the region computation and the display operator.
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  // 49 for a strategy that is neither of the two.
  KIVDUXErrorTypes Run();

private:
  // Where each strategy reports its failures.
  struct MessageLines {
    const char* m_Function;
    int m_NoTree;
    int m_NoSubTree;
    int m_Conversion;
    int m_Region;
    int m_Display;
  };

  KIVDUXErrorTypes Run_BalancedTree();
  KIVDUXErrorTypes Run_MinimizeSplits();
  KIVDUXErrorTypes Recompute(const MessageLines& lines, bool minimizeSplits);

  KIVDUXBSPTree* m_pBSPTree = nullptr;
  KIVDUXBSPTreeNode* m_pSubTreeNodeToRecompute = nullptr;
  Strategy m_Strategy = BalancedTree;
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
};
KIVDUX_EXPORTED_END
