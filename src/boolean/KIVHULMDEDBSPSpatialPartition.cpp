/*
 * Cuts a leaf of the tree into empty cells by halving its box across the longest side, until that
 * side is small enough compared with the same side of the whole box. Subdivide checks the input
 * and the predicted depth before it touches the tree, then calls SubdivideStep until the work list
 * is empty. Each step takes the last cell and either closes it as an OutSide leaf or makes it an
 * inner node whose two open children go back on the list. After a failure the pending cells are
 * closed without further cuts.
 */
#include "KIVHULMDEDBSPSpatialPartition.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"

#include <cmath>
#include <string>
#include <utility>

namespace {
const char* const kSubdivide = "KIVHULMDEDBSPSpatialPartition::Subdivide";
const char* const kSubdivideStep = "KIVHULMDEDBSPSpatialPartition::SubdivideStep";
}  // namespace

bool KIVHULMDEDBSPSpatialPartition::IsPartitionableBox(const KIVMathBox& box) {
  if (!box.IsSet()) return false;
  for (int axis = 0; axis < 3; ++axis) {
    const double size = box.high[axis] - box.low[axis];
    // Finite corners are not enough: from -1e308 to 1e308 the size overflows to infinity. The
    // negated comparison refuses zero and negative sizes.
    if (!std::isfinite(box.low[axis]) || !std::isfinite(box.high[axis]) || !std::isfinite(size) || !(size > 0.0))
      return false;
  }
  return true;
}

bool KIVHULMDEDBSPSpatialPartition::IsPartitionableRatio(double ratio) {
  return std::isfinite(ratio) && ratio > 0.0;
}

// Turns a leaf into an inner node of the spatial partition. Both children start as OpenSide, so
// the caller must cut them further or give them a matter side. The returned pointers carry no
// reference of their own and last only as long as the node keeps its children.
void KIVHULMDEDBSPSpatialPartition::CutSpatialCell(KIVDUXBSPTreeNode* node, KIVDUXBSPPlane* plane,
                                                   KIVDUXBSPTreeNode*& left, KIVDUXBSPTreeNode*& right) {
  node->SetPlane(plane);
  node->SetSpatialPartionFlag(true);
  node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  // The mother's references are the children's only holders once the scope ends.
  KIVDUXScopedRef<KIVDUXBSPTreeNode> newLeft =
      KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::OpenSide));
  KIVDUXScopedRef<KIVDUXBSPTreeNode> newRight =
      KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::OpenSide));
  node->SetLeftChild(newLeft.Get());
  node->SetRightChild(newRight.Get());
  left = newLeft.Get();
  right = newRight.Get();
}

KIVHULMDEDBSPSpatialPartition::KIVHULMDEDBSPSpatialPartition(KIVDUXBSPTreeNode* node, KIVDUXBSPObjectFactory* factory,
                                                             const KIVMathBox& box)
    : m_Node(node), m_Factory(factory), m_Box(box) {
  if (m_Node) m_Node->AddRef();
  // These sizes of the whole box stay fixed while cells shrink; they are the denominators of the
  // stop test.
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = box.high[axis] - box.low[axis];
}

KIVHULMDEDBSPSpatialPartition::KIVHULMDEDBSPSpatialPartition(const KIVHULMDEDBSPSpatialPartition& other)
    : m_Node(other.m_Node),
      m_Factory(other.m_Factory),
      m_Box(other.m_Box),
      m_Ratio(other.m_Ratio),
      m_WorkList(other.m_WorkList) {
  if (m_Node) m_Node->AddRef();
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = other.m_Extents[axis];
}

KIVHULMDEDBSPSpatialPartition& KIVHULMDEDBSPSpatialPartition::operator=(const KIVHULMDEDBSPSpatialPartition& other) {
  if (this == &other) return *this;
  KIVDUXBSPTreeNode::Replace(m_Node, other.m_Node);
  m_Factory = other.m_Factory;
  m_Box = other.m_Box;
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = other.m_Extents[axis];
  m_Ratio = other.m_Ratio;
  m_WorkList = other.m_WorkList;
  return *this;
}

KIVHULMDEDBSPSpatialPartition::~KIVHULMDEDBSPSpatialPartition() {
  KIVDUXBSPTreeNode::ReleaseObject(std::exchange(m_Node, nullptr));
}

// The comparison is strict, so on equal sides the lowest axis wins: a 2 x 2 x 1 box gives axis 0.
// PredictDepth and SubdivideStep both rely on this same choice.
std::pair<double, unsigned char> KIVHULMDEDBSPSpatialPartition::GetLongestSide(const KIVMathBox& box) {
  std::pair<double, unsigned char> longest(box.high[0] - box.low[0], 0);
  for (unsigned char axis = 1; axis < 3; ++axis) {
    const double size = box.high[axis] - box.low[axis];
    if (size > longest.first) longest = {size, axis};
  }
  return longest;
}

// Leaves the plane null and both halves untouched when there is no factory or the axis is out of
// range, so the caller must test the plane before using the halves.
void KIVHULMDEDBSPSpatialPartition::SplitABoxAlongLongestSide(const KIVMathBox& box, unsigned char axis,
                                                              KIVDUXBSPPlane*& plane, KIVMathBox& positiveHalf,
                                                              KIVMathBox& negativeHalf) const {
  plane = nullptr;
  if (!m_Factory || axis > 2) return;
  // A side from 2 to 6 on axis 0 gives middle 4 and the equation (1, 0, 0, -4), with halves 2 to 4
  // and 4 to 6.
  const double middle = (box.low[axis] + box.high[axis]) * 0.5;
  double equation[4] = {0.0, 0.0, 0.0, -middle};
  equation[axis] = 1.0;
  bool flipped = false;
  plane = m_Factory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped,
                                 KIVDUXBSPObjectFactory::ModeAllowFlip);
  KIVMathBox highHalf = box;
  KIVMathBox lowHalf = box;
  highHalf.set = lowHalf.set = true;
  highHalf.low[axis] = middle;
  lowHalf.high[axis] = middle;
  // A shared plane facing -axis has the low half in front of it: the right child,
  // which stands for the front, must get the low half then.
  positiveHalf = flipped ? lowHalf : highHalf;
  negativeHalf = flipped ? highHalf : lowHalf;
}

// Finds the largest depth, up to kMaxDepth, whose 2^depth cells fit the memory budget. The result
// is 0 when even two cells would exceed it.
uint32_t KIVHULMDEDBSPSpatialPartition::GetMaxDepthInMemory() {
  // Each cell costs two nodes (itself and its share of the inner nodes) and about one
  // plane with its entry in the factory's table.
  const uint64_t bytesPerCell = 2 * sizeof(KIVDUXBSPTreeNode) + sizeof(KIVDUXBSPPlane) + 64;
  uint32_t depth = 0;
  while (depth < kMaxDepth && (uint64_t(1) << (depth + 1)) * bytesPerCell <= kMemoryBudget) ++depth;
  return depth;
}

// Follows a single cell, since a cut in the middle gives halves of equal size and one path stands
// for all. For a 4 x 2 x 1 box and ratio 0.5 the cell becomes 2 x 2 x 1, 1 x 2 x 1, then 1 x 1 x
// 1, where 1 / 4 is below 0.5: depth 3, so 8 cells. A result of kMaxDepth + 1 means the ratio was
// not reached within the limit.
uint32_t KIVHULMDEDBSPSpatialPartition::PredictDepth(double ratio) const {
  KIVMathBox cell(0.0, 0.0, 0.0, m_Extents[0], m_Extents[1], m_Extents[2]);
  uint32_t depth = 0;
  // Each pass halves one side, so the loop ends after at most kMaxDepth + 1 passes.
  while (depth <= kMaxDepth) {
    const std::pair<double, unsigned char> longest = GetLongestSide(cell);
    if (ratio > longest.first / m_Extents[longest.second]) break;
    cell.high[longest.second] *= 0.5;
    ++depth;
  }
  return depth;
}

KIVDUXErrorTypes KIVHULMDEDBSPSpatialPartition::Subdivide(double ratio) {
  if (!m_Node) return KIVDUXLogNullPointer("m_Node", kSubdivide, KIVDUX_SOURCE, 124);
  if (!m_Node->IsALeaf())
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPSpatialPartition::Subdivide : the node to partition is not a leaf",
                          kSubdivide, KIVDUX_SOURCE, 126);
  // A flat or unbounded box never gets small compared with itself, and a ratio that
  // is not positive is never reached: either would cut for ever.
  if (!IsPartitionableBox(m_Box))
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPSpatialPartition::Subdivide : bad box", kSubdivide,
                          KIVDUX_SOURCE, 131);
  if (!IsPartitionableRatio(ratio))
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPSpatialPartition::Subdivide : bad ratio", kSubdivide,
                          KIVDUX_SOURCE, 134);
  // Both depth limits are tested before the first cut, so a refused ratio leaves the node an
  // unchanged leaf.
  const uint32_t depth = PredictDepth(ratio);
  if (depth > kMaxDepth)
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPSpatialPartition::Subdivide : ratio too small", kSubdivide,
                          KIVDUX_SOURCE, 137);
  if (depth > GetMaxDepthInMemory())
    return KIVDUXLogError(KIVDUXImpossibleCase,
                          "KIVHULMDEDBSPSpatialPartition::Subdivide : " + std::to_string(uint64_t(1) << depth) +
                              " cells would not fit in memory",
                          kSubdivide, KIVDUX_SOURCE, 141);

  m_Ratio = ratio;
  m_WorkList.clear();
  // The list works as a stack. Going depth first, it holds at most one waiting sibling per level
  // besides the current cell, not a whole level of cells.
  m_WorkList.push_back({m_Box, m_Node, 0});
  KIVDUXErrorTypes result = KIVDUXNoError;
  while (!m_WorkList.empty()) {
    if (result != KIVDUXNoError) {
      // After a failure the cells still pending are closed as empty leaves, so the
      // tree stays one that every walk accepts.
      if (KIVDUXBSPTreeNode* pending = m_WorkList.back().m_Node) pending->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
      m_WorkList.pop_back();
      continue;
    }
    result = SubdivideStep();
  }
  return result;
}

// Treats the last cell of the list. Every path removes that cell, failures included; otherwise the
// loop in Subdivide would not end.
KIVDUXErrorTypes KIVHULMDEDBSPSpatialPartition::SubdivideStep() {
  if (m_WorkList.empty()) return KIVDUXNoError;
  // This is a copy because the entry is popped before its box and depth are last used.
  const CellOfPartition cell = m_WorkList.back();
  KIVDUXBSPTreeNode* node = cell.m_Node;
  if (!node) {
    m_WorkList.pop_back();
    return KIVDUXLogNullPointer("CurrentNode", kSubdivideStep, KIVDUX_SOURCE, 163);
  }
  const std::pair<double, unsigned char> longest = GetLongestSide(cell.m_Box);
  // Only the longest side is compared, with its own extent in the whole box. The test is strict: a
  // side at exactly the ratio is cut once more. A ratio above 1 keeps the whole box as one cell.
  if (m_Ratio > longest.first / m_Extents[longest.second]) {
    node->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
    m_WorkList.pop_back();
    return KIVDUXNoError;
  }
  // PredictDepth halves sizes, while real cells get theirs from rounded corners, so the two could
  // differ slightly. This bound ends the cutting whatever the rounding does.
  if (cell.m_Depth >= kMaxDepth) {
    node->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
    m_WorkList.pop_back();
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPSpatialPartition::SubdivideStep : maximal depth reached",
                          kSubdivideStep, KIVDUX_SOURCE, 174);
  }

  KIVDUXBSPPlane* rawPlane = nullptr;
  KIVMathBox positiveHalf, negativeHalf;
  SplitABoxAlongLongestSide(cell.m_Box, longest.second, rawPlane, positiveHalf, negativeHalf);
  // The scoped reference takes over the one received from the factory and gives it back on every
  // way out of the step.
  KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(rawPlane);
  m_WorkList.pop_back();
  if (!plane) {
    // An inner node without a plane would read as a hole: the cell stays an empty leaf.
    node->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
    return KIVDUXLogNullPointer("Plane", kSubdivideStep, KIVDUX_SOURCE, 186);
  }
  KIVDUXBSPTreeNode* left = nullptr;
  KIVDUXBSPTreeNode* right = nullptr;
  CutSpatialCell(node, plane.Get(), left, right);
  // The positive half is treated next: depth first, front before back.
  m_WorkList.push_back({negativeHalf, left, cell.m_Depth + 1});
  m_WorkList.push_back({positiveHalf, right, cell.m_Depth + 1});
  return KIVDUXNoError;
}
