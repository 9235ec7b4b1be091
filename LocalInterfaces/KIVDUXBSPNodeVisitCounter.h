#pragma once
#include "KIVDUXVisibility.h"
#include <cstdint>
KIVDUX_INTERNAL_BEGIN

// Process-wide count of the nodes that the subtree release takes from its work lists.
// It lets a test bound the work of a release by the size of the subtree, which a clock
// cannot do reliably. Added per level or per pass, so it costs nothing per node.
class KIVDUXBSPNodeVisitCounter {
public:
  static void Add(uint64_t visits);
  static uint64_t Get();
  static void Reset();
};
KIVDUX_INTERNAL_END
