#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathOBB.h"

// Exact, pure, thread-safe predicates. Answers 2 only for an input that has no
// answer (an invalid point, a zero normal).
namespace KIVDUXBSPPredicates {
// 1 in front, 0 on, 0xFF behind.
KIVDUXExtendedBool IsPointInFrontOfPlane(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point);
// The doubles of the point are taken as exact.
KIVDUXExtendedBool IsPointInFrontOfPlane(const KIVDUXBSPPlane* plane, const KIVMathPoint& point);
// The same answers as IsPointInFrontOfPlane.
KIVDUXExtendedBool IsPointInFrontOfPlaneFast(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point);
KIVDUXExtendedBool IsPointInFrontOfPlaneFast(const KIVDUXBSPPlane* plane, const KIVMathPoint& point);
// 1 when the points are the same point of space, else 0xFF.
KIVDUXExtendedBool ArePointsEqual(const KIVDUXBSPPoint* p, const KIVDUXBSPPoint* q);
// 1 when the planes are the same point set, whatever their orientation; else 0xFF.
KIVDUXExtendedBool ArePlanesCoincident(const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q);
// 1 same orientation, 0xFF opposite, 0 when not coincident.
KIVDUXExtendedBool CoincidentOrientation(const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q);
// -1, 0, 1: sign of det[n1; n2; n3].
int SignOf3PlanesDeterminant(const KIVDUXBSPPlane* p1, const KIVDUXBSPPlane* p2, const KIVDUXBSPPlane* p3);
// -1, 0, 1: exact sign of u.v.
int SignOf3DimDotProduct(const KIVMathVector& u, const KIVMathVector& v);
// Non-zero when one corner of the box is strictly in front of the plane and another
// strictly behind. When side is given and the box does not cross, it receives the
// common side of the corners (1, 0xFF, or 0 when all lie on the plane).
int IsCrossingOBB(const KIVDUXBSPPlane* plane, const KIVMathOBB& box, KIVDUXExtendedBool* side = nullptr);

// Diagnostics: the two stages of IsPointInFrontOfPlane on their own, without the
// symbolic shortcuts. The filter answers 2 when it cannot certify the sign.
KIVDUXExtendedBool IsPointInFrontOfPlaneFilterStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point);
KIVDUXExtendedBool IsPointInFrontOfPlaneExactStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point);

// Diagnostics: how many point-against-plane queries fell through the floating filter.
struct Statistics {
  unsigned long long queries = 0;
  unsigned long long exactEvaluations = 0;
};
Statistics GetStatistics();
void ResetStatistics();
}  // namespace KIVDUXBSPPredicates
KIVDUX_EXPORTED_END
