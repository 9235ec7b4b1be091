#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

// Three-valued answer of the exact predicates. It is unsigned: 0xFF is "behind",
// never -1, so that comparisons with the named constants are always meaningful.
typedef uint8_t KIVDUXExtendedBool;

inline constexpr KIVDUXExtendedBool KIVDUXTrue = 1;          // in front / true
inline constexpr KIVDUXExtendedBool KIVDUXNeither = 0;       // on the plane / neither
inline constexpr KIVDUXExtendedBool KIVDUXFalse = 0xFF;      // behind / false
inline constexpr KIVDUXExtendedBool KIVDUXNotEvaluated = 2;  // no answer exists for the input

inline constexpr KIVDUXExtendedBool KIVDUXInFront = KIVDUXTrue;
inline constexpr KIVDUXExtendedBool KIVDUXOnPlane = KIVDUXNeither;
inline constexpr KIVDUXExtendedBool KIVDUXBehind = KIVDUXFalse;

// Swaps in front and behind; "on" and "not evaluated" are their own opposites.
inline constexpr KIVDUXExtendedBool ExchangeBool(KIVDUXExtendedBool b) noexcept {
  return b == KIVDUXTrue ? KIVDUXFalse : (b == KIVDUXFalse ? KIVDUXTrue : b);
}

// Orientation values (edge orientation, polygon orientation in a polyhedron) are signed bytes.
typedef int8_t KIVDUXOrientation;
KIVDUX_EXPORTED_END
