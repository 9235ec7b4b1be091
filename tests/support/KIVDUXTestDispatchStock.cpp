/*
 * Builds a tree over a box, has its root leaf split into cells and reads those cells back from the
 * tree. The constructor runs the partition, SpatialLeafCells recovers the cell boxes, and
 * SpatialLeavesMeeting filters them by matter and overlap.
 */
#include "KIVDUXTestDispatchStock.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"

#include <map>

KIVDUXTestDispatchStock::KIVDUXTestDispatchStock(const KIVMathBox& box, double ratio)
    : m_Factory(KIVDUXCreateObjectFactory(false)), m_Tree(new KIVDUXBSPTree(m_Factory)), m_Box(box) {
  m_Tree->BuildRootNode();
  m_Tree->SetOBB(KIVMathOBB(box));
  KIVHULMDEDBSPSpatialPartition partition(m_Tree->GetRootNode(), m_Factory, box);
  // A failed subdivision is only recorded, so a caller has to ask IsPartitioned before relying on
  // the cells.
  m_Partitioned = partition.Subdivide(ratio) == KIVDUXNoError;
}

KIVDUXTestDispatchStock::~KIVDUXTestDispatchStock() {
  // The tree was built on the factory, so it is released first.
  m_Tree->Release();
  delete m_Factory;
}

std::vector<KIVDUXTestOperandCell> KIVDUXTestDispatchStock::SpatialLeafCells() const {
  // The cell of a spatial-partition leaf is the union of the cells of the leaves below
  // it (or its own when it is a leaf).
  bool axisAligned = false;
  const std::vector<KIVDUXTestOperandCell> leaves = KIVDUXTestOperandLeafCells(Root(), m_Box, axisAligned);
  if (!axisAligned) return {};
  // Keyed by node address, so the order of the returned list can differ between runs.
  std::map<const KIVDUXBSPTreeNode*, KIVMathBox> cells;
  for (const KIVDUXTestOperandCell& leaf : leaves) {
    // Climbs from the leaf, itself included, to the nearest partition leaf; a leaf with none is
    // dropped.
    const KIVDUXBSPTreeNode* node = leaf.leaf;
    while (node && !node->IsASpatialPartitionLeaf()) node = node->GetMother();
    if (node) cells[node].AddInside(leaf.box);
  }
  std::vector<KIVDUXTestOperandCell> result;
  for (const auto& [node, cell] : cells) result.push_back({node, cell});
  return result;
}

std::set<const KIVDUXBSPTreeNode*> KIVDUXTestDispatchStock::SpatialLeavesMeeting(
    const std::vector<KIVMathBox>& boxes) const {
  std::set<const KIVDUXBSPTreeNode*> meeting;
  for (const KIVDUXTestOperandCell& cell : SpatialLeafCells()) {
    // Tests the node itself: one split further is kept even if all leaves below it are OUT.
    if (cell.leaf->IsALeaf() && cell.leaf->GetMatterSide() == KIVDUXBSPTreeNode::OutSide) continue;
    for (const KIVMathBox& box : boxes)
      if (cell.box.IsIntersecting(box)) meeting.insert(cell.leaf);
  }
  return meeting;
}

KIVDUXBSPPieceOfOperand KIVDUXTestDispatchBoxPiece(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(factory, box));
  return KIVDUXBSPPieceOfOperand(polyhedron.Get(), KIVDUXBSPConvex, KIVMathOBB(box), nullptr);
}
