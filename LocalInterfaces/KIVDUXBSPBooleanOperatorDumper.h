#pragma once
#include "KIVDUXVisibility.h"

#include <atomic>
#include <cstdint>
KIVDUX_INTERNAL_BEGIN

// Process-wide counters of the boolean operator, printed when the library unloads.
// Nothing increments them yet: the report shows zeros.
struct KIVDUXBSPBooleanOperatorDumper {
  static std::atomic<uint32_t> NbRegionClassified;
  static std::atomic<uint32_t> NbPointsClassified;
  static std::atomic<uint32_t> NbPointsTotal;
  static std::atomic<uint32_t> NbCoplanarPolygon;
  static std::atomic<uint32_t> NbSplittingSetOfPolygon;
  // Writes the five report lines, in this order, to the trace stream.
  static void WriteReport();
};
KIVDUX_INTERNAL_END
