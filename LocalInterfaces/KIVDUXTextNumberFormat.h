#pragma once
#include "KIVDUXVisibility.h"
#include "KIVMathVector.h"
#include <charconv>
#include <cstdint>
#include <string>
KIVDUX_INTERNAL_BEGIN

// Numbers of the text exporters. A coordinate is written as an output stream writes a double
// at precision 7 in its default format (C's %.7g), without depending on the locale.
inline void KIVDUXAppendCoordinate(std::string& text, double value) {
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
  text.append(buffer, written.ptr);
}

inline void KIVDUXAppendUnsigned(std::string& text, uint64_t value) { text += std::to_string(value); }

// "x y z", without end of line.
inline void KIVDUXAppendPointCoordinates(std::string& text, const KIVMathPoint& p) {
  KIVDUXAppendCoordinate(text, p.x);
  text += ' ';
  KIVDUXAppendCoordinate(text, p.y);
  text += ' ';
  KIVDUXAppendCoordinate(text, p.z);
}
KIVDUX_INTERNAL_END
