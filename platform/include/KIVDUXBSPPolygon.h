#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPExtraAttribute.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"
#include <atomic>
#include <vector>

// A convex polygon: a supporting plane and a loop of edge planes.
// - Vertex k lies on the support and on edges k and k+1; edge k runs from vertex k-1 to vertex k.
// - The loop runs counter-clockwise about the supporting plane's own normal.
// - Edge orientation +1: the polygon lies behind edge plane i; -1: in front of it. A 0
//   given at construction means "not given" and is resolved exactly, on first read,
//   from the polygon's own vertices; readers never see 0 on a polygon with points.
// Point slots may be empty (null) until UpdatePoints creates them.
class KIVDUXBSPPolygon : public KIVDUXBSPRefCounted {
public:
  // Empty loop with room for nbEdges edges.
  explicit KIVDUXBSPPolygon(KIVDUXBSPPlane* support, int nbEdges = 0);
  // Edges and points copied in (references taken); missing orientations are 0.
  KIVDUXBSPPolygon(KIVDUXBSPPlane* support, const std::vector<KIVDUXBSPPlane*>& edges,
                   const std::vector<KIVDUXBSPPoint*>& points,
                   const std::vector<KIVDUXOrientation>* orientations = nullptr);

  // Loop building.
  void AddBoundary(KIVDUXBSPPlane* plane, KIVDUXOrientation orientation = 0);
  // Writes slot pos, growing the loop with empty slots when needed.
  void AddBoundary(KIVDUXBSPPlane* plane, int pos, KIVDUXOrientation orientation);
  // Appends another polygon's edge planes with their (resolved) orientations.
  void AddBoundaries(const KIVDUXBSPPolygon& other);
  // Reverses the loop and re-indexes the points (new k = old (n-2-k) mod n) so that
  // vertex k still lies on edges k and k+1; orientations move with their edges.
  void ReverseLoop();
  // Reverses the edges and clears the point slots.
  void ReverseLoopWithoutPoint();
  // Creates each missing point from (support, edge k, edge k+1); a set point is never
  // recomputed. 1 for a missing plane, 49 for an invalid point.
  KIVDUXErrorTypes UpdatePoints();
  // n empty point slots; the old points are released.
  void ResizePoints(int n);

  // Loop access.
  KIVDUXBSPPlane* GetSupportingPlane() const { return m_Support; }
  void SetSupportingPlane(KIVDUXBSPPlane* plane);
  int GetNbEdges() const { return static_cast<int>(m_NbEdges); }
  KIVDUXBSPPlane* GetEdgePlane(int i) const;
  void SetEdgePlane(int i, KIVDUXBSPPlane* plane, KIVDUXOrientation orientation = 0);
  // +1 or -1 (resolved on first read when it was not given).
  KIVDUXOrientation GetEdgeOrientation(int i) const;
  int GetNbPoints() const { return static_cast<int>(m_NbPoints.load(std::memory_order_acquire)); }
  // A snapshot of the point slots (no references added).
  std::vector<KIVDUXBSPPoint*> GetPoints() const;
  KIVDUXBSPPoint* GetCachedPoint(int i) const;
  // Takes its own reference.
  void SetPoint(int i, KIVDUXBSPPoint* point);
  // Edge k as its two end points (vertex k-1, vertex k).
  KIVDUXBSPPolygonEdge GetPolygonEdge(int k) const;
  // One edge per side, lower address first: a side shared by two polygons gives equal edges.
  std::vector<KIVDUXBSPPolygonEdge> GetAllPolygonEdges() const;
  // Index k of the edge whose ends are points k-1 and k, in either order; -1 when absent.
  int FindEdgePosition(const KIVDUXBSPPolygonEdge& edge) const;
  int GetEdgePosition(const KIVDUXBSPPolygonEdge& edge) const { return FindEdgePosition(edge); }
  int FindPointPosition(const KIVDUXBSPPoint* point) const;
  // Splits edge i at point: the part from the edge's first point to the new point keeps
  // index i, the new edge i+1 repeats plane and orientation. Several points of one edge
  // are inserted at the same index, the one nearest the edge's second point first.
  void InsertPointOnEdge(int i, KIVDUXBSPPoint* point, KIVDUXBSPPlane* plane, KIVDUXOrientation orientation);
  // Every slot holding oldPoint now holds newPoint (counted). Safe from several threads
  // for different vertices of one polygon.
  void ReplacePoint(KIVDUXBSPPoint* oldPoint, KIVDUXBSPPoint* newPoint);

  void SetAttribute(const KIVDUXBSPExtraAttribute& a) { m_Attribute = a; }
  KIVDUXBSPExtraAttribute GetAttribute() const { return m_Attribute; }


  // The slots may lie in the object itself: a polygon is shared by reference, never copied.
  KIVDUXBSPPolygon(const KIVDUXBSPPolygon&) = delete;
  KIVDUXBSPPolygon& operator=(const KIVDUXBSPPolygon&) = delete;

protected:
  ~KIVDUXBSPPolygon() override;

private:
  KIVDUXOrientation ResolveEdgeOrientation(int i) const;
  // Creates the missing points and publishes them (safe under concurrent readers).
  KIVDUXErrorTypes CompletePoints() const;
  void Reserve(size_t edges);
  void GrowPointSlots(uint32_t n);
  KIVDUXBSPPlane** Edges() const { return reinterpret_cast<KIVDUXBSPPlane**>(m_Block); }
  std::atomic<KIVDUXBSPPoint*>* Points() const {
    return reinterpret_cast<std::atomic<KIVDUXBSPPoint*>*>(Edges() + m_Capacity);
  }
  std::atomic<KIVDUXOrientation>* Orientations() const {
    return reinterpret_cast<std::atomic<KIVDUXOrientation>*>(Points() + m_Capacity);
  }

  // One block holds the edge planes, the point slots and the orientations: the polygon's
  // own inline block up to kInlineEdges, else a scalable one. It is reallocated only by
  // the resizing operations, never while others use the polygon.
  static constexpr uint32_t kInlineEdges = 6;
  static constexpr size_t kSlotBytes =
      sizeof(KIVDUXBSPPlane*) + sizeof(std::atomic<KIVDUXBSPPoint*>) + sizeof(std::atomic<KIVDUXOrientation>);
  uint32_t m_NbEdges = 0;
  // Grown by lazy completion under concurrent readers: atomic.
  mutable std::atomic<uint32_t> m_NbPoints{0};
  uint32_t m_Capacity = 0;
  KIVDUXBSPPlane* m_Support = nullptr;
  void* m_Block = nullptr;
  KIVDUXBSPExtraAttribute m_Attribute;
  alignas(KIVDUXBSPPlane*) unsigned char m_InlineBlock[kInlineEdges * kSlotBytes];
};
KIVDUX_EXPORTED_END
