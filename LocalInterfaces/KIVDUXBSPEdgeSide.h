#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXExtendedBool.h"
KIVDUX_INTERNAL_BEGIN

// Where a point lies with respect to a polygon edge, given the predicate's answer against the
// edge plane and the edge orientation (+1: the polygon lies behind the plane, -1: in front).
// 1: outside the polygon across that edge; 0: on the edge plane; -1: on the polygon's side;
// 2: no answer (invalid point or degenerate plane), which callers treat as a failure.
inline int KIVDUXBSPSideOfEdge(KIVDUXExtendedBool sideOfPlane, KIVDUXOrientation edgeOrientation) {
  if (sideOfPlane == KIVDUXOnPlane) return 0;
  if (sideOfPlane == KIVDUXInFront) return edgeOrientation >= 1 ? 1 : -1;
  if (sideOfPlane == KIVDUXBehind) return edgeOrientation < 0 ? 1 : -1;
  return 2;
}
KIVDUX_INTERNAL_END
