#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXErrorTypes.h"
#include <utility>
#include <vector>

class KIVDUXScenario;
class KIVDUXBSPObjectFactory;

// Counts, over every trajectory point of a scenario, the planes through the point
// perpendicular to the tool axis: the distinct planes with their numbers of points, most
// frequent first. Planes are the factory's, so equal planes are one object.
class KIVDUXCountAllSamePlanesOpe {
public:
  // Neither is owned; without a factory the run makes one of its own.
  KIVDUXCountAllSamePlanesOpe(KIVDUXScenario* scenario, KIVDUXBSPObjectFactory* factory);
  // Planes of the result are not released: they are the caller's.
  ~KIVDUXCountAllSamePlanesOpe();
  KIVDUXCountAllSamePlanesOpe(const KIVDUXCountAllSamePlanesOpe&) = delete;
  KIVDUXCountAllSamePlanesOpe& operator=(const KIVDUXCountAllSamePlanesOpe&) = delete;

  // 1 without scenario, 49 when the trajectories or a factory cannot be had, 7 for a bad
  // trajectory. A failed run releases what it took and leaves the result empty. A run
  // forgets the factory it was given.
  KIVDUXErrorTypes Run();
  // Each plane carries one reference that the caller owns (and releases) once it is done.
  std::vector<std::pair<KIVDUXBSPPlane*, int>> GetResult() const { return m_Result; }
  // Recorded only: the count does not depend on it.
  void SetCountingOption(int option) { m_CountingOption = option; }
  int GetCountingOption() const { return m_CountingOption; }

private:
  KIVDUXScenario* m_Scenario;
  KIVDUXBSPObjectFactory* m_Factory;
  std::vector<std::pair<KIVDUXBSPPlane*, int>> m_Result;
  int m_CountingOption = 1;
};
KIVDUX_EXPORTED_END
