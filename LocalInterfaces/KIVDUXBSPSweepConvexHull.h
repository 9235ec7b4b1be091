#pragma once
#include "KIVDUXVisibility.h"
#include "KIVMathVector.h"

#include <vector>
KIVDUX_INTERNAL_BEGIN

// The face planes of the convex hull of a point set, for the sweeps whose shape is no
// translation of the tool (a tool turning between two poses). Each plane is pushed out to
// the farthest point on its outer side, so that every point lies on or behind every plane
// as the doubles evaluate it; planes of one facet come once.
namespace KIVDUXBSPSweepConvexHull {

struct FacePlane {
  KIVMathVector m_Normal;  // outward, unit
  double m_Offset = 0.0;   // the plane is normal . x = offset
};

// Empty when the points span no volume.
std::vector<FacePlane> ComputeFacePlanes(const std::vector<KIVMathPoint>& points);

}  // namespace KIVDUXBSPSweepConvexHull
KIVDUX_INTERNAL_END
