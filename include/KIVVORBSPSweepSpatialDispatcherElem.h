#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPieceOfOperand.h"

#include <cstdint>

#include <oneapi/tbb/concurrent_vector.h>

class KIVDUXBSPTreeNode;

namespace KIVVORBSPSweepSpatialDispatcherNS {

// The operand pieces that stand at one node of the first operand's tree. A vector of
// elements is the second operand of the boolean and the level list of the dispatcher.
struct DispatcherElem {
  DispatcherElem() = default;
  DispatcherElem(const DispatcherElem&) = default;
  DispatcherElem(DispatcherElem&&) = default;
  DispatcherElem& operator=(const DispatcherElem&) = default;
  DispatcherElem& operator=(DispatcherElem&&) = default;
  // Derived elements may be destroyed through this type.
  virtual ~DispatcherElem() = default;

  oneapi::tbb::concurrent_vector<KIVDUXBSPPieceOfOperand> m_Pieces;
  // Not counted. A null node in an element handed to the boolean stands for its start node.
  KIVDUXBSPTreeNode* m_Node = nullptr;
  // Not counted: the spatial-partition node that governs m_Node, or null.
  KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
  // Node levels below the start of the dispatch.
  uint64_t m_Level = 0;
};

}  // namespace KIVVORBSPSweepSpatialDispatcherNS
KIVDUX_EXPORTED_END
