/*
 * Numbers the vertices of a polyhedron and records, for each one, the ring of faces around it. Run
 * first maps planes to faces, then visits the corners of each face, reusing a vertex already known
 * by its three planes or walking round a new one to collect its ring. A vertex number is an index
 * into m_VertexRings, and the per-plane lists hold those numbers in rising order so that lookups
 * can search them by halves. The queries read these tables, so they give useful answers only after
 * a successful Run.
 */
#include "KIVDUXBSPPolyhedronOneRingOpe.h"

#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrace.h"
#include <algorithm>
#include <string>

namespace {
const char* const kRunName = "KIVDUXBSPPolyhedronOneRingOpe::Run";
const char* const kFillName = "KIVDUXBSPPolyhedronOneRingOpe::FillMapPlaneToPolygon";
const char* const kRingName = "KIVDUXBSPPolyhedronOneRingOpe::ComputeVertexRing";
const char* const kTopologyText = " : error in polyhedron topology!!!";

KIVDUXErrorTypes ReportFailure(const char* operation, const char* text) {
  KIVDUXLogPlain(operation, text);
  return KIVDUXFailure;
}

// A null plane holds no point, so callers may pass one and get false.
bool IsOnPlane(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  return plane && KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) == KIVDUXOnPlane;
}

// Where face meets the vertex: the edge on fromPlane and, next to it, the edge through the
// vertex on the other side. Which neighbour that is depends on the face's orientation in the
// polyhedron (a face of orientation -1 runs its loop the other way round the vertex), so the
// side is found by testing the vertex, not assumed. Null when the face does not meet the
// vertex across fromPlane.
const KIVDUXBSPPlane* NextPlaneAroundVertex(const KIVDUXBSPPolygon* face, const KIVDUXBSPPlane* fromPlane,
                                            const KIVDUXBSPPoint* vertex) {
  const int n = face->GetNbEdges();
  for (int j = 0; j < n; ++j) {
    if (face->GetEdgePlane(j) != fromPlane) continue;
    // Both neighbours are tried with wrap-around: for n = 4 and j = 0 they are edges 3 and 1. If
    // neither passes through the vertex the outer loop goes on, since a later edge may lie on the
    // same plane.
    for (int neighbour : {(j - 1 + n) % n, (j + 1) % n}) {
      const KIVDUXBSPPlane* candidate = face->GetEdgePlane(neighbour);
      if (candidate && candidate != fromPlane && IsOnPlane(candidate, vertex)) return candidate;
    }
  }
  return nullptr;
}
}  // namespace

KIVDUXBSPPolyhedronOneRingOpe::KIVDUXBSPPolyhedronOneRingOpe() = default;

KIVDUXBSPPolyhedronOneRingOpe::KIVDUXBSPPolyhedronOneRingOpe(KIVDUXBSPPolyhedron* polyhedron) {
  KIVDUXReplaceReference(m_Polyhedron, polyhedron);
}

KIVDUXBSPPolyhedronOneRingOpe::KIVDUXBSPPolyhedronOneRingOpe(const KIVDUXBSPPolyhedronOneRingOpe& other) {
  *this = other;
}

KIVDUXBSPPolyhedronOneRingOpe::~KIVDUXBSPPolyhedronOneRingOpe() {
  KIVDUXReplaceReference(m_Polyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
}

KIVDUXBSPPolyhedronOneRingOpe& KIVDUXBSPPolyhedronOneRingOpe::operator=(const KIVDUXBSPPolyhedronOneRingOpe& other) {
  if (this == &other) return *this;
  KIVDUXReplaceReference(m_Polyhedron, other.m_Polyhedron);
  // The tables are keyed by face and plane addresses, which keep their meaning in the copy because
  // it refers to the same polyhedron.
  m_VertexRings = other.m_VertexRings;
  m_CornerNumbers = other.m_CornerNumbers;
  m_PlaneToPolygons = other.m_PlaneToPolygons;
  m_VerticesOfPlane = other.m_VerticesOfPlane;
  return *this;
}

// Empties the derived tables but keeps the polyhedron, so Run can start again without mixing old
// vertex numbers with new ones.
void KIVDUXBSPPolyhedronOneRingOpe::Clear() {
  m_VertexRings.clear();
  m_CornerNumbers.clear();
  m_PlaneToPolygons.clear();
  m_VerticesOfPlane.clear();
}

// A failure can leave the tables partly filled, so the returned code has to be looked at before
// they are queried.
KIVDUXErrorTypes KIVDUXBSPPolyhedronOneRingOpe::Run() {
  Clear();
  if (!m_Polyhedron) return ReportFailure(kRunName, " : no m_Polyhedron !!!");
  KIVDUXErrorTypes code = FillMapPlaneToPolygon();
  if (code != KIVDUXNoError) return code;

  // Null faces and faces without a supporting plane were refused while the plane map was filled,
  // so this loop uses them without a test.
  for (const KIVDUXBSPPolygon* face : m_Polyhedron->GetPolygons()) {
    const int n = face->GetNbEdges();
    std::vector<int>& corners = m_CornerNumbers[face];
    // Corners not yet numbered read -1; they stay so if the run stops early.
    corners.assign(static_cast<size_t>(n), -1);
    for (int k = 0; k < n; ++k) {
      KIVDUXBSPPlane* first = face->GetEdgePlane(k);
      // Corner k lies between edges k and k + 1, and the modulo pairs the last edge with edge 0.
      KIVDUXBSPPlane* second = face->GetEdgePlane((k + 1) % n);
      if (!first || !second) return ReportFailure(kRunName, kTopologyText);
      // A negative result means the corner is new. On a cube the 24 face corners lead to 8 rings;
      // the other 16 lookups find a vertex that an earlier face has added.
      int vertex = GetVertexNumFromPlanes({face->GetSupportingPlane(), first, second});
      if (vertex < 0) {
        VertexRing ring;
        code = ComputeVertexRing(face, first, second, ring);
        if (code != KIVDUXNoError) {
          KIVPYXOutput::GetOut() << kRunName << " : error in  : " << static_cast<int32_t>(code) << KIVPYXEndl;
          return code;
        }
        vertex = AddVertex(std::move(ring));
      }
      corners[static_cast<size_t>(k)] = vertex;
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolyhedronOneRingOpe::FillMapPlaneToPolygon() {
  for (const KIVDUXBSPPolygon* face : m_Polyhedron->GetPolygons()) {
    if (!face) return ReportFailure(kFillName, " : no CurrentPolygon !!!");
    if (!face->GetSupportingPlane()) return ReportFailure(kFillName, kTopologyText);
    // Several faces may lie on one plane, hence a list rather than a single face.
    m_PlaneToPolygons[face->GetSupportingPlane()].push_back(face);
  }
  return KIVDUXNoError;
}

// Starts on face, crosses the edge on first and goes on round the vertex until the face across
// second is reached. At a cube corner of faces A, B and C, started on A with first = B and second
// = C, step 0 adds B and finds C as the next plane; step 1 adds C and stops with a ring of three.
KIVDUXErrorTypes KIVDUXBSPPolyhedronOneRingOpe::ComputeVertexRing(const KIVDUXBSPPolygon* face, KIVDUXBSPPlane* first,
                                                                  KIVDUXBSPPlane* second, VertexRing& ring) const {
  bool ok = false;
  KIVDUXScopedRef<KIVDUXBSPPoint> vertex =
      KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(KIVDUXBSPPointNS::CreatePoint(face->GetSupportingPlane(), first, second, ok));
  if (!vertex || !ok) return ReportFailure(kRingName, kTopologyText);

  ring.insert(face);
  const KIVDUXBSPPlane* fromPlane = face->GetSupportingPlane();
  const KIVDUXBSPPlane* plane = first;
  // Each step crosses to a new face of the ring, so a walk longer than the number of faces
  // can only be a topology that never comes round to the second edge.
  const int maxSteps = m_Polyhedron->GetNbPolygons();
  for (int step = 0; step <= maxSteps; ++step) {
    auto faces = m_PlaneToPolygons.find(plane);
    if (faces == m_PlaneToPolygons.end())
      return ReportFailure(kRingName, step == 0 ? " : error unable to find polygon from plane !!!"
                                                : " : unable to find next edge (bad polyhdron topology - bad bad bad )");
    const KIVDUXBSPPolygon* next = nullptr;
    const KIVDUXBSPPlane* nextPlane = nullptr;
    // Of the faces sharing this plane, only one that has an edge on fromPlane and a neighbouring
    // edge through the vertex continues the walk.
    for (const KIVDUXBSPPolygon* candidate : faces->second) {
      nextPlane = NextPlaneAroundVertex(candidate, fromPlane, vertex.Get());
      if (nextPlane) {
        next = candidate;
        break;
      }
    }
    if (!next) return ReportFailure(kRingName, kTopologyText);
    ring.insert(next);
    // Tested after the insertion, so that the face across the second edge is part of the ring as
    // well.
    if (plane == second) return KIVDUXNoError;
    fromPlane = plane;
    plane = nextPlane;
  }
  return ReportFailure(kRingName, kTopologyText);
}

int KIVDUXBSPPolyhedronOneRingOpe::AddVertex(VertexRing&& ring) {
  // The number is the index the ring gets in the push_back below, so it must be read before the
  // ring is stored.
  const int vertex = static_cast<int>(m_VertexRings.size());
  for (const KIVDUXBSPPolygon* face : ring) {
    std::vector<int>& vertices = m_VerticesOfPlane[face->GetSupportingPlane()];
    // Numbers only grow, so appending keeps the list sorted, as the binary search needs. Two
    // coplanar faces in one ring would append the same number twice without the test on the last
    // entry.
    if (vertices.empty() || vertices.back() != vertex) vertices.push_back(vertex);
  }
  m_VertexRings.push_back(std::move(ring));
  return vertex;
}

const KIVDUXBSPPolyhedronOneRingOpe::VertexRing& KIVDUXBSPPolyhedronOneRingOpe::GetVertexRing(int vertex) const {
  // Callers receive a reference, so a bad index needs an object that outlives the call.
  static const VertexRing kEmptyRing;
  if (vertex < 0 || vertex >= GetNbVertices()) {
    KIVDUXLogPlain("KIVDUXBSPPolyhedronOneRingOpe::GetVertexRing", " : bad vertex index!!!");
    return kEmptyRing;
  }
  return m_VertexRings[static_cast<size_t>(vertex)];
}

// Entry k of the list is the vertex between edges k and k + 1 of the face. The pointer leads into
// the table and ends with the next Clear or Run.
const std::vector<int>* KIVDUXBSPPolyhedronOneRingOpe::GetCornerNumbers(const KIVDUXBSPPolygon* face) const {
  auto it = m_CornerNumbers.find(face);
  return it == m_CornerNumbers.end() ? nullptr : &it->second;
}

// Intersects the vertex lists of the three planes and returns the lowest common number, or -1.
// With {0, 1, 4, 5}, {1, 2, 5, 6} and {4, 5, 6, 7}, 0 fails in the second list, 1 in the third, 4
// in the second, and 5 is returned.
int KIVDUXBSPPolyhedronOneRingOpe::GetVertexNumFromPlanes(const std::array<const KIVDUXBSPPlane*, 3>& planes) const {
  const std::vector<int>* lists[3];
  for (int i = 0; i < 3; ++i) {
    auto it = m_VerticesOfPlane.find(planes[static_cast<size_t>(i)]);
    if (it == m_VerticesOfPlane.end()) return -1;
    lists[i] = &it->second;
  }
  for (int vertex : *lists[0])
    if (std::binary_search(lists[1]->begin(), lists[1]->end(), vertex) &&
        std::binary_search(lists[2]->begin(), lists[2]->end(), vertex))
      return vertex;
  return -1;
}

bool KIVDUXBSPPolyhedronOneRingOpe::IsVertexInRingPlanes(int vertex) const {
  const char* const name = "KIVDUXBSPPolyhedronOneRingOpe::IsVertexInRingPlanes";
  if (vertex < 0 || vertex >= GetNbVertices()) {
    KIVDUXLogPlain(name, " : error - bad vertex index!!!");
    return false;
  }
  const VertexRing& ring = m_VertexRings[static_cast<size_t>(vertex)];
  // With three faces there is no further plane to compare against their meeting point, so the
  // answer is given without computing it.
  if (ring.size() == 3) return true;
  const std::vector<const KIVDUXBSPPolygon*> faces(ring.begin(), ring.end());
  // Around a vertex of degree four or more, the first three faces may share a line (two of
  // them on one plane, or three planes of a pencil); the test needs three independent planes.
  KIVDUXScopedRef<KIVDUXBSPPoint> meet;
  for (size_t a = 0; a < faces.size() && !meet; ++a)
    for (size_t b = a + 1; b < faces.size() && !meet; ++b)
      for (size_t c = b + 1; c < faces.size() && !meet; ++c) {
        bool ok = false;
        KIVDUXScopedRef<KIVDUXBSPPoint> candidate = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
            KIVDUXBSPPointNS::CreatePoint(faces[a]->GetSupportingPlane(), faces[b]->GetSupportingPlane(),
                                          faces[c]->GetSupportingPlane(), ok));
        if (ok && candidate) meet = std::move(candidate);
      }
  if (!meet) {
    KIVDUXLogPlain(name, " : Invalid BSP Point!!!");
    return false;
  }
  // The meeting point comes from three of the planes; each remaining plane must pass through it
  // too.
  for (const KIVDUXBSPPolygon* face : faces)
    if (!IsOnPlane(face->GetSupportingPlane(), meet.Get())) return false;
  return true;
}
