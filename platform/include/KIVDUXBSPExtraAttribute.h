/*
 * A small value type, copied freely and compared field by field, with no link to the object that
 * carries it.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

// Colour and identifier carried by nodes and polygons.
struct KIVDUXBSPExtraAttribute {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  // A default attribute therefore differs from (0, 0, 0, 0, 0): the colours match but -1 is not 0.
  int32_t id = -1;

  constexpr KIVDUXBSPExtraAttribute() = default;
  constexpr KIVDUXBSPExtraAttribute(uint8_t ir, uint8_t ig, uint8_t ib, uint8_t ia, int32_t iid)
      : r(ir), g(ig), b(ib), a(ia), id(iid) {}
  bool operator==(const KIVDUXBSPExtraAttribute& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a && id == o.id;
  }
  bool operator!=(const KIVDUXBSPExtraAttribute& o) const { return !(*this == o); }
};
KIVDUX_EXPORTED_END
