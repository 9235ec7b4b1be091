#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"
#include <cstddef>

// Decides exactly whether two convex plane-based polygons in different planes intersect:
// each polygon is cut by the other's plane, which gives a chord of each on the common line of
// the two planes, and the polygons intersect when the chords overlap. Only exact predicates
// and exact three-plane points enter the decision. The polygons are borrowed.
class KIVDUXBSPIsIntersectionPolygonPolygon {
public:
  KIVDUXBSPIsIntersectionPolygonPolygon(KIVDUXBSPPolygon* polygon1, KIVDUXBSPPolygon* polygon2);
  KIVDUXBSPIsIntersectionPolygonPolygon(const KIVDUXBSPIsIntersectionPolygonPolygon&) = default;
  KIVDUXBSPIsIntersectionPolygonPolygon& operator=(const KIVDUXBSPIsIntersectionPolygonPolygon&) = default;
  ~KIVDUXBSPIsIntersectionPolygonPolygon();

  // 0 once the answer is known; non-zero for missing or malformed input, the answer then
  // staying KIVDUXFalse.
  KIVDUXErrorTypes Run();
  // KIVDUXTrue: they intersect; KIVDUXFalse: they do not; KIVDUXNeither: both lie on one
  // plane, a case that is not decided.
  KIVDUXExtendedBool IsIntersection() const { return m_Result; }

  // point lies on the line of the chord of polygon, which runs from its edge edgeA to its
  // edge edgeB. between: KIVDUXTrue strictly inside the chord (edge = -1), KIVDUXNeither on
  // the edge plane reported in edge, KIVDUXFalse beyond the edge reported in edge.
  KIVDUXErrorTypes IsPointBetweenTwoPoints(KIVDUXBSPPoint* point, size_t edgeA, size_t edgeB, KIVDUXBSPPolygon* polygon,
                                           KIVDUXExtendedBool& between, int& edge);

private:
  // The two edges of polygon that cross plane, or a result of KIVDUXFalse when the polygon
  // does not cross it. crosses is false when the answer is already known.
  KIVDUXErrorTypes FindCrossingEdges(KIVDUXBSPPolygon* polygon, const KIVDUXBSPPlane* plane, bool& crosses,
                                     int crossing[2]);
  // 1 outside polygon across edge e, 0 on its plane, -1 inside.
  KIVDUXErrorTypes SideOfEdge(KIVDUXBSPPoint* point, size_t e, KIVDUXBSPPolygon* polygon, int& side);

  KIVDUXBSPPolygon* m_pPolygon1 = nullptr;
  KIVDUXBSPPolygon* m_pPolygon2 = nullptr;
  KIVDUXExtendedBool m_Result = KIVDUXFalse;
};
KIVDUX_EXPORTED_END
