#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>  // KIVRawCollPV.h uses size_t without including it
#include "KIVRawCollPV.h"
#include "KIVVORNTrajectory.h"
#include <vector>

namespace KIVDUXTrajectoryUtilities {
// Releases the trajectories of a 1-based list from first to last (-1: to the end);
// null entries are skipped. The list keeps its (now dangling) entries.
void ReleaseThoseTrajectories(KIVRawCollPV& trajectories, int first, int last = -1);
// Every point of the trajectory with its tool axis (unit), read through the queries of
// its manufacturing mode. Fails for a null trajectory or a point it cannot give.
HRESULT GetPointAndAxisFromTraj(const KIVVORNTrajectory* trajectory, std::vector<KIVMathPoint>& points,
                                std::vector<KIVMathVector>& axes);
}  // namespace KIVDUXTrajectoryUtilities
KIVDUX_EXPORTED_END
