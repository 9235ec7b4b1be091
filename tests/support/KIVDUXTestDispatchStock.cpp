#include "KIVDUXTestDispatchStock.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"

#include "KIVDUXBSPPlane.h"

KIVDUXTestDispatchStock::KIVDUXTestDispatchStock(const KIVMathBox& box, double ratio)
    : m_Factory(KIVDUXCreateObjectFactory(false)), m_Tree(new KIVDUXBSPTree(m_Factory)), m_Box(box) {
  m_Tree->BuildRootNode();
  m_Tree->SetOBB(KIVMathOBB(box));
  KIVHULMDEDBSPSpatialPartition partition(m_Tree->GetRootNode(), m_Factory, box);
  m_Partitioned = partition.Subdivide(ratio) == KIVDUXNoError;
}

KIVDUXTestDispatchStock::~KIVDUXTestDispatchStock() {
  m_Tree->Release();
  delete m_Factory;
}

std::vector<KIVDUXTestOperandCell> KIVDUXTestDispatchStock::SpatialLeafCells() const {
  // The partition's planes are axis-aligned; what lies below a spatial-partition leaf
  // (the solid) is not visited.
  std::vector<KIVDUXTestOperandCell> cells;
  std::vector<KIVDUXTestOperandCell> pending{{Root(), m_Box}};
  while (!pending.empty()) {
    const KIVDUXTestOperandCell cell = pending.back();
    pending.pop_back();
    if (!cell.leaf || !cell.leaf->IsSpartialPartitionNode()) continue;
    if (cell.leaf->IsASpatialPartitionLeaf()) {
      cells.push_back(cell);
      continue;
    }
    const KIVDUXBSPPlane* plane = cell.leaf->GetPlane();
    int axis = 0;
    while (axis < 3 && plane->GetCoefficient(axis) == 0.0) ++axis;
    if (axis == 3) return {};
    const double coefficient = plane->GetCoefficient(axis);
    const double position = -plane->GetCoefficient(3) / coefficient;
    KIVDUXTestOperandCell below{nullptr, cell.box}, above{nullptr, cell.box};
    below.box.high[axis] = position;
    above.box.low[axis] = position;
    KIVDUXTestOperandCell left = coefficient > 0 ? below : above;
    KIVDUXTestOperandCell right = coefficient > 0 ? above : below;
    left.leaf = cell.leaf->GetLeftChild();
    right.leaf = cell.leaf->GetRightChild();
    pending.push_back(left);
    pending.push_back(right);
  }
  return cells;
}

std::set<const KIVDUXBSPTreeNode*> KIVDUXTestDispatchStock::SpatialLeavesMeeting(
    const std::vector<KIVMathBox>& boxes) const {
  std::set<const KIVDUXBSPTreeNode*> meeting;
  for (const KIVDUXTestOperandCell& cell : SpatialLeafCells()) {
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
