#pragma once
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestOperand.h"
#include "KIVMathBox.h"

#include <set>
#include <vector>

// A stock tree cut into axis-aligned spatial cells: the box is the tree's box (so the
// root holds the box as its region) and its root leaf is pre-partitioned along longest
// sides with the given ratio; every final cell is an OUT leaf. The factory and the
// tree belong to the fixture.
class KIVDUXTestDispatchStock {
public:
  KIVDUXTestDispatchStock(const KIVMathBox& box, double ratio);
  ~KIVDUXTestDispatchStock();
  KIVDUXTestDispatchStock(const KIVDUXTestDispatchStock&) = delete;
  KIVDUXTestDispatchStock& operator=(const KIVDUXTestDispatchStock&) = delete;

  KIVDUXBSPObjectFactory* Factory() const { return m_Factory; }
  KIVDUXBSPTree* Tree() const { return m_Tree; }
  KIVDUXBSPTreeNode* Root() const { return m_Tree->GetRootNode(); }
  const KIVMathBox& Box() const { return m_Box; }
  bool IsPartitioned() const { return m_Partitioned; }

  // Every spatial-partition leaf with the box of its cell, found from the cut planes
  // alone (each must be axis-aligned, else the list is empty), never from a region.
  std::vector<KIVDUXTestOperandCell> SpatialLeafCells() const;
  // The spatial-partition leaves holding matter (all but OUT leaves) whose cell meets
  // one of the boxes (touching counts), by a scan over all of them.
  std::set<const KIVDUXBSPTreeNode*> SpatialLeavesMeeting(const std::vector<KIVMathBox>& boxes) const;

private:
  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  KIVDUXBSPTree* m_Tree = nullptr;
  KIVMathBox m_Box;
  bool m_Partitioned = false;
};

// A convex piece holding the six faces of box, with box as its own box.
KIVDUXBSPPieceOfOperand KIVDUXTestDispatchBoxPiece(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box);
