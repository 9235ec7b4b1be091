#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXAllocator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXBSPSmallVector.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"
#include <array>
#include <map>
#include <vector>

// Cuts one convex polygon by a plane, exactly: every decision is an exact
// point-against-plane predicate, every new vertex the meet of three planes.
//
// The two maps belong to the caller and are shared by every polygon of one
// polyhedron cut by one plane: the point made on an input edge is found again
// by the neighbouring polygon that shares the edge, so both parts of the
// polyhedron end up with the same vertex object there. The edge map holds no
// reference: its points are held by the parts that use them, so a caller that
// may drop parts keeps its own references to the points it wants to find again.
//
// The parts carry edge orientations: the kept edges keep the input's, the cut
// edge is +1 in the negative part (it lies behind the splitting plane) and -1
// in the positive part. A cut part always has the splitting plane as edge 0.
class KIVDUXBSPSplitPolygonByPlaneOpe {
public:
  // Their nodes come from the library's allocator: every split of a polyhedron fills them,
  // on many threads at once.
  typedef std::map<KIVDUXBSPPoint*, KIVDUXExtendedBool, std::less<KIVDUXBSPPoint*>,
                   KIVDUXStdAllocator<std::pair<KIVDUXBSPPoint* const, KIVDUXExtendedBool>>>
      PointSideMap;
  typedef std::map<KIVDUXBSPPolygonEdge, KIVDUXBSPPoint*, std::less<KIVDUXBSPPolygonEdge>,
                   KIVDUXStdAllocator<std::pair<const KIVDUXBSPPolygonEdge, KIVDUXBSPPoint*>>>
      EdgeIntersectionMap;

  KIVDUXBSPSplitPolygonByPlaneOpe(KIVDUXBSPPlane* splittingPlane, KIVDUXBSPPolygon* inputPolygon,
                                  PointSideMap& pointSides, EdgeIntersectionMap& edgeIntersections);
  virtual ~KIVDUXBSPSplitPolygonByPlaneOpe();
  KIVDUXBSPSplitPolygonByPlaneOpe(const KIVDUXBSPSplitPolygonByPlaneOpe&) = delete;
  KIVDUXBSPSplitPolygonByPlaneOpe& operator=(const KIVDUXBSPSplitPolygonByPlaneOpe&) = delete;

  // Factory of the intersection points; without one they come from KIVDUXBSPPointNS::CreatePoint.
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_Factory = factory; }
  // When on, sides deduced without evaluation are also written into the point side map.
  void SetAutoCompletePointEvaluationMode(bool on) { m_AutoComplete = on; }
  bool GetAutoCompletePointEvaluationMode() const { return m_AutoComplete; }

  // Hints: when both are edge planes of the input, only the vertices from the end of the
  // first up to (not including) the end of the second are evaluated, the others taken as
  // behind. Every caller of the system passes none.
  KIVDUXErrorTypes Run(KIVDUXBSPPlane* firstHint = nullptr, KIVDUXBSPPlane* lastHint = nullptr);
  // When on, Run builds the parts without the two new points of a cut, and touches neither
  // map: many splits can then run at once, and their points be made afterwards, one split
  // after the other in the caller's order, so that the neighbour that builds a shared
  // edge's point (from its own planes) is the one a serial run would have chosen.
  void SetDeferIntersectionPoints(bool on) { m_DeferPoints = on; }
  // When on, a polygon of many vertices has them placed, and its two parts built, by
  // several threads (the caller's parallel loops decide whether threads are there).
  void AllowMultithreading(bool on) { m_Multithreading = on; }
  // Makes the points Run left out, through the edge map as Run itself would have.
  KIVDUXErrorTypes CreateDeferredIntersectionPoints();

  // Negative, positive and coplanar parts (borrowed) and the result: 1 wholly in front,
  // 0xFF wholly behind, 0 coplanar or cut in two, 2 before Run.
  KIVDUXExtendedBool GetResult(KIVDUXBSPPolygon*& negative, KIVDUXBSPPolygon*& positive,
                               KIVDUXBSPPolygon*& coplanar) const;
  // The two ends of the cut edge (borrowed); null when the polygon was not cut.
  void GetResultIntersectionPoints(KIVDUXBSPPoint*& first, KIVDUXBSPPoint*& second) const;
  // The positive-side split edge first, the negative-side one second.
  std::array<KIVDUXBSPPolygonEdge, 2> GetSplittedEdges() const { return m_SplitEdges; }
  void GetSplittedEdges(std::array<KIVDUXBSPPolygonEdge, 2>& edges) const { edges = m_SplitEdges; }
  // Input edges lying in the splitting plane.
  std::vector<KIVDUXBSPPolygonEdge> GetTangentEdges() const;
  size_t GetNbTangentEdges() const { return m_TangentEdges.size(); }
  const KIVDUXBSPPolygonEdge& GetTangentEdge(size_t i) const { return m_TangentEdges[i]; }
  bool HasBeenSplitThroughPoint() const { return m_SplitThroughPoint; }

protected:
  // Side of vertex i, evaluated at most once.
  KIVDUXExtendedBool ClassifyPointUsingLocalCache(size_t i);
  KIVDUXExtendedBool ClassifyPointUsingMap(KIVDUXBSPPoint* point);
  // After the second side event at vertex i (whose side is not "on"): a convex loop
  // changes side at most twice, so every later vertex has the side of vertex i.
  KIVDUXErrorTypes CompletePointEvaluationByDeduction(size_t i);
  // The polygon touches the plane along edge i, or the plane is edge plane i.
  KIVDUXErrorTypes TreatTangentToEdgeCase(size_t i);
  // range: first vertex of the run on the plane, its last vertex, its count of edges.
  KIVDUXErrorTypes BuildTangentEdges(size_t i, std::array<size_t, 3>& range);
  // Fills the part's slots between its two cut ends with the input's vertices.
  KIVDUXErrorTypes StealPointsFromInputPolygon(KIVDUXBSPPolygon* part, const int* inputEdges, size_t count);
  // fill(begin, end) over the inner slots [1, count - 1) of a part of count vertices, by
  // chunks, on several threads for a large part. A template rather than a std::function,
  // whose filler's captures would cost an allocation at each of a split's two calls.
  template <class Fill> void ForInnerSlots(size_t count, Fill&& fill) const;
  KIVDUXErrorTypes CreateIntersectionPointsAndUpdateCache(int positiveIndex, int negativeIndex);
  // One reference for the caller. A ponctual key is its own vertex.
  virtual KIVDUXBSPPoint* FindOrCreatePointForIntersectionWithEdge(KIVDUXBSPPolygonEdge key, KIVDUXBSPPlane* p1,
                                                                   KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3);
  KIVDUXBSPPoint* CreateIntersectionPoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3);

  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  KIVDUXBSPPlane* m_SplittingPlane = nullptr;
  KIVDUXBSPPolygon* m_InputPolygon = nullptr;
  KIVDUXBSPSmallVector<KIVDUXExtendedBool, 16> m_LocalSideCache;
  PointSideMap& m_PointSideMap;
  EdgeIntersectionMap& m_EdgeIntersectionMap;
  KIVDUXBSPPolygon* m_CoplanarPart = nullptr;
  KIVDUXBSPPolygon* m_NegPart = nullptr;
  KIVDUXBSPPolygon* m_PosPart = nullptr;
  KIVDUXBSPPoint* m_IntersectionPoints[2] = {nullptr, nullptr};
  std::array<KIVDUXBSPPolygonEdge, 2> m_SplitEdges;
  KIVDUXBSPSmallVector<KIVDUXBSPPolygonEdge, 2> m_TangentEdges;
  KIVDUXExtendedBool m_Result = KIVDUXNotEvaluated;
  bool m_SplitThroughPoint = false;
  bool m_AutoComplete = false;

private:
  void TakeWholeInput(KIVDUXExtendedBool side);
  bool IsInHintedRange(size_t i) const;
  KIVDUXErrorTypes BuildPart(bool positive, KIVDUXBSPPolygon*& part, int cutPosition);
  // Side of every vertex as seen by the positive part; the negative part sees ExchangeBool.
  KIVDUXBSPSmallVector<KIVDUXExtendedBool, 16> m_Sides;
  // Edge lists of the parts, as input edge indices from the cut on; -1 is the cut.
  KIVDUXBSPSmallVector<int, 16> m_PartEdges[2];
  size_t m_HintBegin = 0, m_HintEnd = 0;
  bool m_Hinted = false;
  bool m_DeferPoints = false;
  bool m_Multithreading = false;
  bool m_PointsPending = false;
  int m_CutIndices[2] = {0, 0};  // the cut edge's index in the positive and the negative part
};
KIVDUX_EXPORTED_END
