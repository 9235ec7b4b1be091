/*
 * Helpers that release a range of trajectories held in a raw collection and that read a trajectory
 * out into parallel lists of points and unit axes.
 */
#include "KIVDUXTrajectoryUtilities.h"
#include "KIVDUXHostResults.h"

void KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(KIVRawCollPV& trajectories, int first, int last) {
  // Positions run from 1 to Size() inclusive. A negative or too large last means the end, so first
  // 0 and last -1 on 4 entries release 1 to 4. The collection still holds the released pointers
  // afterwards.
  const int end = (last < 0 || last > trajectories.Size()) ? trajectories.Size() : last;
  for (int i = first < 1 ? 1 : first; i <= end; ++i)
    KIVDUXBase::ReleaseObject(static_cast<KIVVORNTrajectory*>(trajectories[i]));
}

HRESULT KIVDUXTrajectoryUtilities::GetPointAndAxisFromTraj(const KIVVORNTrajectory* trajectory,
                                                           std::vector<KIVMathPoint>& points,
                                                           std::vector<KIVMathVector>& axes) {
  points.clear();
  axes.clear();
  if (!trajectory) return E_POINTER;
  const int count = static_cast<int>(trajectory->GetAllPoints().size());
  const bool machining = trajectory->GetManufacturingMode() == KIVVORNTrajectory::Machining;
  for (int i = 0; i < count; ++i) {
    KIVMathPoint p;
    KIVMathVector axis;
    const HRESULT hr = machining ? trajectory->GetPoint(i, p, &axis) : trajectory->GetPointAt(i, p, &axis);
    // The lists keep the points read before the failure, so a caller must look at the result
    // before using them.
    if (hr < 0) return hr;
    if (!axis.Normalize()) axis = KIVMathVector(0, 0, 1);
    points.push_back(p);
    axes.push_back(axis);
  }
  return S_OK;
}
