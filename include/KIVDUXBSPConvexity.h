#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

// What is known of an operand piece's shape. Only the value 0 counts as convex for
// every consumer (split shortcut, chain growth, face-plane classification).
enum KIVDUXBSPConvexity : int32_t {
  KIVDUXBSPConvex = 0,
  KIVDUXBSPNotConvex = 1
};

// Callers that hold a "convex" boolean store its negation: true gives 0.
inline constexpr KIVDUXBSPConvexity KIVDUXBSPConvexityFromFlag(bool isConvex) noexcept {
  return isConvex ? KIVDUXBSPConvex : KIVDUXBSPNotConvex;
}
KIVDUX_EXPORTED_END
