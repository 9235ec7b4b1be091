#pragma once
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathPoint.h"

// A regular prism of `sides` walls around the axis (centre, direction given by `tilt`:
// the axis turned by that angle about x, then about z), of apothem `radius` and height
// `height`, faces from plane loops, outward, one polygon per plane, as a sweep is built.
// With `shareCorners` the faces meeting at a corner hold one point object, as the
// library's own solids do; without, each face has its own.
KIVDUXScopedRef<KIVDUXBSPPolyhedron> KIVDUXTestPlanePrism(KIVDUXBSPObjectFactory* factory, int sides,
                                                          const KIVMathPoint& centre, double radius, double height,
                                                          double tilt, bool shareCorners);
// Its volume: the regular polygon of that apothem times the height.
double KIVDUXTestPrismVolume(int sides, double radius, double height);
