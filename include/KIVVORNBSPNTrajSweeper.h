#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPExtraAttribute.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXSweepElementaryStructure.h"

#include <cstdint>
#include <vector>

class KIVDUXAnalyticalTool;
class KIVDUXBSPSweepGenerator;
class KIVDUXBSPSweepGeneratorManager;
class KIVDUXPerfo;
class KIVDUXTool;
class KIVVORNTrajectory;

// Turns one tool moving along one trajectory into elementary sweeps: discretises the
// tool's profile into a polyline, asks the generator manager for the generator that suits
// the tool and the trajectory, runs it over a range of trajectory points and hands the
// convex pieces over, each polygon tagged with the tool's colour and the range's cutting
// index. Used by one thread at a time.
class KIVVORNBSPNTrajSweeper {
public:
  KIVVORNBSPNTrajSweeper() = default;
  KIVVORNBSPNTrajSweeper(const KIVVORNBSPNTrajSweeper&) = delete;
  KIVVORNBSPNTrajSweeper& operator=(const KIVVORNBSPNTrajSweeper&) = delete;
  ~KIVVORNBSPNTrajSweeper();

  // Not owned.
  void SetGeneratorManager(KIVDUXBSPSweepGeneratorManager* manager) { m_Manager = manager; }
  void SetPerfoSpy(KIVDUXPerfo* spy) { m_PerfoSpy = spy; }
  // Closes the profile upwards at height 100 (reversed scenarios).
  void SetReverse(bool reverse) { m_Reverse = reverse; }
  // 0 fixed counts, 1 chordal tolerance.
  void SetDiscretizationMode(int32_t mode) { m_DiscretizationMode = mode; }
  void SetChordalTolerance(double tolerance) { m_ChordalTolerance = tolerance; }
  void SetFixedDiscretizationParameters(int32_t meridians, int32_t parallelsPerCircle);

  KIVDUXErrorTypes SetTool(KIVDUXTool* tool);
  KIVDUXErrorTypes SetTrajectory(KIVVORNTrajectory* trajectory);
  // Sweeps the trajectory points start to end into the output.
  KIVDUXErrorTypes Run(uint32_t start, uint32_t end);
  KIVDUXErrorTypes ComputeElementarySweep3X(uint32_t start, uint32_t end, const KIVDUXBSPExtraAttribute* attribute,
                                            std::vector<KIVDUXSweepElementaryStructure>& output);

  std::vector<KIVDUXSweepElementaryStructure>& GetOutput() { return m_Output; }
  KIVDUXBSPSweepGenerator* GetGenerator() const { return m_BSPSweeper; }
  KIVDUXAnalyticalTool* GetDiscretizedTool() const { return m_DiscretizedTool; }
  const double* GetToolAxis() const { return m_ToolAxis; }
  int32_t GetDiscretizationMode() const { return m_DiscretizationMode; }
  double GetChordalTolerance() const { return m_ChordalTolerance; }
  int32_t GetParallelsPerCircle() const { return m_ParallelsPerCircle; }
  int32_t GetMeridians() const { return m_Meridians; }

private:
  // The profile to discretise: a copy of the tool's, offset outward and cleaned, so that
  // the host's tool is never changed. One reference for the caller, or null with the code.
  KIVDUXAnalyticalTool* PrepareProfile(const KIVDUXTool& tool, KIVDUXErrorTypes& error) const;
  // The polyline profile the generators sweep, made from tool without touching the
  // sweeper's state.
  KIVDUXErrorTypes DiscretizeTool(const KIVDUXTool& tool, KIVDUXScopedRef<KIVDUXAnalyticalTool>& discretized) const;
  void ClearOutput();

  std::vector<KIVDUXSweepElementaryStructure> m_Output;
  KIVDUXTool* m_Tool = nullptr;
  KIVVORNTrajectory* m_Trajectory = nullptr;
  double m_ToolAxis[3] = {0.0, 0.0, 0.0};
  uint32_t NbMoveToolOpe = 0;
  int32_t m_DiscretizationMode = 0;
  double m_ChordalTolerance = 0.05;
  int32_t m_ParallelsPerCircle = 20;
  int32_t m_Meridians = 16;
  KIVDUXBSPSweepGenerator* m_BSPSweeper = nullptr;
  KIVDUXAnalyticalTool* m_DiscretizedTool = nullptr;
  KIVDUXBSPSweepGeneratorManager* m_Manager = nullptr;
  KIVDUXPerfo* m_PerfoSpy = nullptr;
  bool m_Reverse = false;
};
KIVDUX_EXPORTED_END
