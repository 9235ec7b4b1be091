#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBase.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathBox.h"
#include <cstdint>

class KIVDUXAnalyticalTool;

// The host's tool: a milling tool or a deposition nozzle.
class KIVDUXTool : public KIVDUXBase {
public:
  struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 0;
  };
  enum : int32_t { KindPolyhedral = 0, KindAnalytical = 1, KindNozzle = 2 };

  // 0: the ink colour is to be used.
  virtual int IsInkColorIgnored() const = 0;
  virtual Color GetInkColor() const = 0;
  // Borrowed pointer.
  virtual KIVDUXAnalyticalTool* GetAnalyticalTool() const = 0;
  // A nozzle's box in its own frame (third axis along the tool axis); fails for a tool
  // that is no nozzle.
  virtual HRESULT GetNozzleBox(KIVMathBox& box) const = 0;

  int32_t m_Kind = KindAnalytical;

protected:
  ~KIVDUXTool() override = default;
};
KIVDUX_EXPORTED_END
