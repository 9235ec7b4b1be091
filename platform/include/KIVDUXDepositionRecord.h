#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

class KIVDUXBSPPolyhedron;

// What the stock reports for each deposition batch in machine mode.
struct KIVDUXDepositionRecord {
  int32_t m_MoveIndex = 0;                       // last move index before the batch
  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;   // borrowed for the call
  int32_t m_Reserved1 = 1;                       // the system always writes 1
  int32_t m_Reserved2 = 1;                       // the system always writes 1
  bool m_ReservedFlag = false;                   // the system always writes false
};
KIVDUX_EXPORTED_END
