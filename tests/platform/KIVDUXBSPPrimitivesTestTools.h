/*
 * Adopts each newly created plane or point into a scoped reference, so tests need no manual
 * release.
 */
#pragma once
// Small builders shared by the primitives' tests.
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPRefCounted.h"

using PlaneRef = KIVDUXScopedRef<KIVDUXBSPPlane>;
using PointRef = KIVDUXScopedRef<KIVDUXBSPPoint>;
using PolygonRef = KIVDUXScopedRef<KIVDUXBSPPolygon>;

inline PlaneRef MakePlane(double a, double b, double c, double d) {
  return PlaneRef::Adopt(new KIVDUXBSPPlane(a, b, c, d));
}

// Drops ok, so callers expecting failure should check IsValid() or call CreatePoint themselves.
inline PointRef MakePoint(KIVDUXBSPPlane* p, KIVDUXBSPPlane* q, KIVDUXBSPPlane* r) {
  bool ok = false;
  return PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(p, q, r, ok));
}
