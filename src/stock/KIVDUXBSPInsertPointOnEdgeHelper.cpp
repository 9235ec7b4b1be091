#include "KIVDUXBSPInsertPointOnEdgeHelper.h"

#include "KIVDUXBSPLine.h"
#include "KIVDUXBSPPointOnEdgeComparator.h"
#include "KIVDUXBSPPredicatesEvaluator.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <functional>
#include <vector>

KIVDUXErrorTypes InsertPointsInOneEdge(KIVDUXBSPPolygon* polygon, const KIVDUXBSPPolygonEdge& edge,
                                       const KIVDUXBSPPointsOnEdge& points) {
  if (!polygon) return KIVDUXFailure;
  const int i = polygon->GetEdgePosition(edge);
  if (i < 0) return KIVDUXFailure;
  KIVDUXBSPPlane* edgePlane = polygon->GetEdgePlane(i);
  if (!edgePlane) return KIVDUXFailure;
  const KIVDUXOrientation orientation = polygon->GetEdgeOrientation(i);
  if (points.empty()) return KIVDUXNoError;
  if (points.size() < 2) {
    polygon->InsertPointOnEdge(i, points.front(), edgePlane, orientation);
    return KIVDUXNoError;
  }

  // A polygon reached through two nodes of its plane records its points twice.
  std::vector<KIVDUXBSPPoint*> sorted(points.begin(), points.end());
  std::sort(sorted.begin(), sorted.end(), std::less<KIVDUXBSPPoint*>());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  // The order comes from the polygon's own loop, not from the key's: every insertion at
  // index i must take the point nearest the edge's end vertex first, whichever way round
  // the caller wrote the edge.
  const KIVDUXBSPPolygonEdge loopEdge = polygon->GetPolygonEdge(i);
  KIVDUXBSPLine line(polygon->GetSupportingPlane(), edgePlane);
  KIVDUXBSPPredicatesEvaluator evaluator;
  KIVDUXBSPPointOnEdgeComparator comparator(line, loopEdge[0], loopEdge[1], evaluator);
  const KIVDUXErrorTypes sortResult = comparator.SortPoints(sorted);
  if (sortResult != KIVDUXNoError)
    return KIVDUXLogError(sortResult, "KIVDUXBSPPointOnEdgeComparator::SortPoints", "InsertPointsInOneEdge",
                          KIVDUX_SOURCE, 64);
  for (size_t k = sorted.size(); k-- > 0;) polygon->InsertPointOnEdge(i, sorted[k], edgePlane, orientation);
  return KIVDUXNoError;
}
