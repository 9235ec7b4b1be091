#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>
#include <utility>
#include <vector>

// A convex tool as a stack of truncated cones: the side outline from the bottom rim up,
// cone k spanning points k and k + 1.
struct DUXAnalyticalTool {
  std::vector<std::pair<float, float>> m_ProfilePoints;  // (radius, height)
  int32_t m_NbTruncatedCones = 0;
  bool m_Cutting = true;      // given to every element of the cones' profiles
  int32_t m_Convexity = 0;    // 1 when the tool is convex
};
KIVDUX_EXPORTED_END
