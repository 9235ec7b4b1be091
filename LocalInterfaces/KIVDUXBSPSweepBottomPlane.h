#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPToolMeshBuilder.h"
#include "KIVVORNTrajectory.h"
KIVDUX_INTERNAL_BEGIN

// The rules by which a segment takes over the previous segment's bottom plane, shared by
// the generators that sweep flat-bottomed tools.
namespace KIVDUXBSPSweepBottomPlane {

// A previous bottom farther (squared) than this from the segment is not shared.
inline constexpr double kReuseDistance = 1e-5;

// Only 2.5-axis segments after 2.5-axis segments share a bottom, and only when both
// points of the new segment lie in it; otherwise the previous record forgets it.
inline void ForgetUnsharable(KIVDUXBSPComputedSweepInfo& previous, const KIVDUXBSPComputedSweepInfo& own) {
  if (previous.m_MoveKind != KIVVORNTrajectory::Move25Axes || own.m_MoveKind != KIVVORNTrajectory::Move25Axes)
    previous.m_BottomPlane = nullptr;
  const KIVDUXBSPPlane* plane = previous.m_BottomPlane;
  if (!plane) return;
  const KIVMathPoint start(own.m_StartPoint[0], own.m_StartPoint[1], own.m_StartPoint[2]);
  const KIVMathPoint end(own.m_EndPoint[0], own.m_EndPoint[1], own.m_EndPoint[2]);
  if (plane->GetSquareDistanceTo(start) > kReuseDistance || plane->GetSquareDistanceTo(end) > kReuseDistance)
    previous.m_BottomPlane = nullptr;
}

// A previous bottom serves only where this bottom lies: through its point and parallel to
// its normal. A record may come from another generator of the manager, or from a segment
// that ended elsewhere.
inline bool IsUsableAt(const KIVDUXBSPPlane* plane, const KIVMathPoint& bottomPoint, const KIVMathVector& bottomNormal) {
  return plane && plane->GetSquareDistanceTo(bottomPoint) <= kReuseDistance &&
         KIVDUXBSPToolMeshBuilder::AreParallel(plane->GetNormal(), bottomNormal);
}

// A shared plane may have been made facing the other way (a factory plane handed back
// flipped to an earlier segment): its orientation is read from the plane itself, so that
// the bottom never turns inward.
inline bool FacesAgainst(const KIVDUXBSPPlane* plane, const KIVMathVector& normal) {
  return KIVDUXBSPPredicates::SignOf3DimDotProduct(plane->GetNormal(), normal) < 0;
}

}  // namespace KIVDUXBSPSweepBottomPlane
KIVDUX_INTERNAL_END
