#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXErrorTypes.h"

#include <oneapi/tbb/concurrent_vector.h>
KIVDUX_INTERNAL_BEGIN

// The points found strictly inside one edge of a polygon, appended by several tasks.
typedef oneapi::tbb::concurrent_vector<KIVDUXBSPPoint*> KIVDUXBSPPointsOnEdge;

// Makes the points vertices of the polygon's edge, in their order along it; a point
// recorded more than once becomes one vertex. 1 for a null polygon, an edge the polygon
// does not have or an edge without plane; the comparator's code when the points cannot
// be ordered along the edge (then nothing is inserted); else 0.
KIVDUXErrorTypes InsertPointsInOneEdge(KIVDUXBSPPolygon* polygon, const KIVDUXBSPPolygonEdge& edge,
                                       const KIVDUXBSPPointsOnEdge& points);
KIVDUX_INTERNAL_END
