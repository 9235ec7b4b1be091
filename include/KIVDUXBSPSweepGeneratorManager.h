#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathOBB.h"
#include "KIVMathVector.h"
#include "KIVVORNTrajectory.h"

#include <cstddef>
#include <cstdint>
#include <map>

class KIVDUXAnalyticalTool;
class KIVDUXBSPObjectFactory;
class KIVDUXBSPSweepGenerator;
class KIVDUXBSPSweepMemory;
struct KIVDUXBSPComputedSweepInfo;

// Chooses, creates and keeps the sweep generators of a stock, one per tool, move kind and
// (for the kinds whose generator depends on it) tool axis. Owns the sweep memory that the
// generators share and the two records through which one run hands its last segment to
// the next. No lock: generators are asked for and run one at a time.
class KIVDUXBSPSweepGeneratorManager {
public:
  explicit KIVDUXBSPSweepGeneratorManager(KIVDUXBSPObjectFactory* factory);
  KIVDUXBSPSweepGeneratorManager(const KIVDUXBSPSweepGeneratorManager&) = delete;
  KIVDUXBSPSweepGeneratorManager& operator=(const KIVDUXBSPSweepGeneratorManager&) = delete;
  ~KIVDUXBSPSweepGeneratorManager();

  void SetMaxNbTruncateConesInDecomposition(size_t maxCones) { m_MaxNbTruncatedCones = maxCones; }
  void SetGlobalOBB(const KIVMathOBB& box);
  // The generator for this tool and trajectory, already given the trajectory, or null.
  // The manager keeps it.
  KIVDUXBSPSweepGenerator* CreateInstanceOfSweeper(KIVDUXAnalyticalTool* tool, KIVVORNTrajectory* trajectory);

  KIVDUXBSPSweepMemory* GetSweepMemory() const { return m_SweepMemory; }
  const KIVDUXBSPComputedSweepInfo* GetPreviousComputedSweepInfo() const { return m_PreviousInfo; }
  const KIVDUXBSPComputedSweepInfo* GetCurrentComputedSweepInfo() const { return m_CurrentInfo; }
  size_t GetNbGenerators() const { return m_Generators.size(); }
  bool IsPolygonFilteringEnabled() const { return m_PolygonFiltering; }

  struct CacheKey {
    KIVDUXAnalyticalTool* m_Tool = nullptr;
    int32_t m_MoveKind = 666;
    double m_Axis[3] = {0.0, 0.0, 0.0};
    bool operator<(const CacheKey& other) const;
  };

private:
  friend class KIVDUXBSPSweepGenerator;
  // Around every run and tool dump of a generator.
  void PreRun(KIVDUXBSPSweepGenerator* generator);
  void PostRun(KIVDUXBSPSweepGenerator* generator);

  std::map<CacheKey, KIVDUXBSPSweepGenerator*> m_Generators;
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPSweepMemory* m_SweepMemory = nullptr;
  KIVDUXBSPComputedSweepInfo* m_PreviousInfo = nullptr;
  KIVDUXBSPComputedSweepInfo* m_CurrentInfo = nullptr;
  KIVMathOBB m_GlobalOBB;
  size_t m_MaxNbTruncatedCones = 0;
  bool m_PolygonFiltering = false;
};
KIVDUX_EXPORTED_END
