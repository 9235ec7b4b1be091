#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVVORNMassProperties.h"
#include <cstdint>

class KIVDUXBSPTree;

// Monte Carlo estimate of the volume and centroid of a tree's matter: uniform samples of
// the axis-aligned box of the tree's oriented box, classified in the tree. Points on the
// boundary do not count. The tree is borrowed.
class KIVDUXBSPRoughTreeVolumeOpe {
public:
  explicit KIVDUXBSPRoughTreeVolumeOpe(const KIVDUXBSPTree* tree);
  KIVDUXBSPRoughTreeVolumeOpe(const KIVDUXBSPRoughTreeVolumeOpe&) = default;
  KIVDUXBSPRoughTreeVolumeOpe& operator=(const KIVDUXBSPRoughTreeVolumeOpe&) = default;
  ~KIVDUXBSPRoughTreeVolumeOpe();

  // At least one sample is required: 0 is refused (49, the count is kept).
  KIVDUXErrorTypes SetNumberOfSamples(unsigned int nbSamples);
  unsigned int GetNumberOfSamples() const { return m_NbSamples; }
  // Selects the fast predicate in the tree's point classification.
  void SetUseFastArithmetics(bool fast) { m_UseFastArithmetics = fast; }
  bool GetUseFastArithmetics() const { return m_UseFastArithmetics; }
  // A fixed seed makes the estimate reproducible; without one the clock seeds each run.
  void SetSeed(uint32_t seed);

  // Without a tree, or with a tree without box, the record is zeroed (flag set for the latter).
  KIVVORNMassProperties ComputeGeometricProperties();

private:
  const KIVDUXBSPTree* m_Tree;
  unsigned int m_NbSamples = 10000;
  bool m_UseFastArithmetics = false;
  bool m_HasSeed = false;
  uint32_t m_Seed = 0;
};
KIVDUX_EXPORTED_END
