#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMath3x3Matrix.h"

// Mass properties of a solid as the measuring operators and the stock hand them out.
// The field order is part of the record's contract with the host.
struct KIVVORNMassProperties {
  KIVMath3x3SymMatrix m_Inertia;  // not computed by the system's operators: left default-constructed
  double m_CentroidX = 0.0;
  double m_CentroidY = 0.0;
  double m_CentroidZ = 0.0;
  double m_Volume = 0.0;
  // Cleared on every successful measure; set only when the figures could not be computed
  // (a face whose points cannot be built), in which case volume and centroid are 0.
  bool m_Flag = false;
};
KIVDUX_EXPORTED_END
