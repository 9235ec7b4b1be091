#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXDepositionListener.h"
#include <cstdint>

class KIVDUXTool;

// A move request: play the scenario's moves up to the target index.
class KIVDUXMoveToolSettings {
public:
  virtual ~KIVDUXMoveToolSettings() = default;

  KIVDUXDepositionListener* m_DepositionListener = nullptr;  // not owned; null: none
  uint8_t m_MachineMode = 0;
  int32_t m_TargetMoveIndex = 0;
  int32_t m_ChordalMode = 0;          // not 0: chordal tool discretisation
  double m_ChordalTolerance = 0.05;
  int32_t m_NbParallelsPerCircle = 20;
  int32_t m_NbMeridians = 16;

  // True when the host asks the simulation to stop.
  virtual bool IsInterruptionRequested() = 0;
  virtual void NotifyToolChange(KIVDUXTool* tool) = 0;
  // The cutting index reached plus 1.
  virtual void NotifyProgress(int progress) = 0;
  virtual double GetMinimalPlayableTime() const = 0;
};
KIVDUX_EXPORTED_END
