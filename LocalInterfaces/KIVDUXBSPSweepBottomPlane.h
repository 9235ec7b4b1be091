#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVVORNTrajectory.h"
KIVDUX_INTERNAL_BEGIN

// The rules by which a segment takes over the previous segment's bottom plane, shared by
// the generators that sweep flat-bottomed tools. A bottom is shared only when it is the
// very plane this segment's bottom lies in: a floor a hair deeper than the last pass must
// not stay at the old depth.
namespace KIVDUXBSPSweepBottomPlane {

// The plane has this normal (or its opposite) exactly and the point lies exactly on it.
inline bool IsExactly(const KIVDUXBSPPlane* plane, const KIVMathPoint& point, const KIVMathVector& normal) {
  if (!plane) return false;
  const KIVMathVector n = plane->GetNormal();
  return (n == normal || n == -normal) && KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) == KIVDUXOnPlane;
}

// Only 2.5-axis segments after 2.5-axis segments share a bottom, and only when the bottom
// at both points of the new segment (the trajectory point moved by bottomOffset) lies in
// it; otherwise the previous record forgets it.
inline void ForgetUnsharable(KIVDUXBSPComputedSweepInfo& previous, const KIVDUXBSPComputedSweepInfo& own,
                             const KIVMathVector& bottomOffset, const KIVMathVector& bottomNormal) {
  if (previous.m_MoveKind != KIVVORNTrajectory::Move25Axes || own.m_MoveKind != KIVVORNTrajectory::Move25Axes)
    previous.m_BottomPlane = nullptr;
  const KIVDUXBSPPlane* plane = previous.m_BottomPlane;
  if (!plane) return;
  const KIVMathPoint start(own.m_StartPoint[0] + bottomOffset.x, own.m_StartPoint[1] + bottomOffset.y,
                           own.m_StartPoint[2] + bottomOffset.z);
  const KIVMathPoint end(own.m_EndPoint[0] + bottomOffset.x, own.m_EndPoint[1] + bottomOffset.y,
                         own.m_EndPoint[2] + bottomOffset.z);
  if (!IsExactly(plane, start, bottomNormal) || !IsExactly(plane, end, bottomNormal)) previous.m_BottomPlane = nullptr;
}

// A previous bottom serves only where this bottom lies: exactly through its point with its
// normal. A record may come from another generator of the manager, or from a segment that
// ended elsewhere.
inline bool IsUsableAt(const KIVDUXBSPPlane* plane, const KIVMathPoint& bottomPoint, const KIVMathVector& bottomNormal) {
  return IsExactly(plane, bottomPoint, bottomNormal);
}

// A shared plane may have been made facing the other way (a factory plane handed back
// flipped to an earlier segment): its orientation is read from the plane itself, so that
// the bottom never turns inward.
inline bool FacesAgainst(const KIVDUXBSPPlane* plane, const KIVMathVector& normal) {
  return KIVDUXBSPPredicates::SignOf3DimDotProduct(plane->GetNormal(), normal) < 0;
}

}  // namespace KIVDUXBSPSweepBottomPlane
KIVDUX_INTERNAL_END
