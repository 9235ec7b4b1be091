#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBase.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXScenarioSolid.h"
#include "KIVMathBox.h"
#include <cstddef>  // KIVRawCollPV.h uses size_t without including it
#include "KIVRawCollPV.h"

// What the host hands to the stock: the global box, the solids, and the moves with the
// trajectories and tools that play them.
class KIVDUXScenario : public KIVDUXBase {
public:
  virtual HRESULT GetGlobalBox(KIVMathBox& box) const = 0;
  // The trajectories (KIVVORNTrajectory*, one reference each for the caller), tools
  // (KIVDUXTool*, borrowed), machine trajectories (one reference each) and nozzles
  // (borrowed) that play moves start ... target - 1; entries of one index belong
  // together. The lists are appended to. The last two arguments must be 0 and false.
  virtual HRESULT GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                                           KIVRawCollPV& machineTrajectories, KIVRawCollPV& nozzles, int reserved,
                                           bool reservedFlag) const = 0;
  virtual HRESULT GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                                           int reserved, bool reservedFlag) const = 0;
  // Number of move indices: the moves are numbered 0 ... GetNbMoves() - 1, the last
  // index being the position reached once every move is played.
  virtual int GetNbMoves() const = 0;
  // Null, or a record that stays valid as long as the scenario.
  virtual const KIVDUXScenarioSolid* GetSolid(unsigned int index) const = 0;

protected:
  ~KIVDUXScenario() override = default;
};
KIVDUX_EXPORTED_END
