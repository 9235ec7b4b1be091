#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

class KIVDUXBSPPlane;

// What a generator remembers of the last segment it swept, so that the next segment can
// share that segment's bottom plane. A new record (move kind 2, no plane) lets the next
// segment reuse nothing.
struct KIVDUXBSPComputedSweepInfo {
  // Trajectory point at which the segment starts, in the trajectory's order.
  double m_StartPoint[3] = {0.0, 0.0, 0.0};
  double m_EndPoint[3] = {0.0, 0.0, 0.0};
  // End minus start, not normalised.
  double m_Displacement[3] = {0.0, 0.0, 0.0};
  // A KIVVORNTrajectory::MoveType.
  int32_t m_MoveKind = 2;
  // False when the generator swept the segment from its end to its start.
  bool m_SameOrientation = false;
  // Not counted: the plane's holders are the sweep's tree and polygons, the sweep
  // memory and the object factory's table.
  KIVDUXBSPPlane* m_BottomPlane = nullptr;
};
KIVDUX_EXPORTED_END
