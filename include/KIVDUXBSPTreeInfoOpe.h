#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXErrorTypes.h"
#include <cstdint>

class KIVDUXBSPTree;

// Shape statistics of a tree, from one breadth-first walk: depth (0 for a lone root),
// widest level, number of nodes and of leaves. A tree without root gives zeros.
class KIVDUXBSPTreeInfoOpe {
public:
  explicit KIVDUXBSPTreeInfoOpe(KIVDUXBSPTree* tree);
  KIVDUXBSPTreeInfoOpe(const KIVDUXBSPTreeInfoOpe&) = delete;
  KIVDUXBSPTreeInfoOpe& operator=(const KIVDUXBSPTreeInfoOpe&) = delete;

  KIVDUXErrorTypes Run();

  uint32_t GetDepth() const { return m_Depth; }
  uint64_t GetMaxWidth() const { return m_MaxWidth; }
  uint64_t GetNbNodes() const { return m_NbNodes; }
  uint64_t GetNbLeaves() const { return m_NbLeaves; }

private:
  KIVDUXScopedRef<KIVDUXBSPTree> m_Tree;
  uint32_t m_Depth = 0;
  uint64_t m_MaxWidth = 0;
  uint64_t m_NbNodes = 0;
  uint64_t m_NbLeaves = 0;
};
KIVDUX_EXPORTED_END
