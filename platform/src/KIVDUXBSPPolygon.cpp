/*
 * Stores a polygon as a supporting plane and a loop of edge planes, with vertex and orientation
 * slots beside them in one block. Vertex k lies on the support and on edge planes k and k+1, so
 * edge k runs from vertex k-1 to vertex k. Null vertices and zero orientations are worked out on
 * demand by const methods, which publish them by compare-exchange so that racing readers settle on
 * one value. Methods that add, insert or reverse edges have no such protection and need the
 * polygon to themselves. Filled slots own a reference to their plane or point.
 */
#include "KIVDUXBSPPolygon.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXTrace.h"
#include "KIVDUXAllocator.h"
#include <algorithm>
#include <new>

namespace {

// Sizes both the allocation and the matching deallocation, so a block must be freed with the
// capacity it was made with.
size_t BlockSize(uint32_t capacity) {
  return static_cast<size_t>(capacity) *
         (sizeof(KIVDUXBSPPlane*) + sizeof(std::atomic<KIVDUXBSPPoint*>) + sizeof(std::atomic<KIVDUXOrientation>));
}

}  // namespace

KIVDUXBSPPolygon::KIVDUXBSPPolygon(KIVDUXBSPPlane* support, int nbEdges) {
  KIVDUXReplaceReference(m_Support, support);
  // This only makes room: the edge count stays 0 until boundaries are added.
  if (nbEdges > 0) Reserve(static_cast<size_t>(nbEdges));
}

KIVDUXBSPPolygon::KIVDUXBSPPolygon(KIVDUXBSPPlane* support, const std::vector<KIVDUXBSPPlane*>& edges,
                                   const std::vector<KIVDUXBSPPoint*>& points,
                                   const std::vector<KIVDUXOrientation>* orientations) {
  KIVDUXReplaceReference(m_Support, support);
  Reserve(std::max(edges.size(), points.size()));
  for (size_t i = 0; i < edges.size(); ++i)
    AddBoundary(edges[i], orientations && i < orientations->size() ? (*orientations)[i] : KIVDUXOrientation(0));
  GrowPointSlots(static_cast<uint32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i]) points[i]->AddRef();
    Points()[i].store(points[i], std::memory_order_relaxed);
  }
}

KIVDUXBSPPolygon::~KIVDUXBSPPolygon() {
  if (m_Block) {
    for (uint32_t i = 0; i < m_NbEdges; ++i) KIVDUXBSPRefCounted::ReleaseObject(Edges()[i]);
    const uint32_t nbPoints = m_NbPoints.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < nbPoints; ++i) KIVDUXBSPRefCounted::ReleaseObject(Points()[i].load(std::memory_order_acquire));
    if (m_Block != m_InlineBlock) KIVDUXDeallocate(m_Block, BlockSize(m_Capacity));
  }
  KIVDUXBSPRefCounted::ReleaseObject(m_Support);
}

// Invariant: edge slots past m_NbEdges are null with orientation 0, point slots past
// m_NbPoints are null, so growing a count never needs to clear anything.
void KIVDUXBSPPolygon::Reserve(size_t edges) {
  if (edges <= m_Capacity) return;
  // A loop of few edges, nearly every one, lives in the polygon itself: one allocation
  // per polygon, and its slots on the object's own cache lines.
  const bool inlined = !m_Block && edges <= kInlineEdges;
  // Doubling keeps repeated appends cheap: a request for 9 edges at capacity 8 gives max(9, 16, 4)
  // = 16.
  const uint32_t capacity =
      inlined ? kInlineEdges : static_cast<uint32_t>(std::max<size_t>({edges, size_t(m_Capacity) * 2, 4}));
  void* block = inlined ? static_cast<void*>(m_InlineBlock) : KIVDUXAllocate(BlockSize(capacity));
  if (!block) throw std::bad_alloc();
  auto* newEdges = static_cast<KIVDUXBSPPlane**>(block);
  auto* newPoints = reinterpret_cast<std::atomic<KIVDUXBSPPoint*>*>(newEdges + capacity);
  auto* newOrientations = reinterpret_cast<std::atomic<KIVDUXOrientation>*>(newPoints + capacity);
  // Pointers move to the new block together with their references, so no count changes. The old
  // slots are still read through the accessors here, which is why m_Block and m_Capacity are
  // updated only after the loop.
  for (uint32_t i = 0; i < capacity; ++i) {
    const bool old = i < m_Capacity;
    newEdges[i] = old ? Edges()[i] : nullptr;
    new (&newPoints[i]) std::atomic<KIVDUXBSPPoint*>(old ? Points()[i].load(std::memory_order_relaxed) : nullptr);
    new (&newOrientations[i])
        std::atomic<KIVDUXOrientation>(old ? Orientations()[i].load(std::memory_order_relaxed) : KIVDUXOrientation(0));
  }
  if (m_Block && m_Block != m_InlineBlock) KIVDUXDeallocate(m_Block, BlockSize(m_Capacity));
  m_Block = block;
  m_Capacity = capacity;
}

// Only raises the count, never lowers it. The slots gained read as null, meaning a vertex not yet
// computed.
void KIVDUXBSPPolygon::GrowPointSlots(uint32_t n) {
  if (n <= m_NbPoints.load(std::memory_order_relaxed)) return;
  Reserve(n);
  m_NbPoints.store(n, std::memory_order_release);
}

void KIVDUXBSPPolygon::AddBoundary(KIVDUXBSPPlane* plane, KIVDUXOrientation orientation) {
  AddBoundary(plane, static_cast<int>(m_NbEdges), orientation);
}

void KIVDUXBSPPolygon::AddBoundary(KIVDUXBSPPlane* plane, int pos, KIVDUXOrientation orientation) {
  if (pos < 0) {
    KIVDUXLogError(KIVDUXBadIndexRange, "Negative edge index", "KIVDUXBSPPolygon::AddBoundary", KIVDUX_SOURCE, 81);
    return;
  }
  const uint32_t slot = static_cast<uint32_t>(pos);
  // A position past the end extends the loop and leaves a gap: with 3 edges, pos 5 makes the count
  // 6, and edges 3 and 4 have null planes.
  if (slot >= m_NbEdges) {
    Reserve(size_t(slot) + 1);
    m_NbEdges = slot + 1;
  }
  // Only the plane and orientation change; the vertex slots keep what they hold.
  KIVDUXReplaceReference(Edges()[slot], plane);
  Orientations()[slot].store(orientation, std::memory_order_relaxed);
}

void KIVDUXBSPPolygon::AddBoundaries(const KIVDUXBSPPolygon& other) {
  const int n = other.GetNbEdges();
  Reserve(size_t(m_NbEdges) + size_t(n));
  // Orientations are resolved in the other loop, whose own vertices tell the side; a 0 copied as
  // it stands would later be tested against the vertices of the joined loop.
  for (int i = 0; i < n; ++i) AddBoundary(other.GetEdgePlane(i), other.ResolveEdgeOrientation(i));
}

void KIVDUXBSPPolygon::ReverseLoop() {
  const uint32_t n = m_NbEdges;
  if (n == 0) return;
  std::reverse(Edges(), Edges() + n);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const KIVDUXOrientation a = Orientations()[i].load(std::memory_order_relaxed);
    Orientations()[i].store(Orientations()[n - 1 - i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    Orientations()[n - 1 - i].store(a, std::memory_order_relaxed);
  }
  GrowPointSlots(n);
  // New edge k is old edge n-1-k, so new vertex k (on new edges k and k+1) is the old
  // vertex on old edges n-2-k and n-1-k: old vertex n-2-k.
  std::vector<KIVDUXBSPPoint*> old(n);
  for (uint32_t k = 0; k < n; ++k) old[k] = Points()[k].load(std::memory_order_relaxed);
  // With n = 4, new vertices 0, 1, 2, 3 are old vertices 2, 1, 0, 3. The 2 * n keeps the unsigned
  // difference from wrapping when k is n - 1.
  for (uint32_t k = 0; k < n; ++k) Points()[k].store(old[(2 * n - 2 - k) % n], std::memory_order_relaxed);
}

void KIVDUXBSPPolygon::ReverseLoopWithoutPoint() {
  const uint32_t n = m_NbEdges;
  std::reverse(Edges(), Edges() + n);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const KIVDUXOrientation a = Orientations()[i].load(std::memory_order_relaxed);
    Orientations()[i].store(Orientations()[n - 1 - i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    Orientations()[n - 1 - i].store(a, std::memory_order_relaxed);
  }
  const uint32_t nbPoints = m_NbPoints.load(std::memory_order_relaxed);
  // Vertices are released instead of being permuted. Their count stays, and CompletePoints fills
  // the null slots again from the reversed edges.
  for (uint32_t k = 0; k < nbPoints; ++k) KIVDUXBSPRefCounted::ReleaseObject(Points()[k].exchange(nullptr));
}

KIVDUXErrorTypes KIVDUXBSPPolygon::CompletePoints() const {
  const uint32_t n = m_NbEdges;
  if (n == 0) return KIVDUXNoError;
  // Capacity always covers the edges, so the slots exist and are null past the count.
  uint32_t count = m_NbPoints.load(std::memory_order_acquire);
  // A failed exchange reloads count, so the loop also ends when another thread has raised it far
  // enough.
  while (count < n && !m_NbPoints.compare_exchange_weak(count, n, std::memory_order_acq_rel)) {
  }
  for (uint32_t k = 0; k < n; ++k) {
    // A vertex already present is kept without being checked against the planes, so the planes are
    // needed only for empty slots.
    if (Points()[k].load(std::memory_order_acquire)) continue;
    KIVDUXBSPPlane* next = Edges()[(k + 1) % n];
    if (!m_Support || !Edges()[k] || !next) return KIVDUXFailure;
    bool ok = false;
    KIVDUXScopedRef<KIVDUXBSPPoint> point = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
        KIVDUXBSPCreatePointObject(m_Support, Edges()[k], next, ok));
    // The three planes do not meet in a single point. Vertices completed before this one stay in
    // place.
    if (!ok) return KIVDUXImpossibleCase;
    KIVDUXBSPPoint* expected = nullptr;
    // Racing completions make equal points; the loser's copy is released by the holder.
    if (Points()[k].compare_exchange_strong(expected, point.Get(), std::memory_order_acq_rel)) point.Detach();
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygon::UpdatePoints() {
  const KIVDUXErrorTypes error = CompletePoints();
  if (error != KIVDUXNoError) return error;
  // The results are dropped on purpose of the loop: an edge whose side cannot be told stays 0 and
  // is not an error.
  for (uint32_t i = 0; i < m_NbEdges; ++i) ResolveEdgeOrientation(static_cast<int>(i));
  return KIVDUXNoError;
}

void KIVDUXBSPPolygon::ResizePoints(int n) {
  const uint32_t nbPoints = m_NbPoints.load(std::memory_order_relaxed);
  // All vertices go, even when n is larger than the old count: the call leaves n null slots, and
  // none for a negative n.
  for (uint32_t k = 0; k < nbPoints; ++k) KIVDUXBSPRefCounted::ReleaseObject(Points()[k].exchange(nullptr));
  const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  Reserve(count);
  m_NbPoints.store(count, std::memory_order_release);
}

// 0 when the side cannot be told (missing planes, or every other vertex on the edge plane).
KIVDUXOrientation KIVDUXBSPPolygon::ResolveEdgeOrientation(int i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= m_NbEdges) return 0;
  const KIVDUXOrientation given = Orientations()[i].load(std::memory_order_acquire);
  if (given != 0) return given;
  const KIVDUXBSPPlane* plane = Edges()[i];
  if (!plane || CompletePoints() != KIVDUXNoError) return 0;
  const int n = static_cast<int>(m_NbEdges);
  const int previous = (i + n - 1) % n;
  KIVDUXOrientation resolved = 0;
  // The first vertex off the plane decides, which is enough for a convex loop, where all vertices
  // lie on one side. In a triangle, edge 0 ends at vertices 2 and 0, so only vertex 1 is tested.
  for (int j = 0; j < n && resolved == 0; ++j) {
    if (j == i || j == previous) continue;  // the ends of edge i lie on its plane
    const KIVDUXExtendedBool side =
        KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, Points()[j].load(std::memory_order_acquire));
    if (side == KIVDUXFalse) resolved = 1;
    else if (side == KIVDUXTrue) resolved = -1;
  }
  if (resolved == 0) return 0;
  // After a failed exchange, expected holds the value another thread stored, and that value is
  // returned.
  KIVDUXOrientation expected = 0;
  // Racing readers compute the same value; whichever lands first is kept.
  if (!Orientations()[i].compare_exchange_strong(expected, resolved, std::memory_order_acq_rel)) return expected;
  return resolved;
}

void KIVDUXBSPPolygon::SetSupportingPlane(KIVDUXBSPPlane* plane) { KIVDUXReplaceReference(m_Support, plane); }

KIVDUXBSPPlane* KIVDUXBSPPolygon::GetEdgePlane(int i) const {
  return i >= 0 && static_cast<uint32_t>(i) < m_NbEdges ? Edges()[i] : nullptr;
}

void KIVDUXBSPPolygon::SetEdgePlane(int i, KIVDUXBSPPlane* plane, KIVDUXOrientation orientation) {
  AddBoundary(plane, i, orientation);
}

KIVDUXOrientation KIVDUXBSPPolygon::GetEdgeOrientation(int i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= m_NbEdges) return 0;
  const KIVDUXOrientation o = ResolveEdgeOrientation(i);
  // A flat or incomplete loop has no side to tell; +1 is the convention for it.
  return o != 0 ? o : KIVDUXOrientation(1);
}

std::vector<KIVDUXBSPPoint*> KIVDUXBSPPolygon::GetPoints() const {
  const uint32_t n = m_NbPoints.load(std::memory_order_acquire);
  // The pointers are borrowed, with no reference added, and slots not yet computed come back as
  // null.
  std::vector<KIVDUXBSPPoint*> points(n);
  for (uint32_t k = 0; k < n; ++k) points[k] = Points()[k].load(std::memory_order_acquire);
  return points;
}

KIVDUXBSPPoint* KIVDUXBSPPolygon::GetCachedPoint(int i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= m_NbPoints.load(std::memory_order_acquire)) return nullptr;
  return Points()[i].load(std::memory_order_acquire);
}

void KIVDUXBSPPolygon::SetPoint(int i, KIVDUXBSPPoint* point) {
  if (i < 0) {
    KIVDUXLogError(KIVDUXBadIndexRange, "Negative point index", "KIVDUXBSPPolygon::SetPoint", KIVDUX_SOURCE, 220);
    return;
  }
  GrowPointSlots(static_cast<uint32_t>(i) + 1);
  // The new reference is taken before the old one is released, so storing a point again in its own
  // slot cannot destroy it.
  if (point) point->AddRef();
  KIVDUXBSPRefCounted::ReleaseObject(Points()[i].exchange(point, std::memory_order_acq_rel));
}

KIVDUXBSPPolygonEdge KIVDUXBSPPolygon::GetPolygonEdge(int k) const {
  const int n = static_cast<int>(m_NbEdges);
  if (k < 0 || k >= n) return {};
  // In a loop of 4, edge 0 runs from vertex 3 to vertex 0. Nothing is computed here, so either end
  // may be null.
  return {GetCachedPoint((k + n - 1) % n), GetCachedPoint(k)};
}

std::vector<KIVDUXBSPPolygonEdge> KIVDUXBSPPolygon::GetAllPolygonEdges() const {
  std::vector<KIVDUXBSPPolygonEdge> edges;
  edges.reserve(m_NbEdges);
  for (int k = 0; k < static_cast<int>(m_NbEdges); ++k) {
    const KIVDUXBSPPolygonEdge e = GetPolygonEdge(k);
    // Edges with a missing end are skipped, so an index in the result need not be the edge's index
    // in the loop.
    if (e[0] && e[1]) edges.push_back(e.Undirected());
  }
  return edges;
}

int KIVDUXBSPPolygon::FindEdgePosition(const KIVDUXBSPPolygonEdge& edge) const {
  if (edge.IsEmpty()) return -1;
  for (int k = 0; k < static_cast<int>(m_NbEdges); ++k) {
    const KIVDUXBSPPolygonEdge e = GetPolygonEdge(k);
    // Ends are compared by address and in either order: equal positions held by different point
    // objects do not match.
    if ((e[0] == edge[0] && e[1] == edge[1]) || (e[0] == edge[1] && e[1] == edge[0])) return k;
  }
  return -1;
}

int KIVDUXBSPPolygon::FindPointPosition(const KIVDUXBSPPoint* point) const {
  if (!point) return -1;
  const uint32_t n = m_NbPoints.load(std::memory_order_acquire);
  for (uint32_t k = 0; k < n; ++k)
    if (Points()[k].load(std::memory_order_acquire) == point) return static_cast<int>(k);
  return -1;
}

void KIVDUXBSPPolygon::InsertPointOnEdge(int i, KIVDUXBSPPoint* point, KIVDUXBSPPlane* plane,
                                         KIVDUXOrientation orientation) {
  const uint32_t n = m_NbEdges;
  if (i < 0 || static_cast<uint32_t>(i) >= n) {
    KIVDUXLogError(KIVDUXBadIndexRange, "Edge index out of range", "KIVDUXBSPPolygon::InsertPointOnEdge",
                   KIVDUX_SOURCE, 266);
    return;
  }
  // Every edge needs its vertex slot before the shift below; otherwise, inserting into a loop
  // without vertices would leave a count that does not reach slot i.
  GrowPointSlots(n);
  const uint32_t nbPoints = m_NbPoints.load(std::memory_order_relaxed);
  Reserve(std::max(n, nbPoints) + 1);
  // The new edge repeats edge i's plane, so it shares edge i's side when none is given.
  if (orientation == 0 && plane == Edges()[i]) orientation = Orientations()[i].load(std::memory_order_relaxed);
  // Shifting from the end reads each slot before it is overwritten. Inserting on edge 1 of 4 turns
  // vertices v0 v1 v2 v3 into v0, point, v1, v2, v3, and the new plane becomes edge 2.
  for (uint32_t k = n; k > static_cast<uint32_t>(i) + 1; --k) {
    Edges()[k] = Edges()[k - 1];
    Orientations()[k].store(Orientations()[k - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  // The previous plane of this slot now lives one slot higher with its reference, so it is
  // overwritten without a release.
  Edges()[i + 1] = plane;
  if (plane) plane->AddRef();
  Orientations()[i + 1].store(orientation, std::memory_order_relaxed);
  m_NbEdges = n + 1;
  for (uint32_t k = nbPoints; k > static_cast<uint32_t>(i); --k)
    Points()[k].store(Points()[k - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (point) point->AddRef();
  Points()[i].store(point, std::memory_order_relaxed);
  m_NbPoints.store(nbPoints + 1, std::memory_order_release);
}

void KIVDUXBSPPolygon::ReplacePoint(KIVDUXBSPPoint* oldPoint, KIVDUXBSPPoint* newPoint) {
  if (!oldPoint || oldPoint == newPoint) return;
  const uint32_t n = m_NbPoints.load(std::memory_order_acquire);
  for (uint32_t k = 0; k < n; ++k) {
    if (Points()[k].load(std::memory_order_acquire) != oldPoint) continue;
    // The reference is taken before the point becomes visible in the slot, and given back below if
    // another thread changed the slot first. Each matching slot holds its own reference.
    if (newPoint) newPoint->AddRef();
    KIVDUXBSPPoint* expected = oldPoint;
    // oldPoint may die with this release: it is compared by address only from here on.
    if (Points()[k].compare_exchange_strong(expected, newPoint, std::memory_order_acq_rel)) oldPoint->Release();
    else if (newPoint) newPoint->Release();
  }
}

