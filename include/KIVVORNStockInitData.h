#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathOBB.h"
#include <cstdint>

class KIVDUXBSPVisuCallback;
class KIVDUXScenario;

// What the host gives the stock to start from; the stock keeps no reference to the record.
struct KIVVORNStockInitData {
  KIVDUXBSPVisuCallback* m_VisuCallback = nullptr;  // not owned, may be null
  KIVDUXScenario* m_Scenario = nullptr;             // the stock takes its own reference
  uint32_t m_SolidIndex = 0;                         // the scenario's solid that is the stock
  KIVMathOBB m_StockBox;                             // the solid when the stock is a box
  uint8_t m_StockIsBox = 0;
  uint8_t m_BoxHasMatter = 0;
};
KIVDUX_EXPORTED_END
