#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathBox.h"

#include <cstdint>

class KIVDUXBSPTreeNode;

// One cell of a spatial pre-partition: its axis-aligned box and the node (not counted:
// its mother holds it) that stands for it. The depth counts the cuts above the cell.
struct CellOfPartition {
  KIVMathBox m_Box;
  KIVDUXBSPTreeNode* m_Node = nullptr;
  uint32_t m_Depth = 0;
};
KIVDUX_EXPORTED_END
