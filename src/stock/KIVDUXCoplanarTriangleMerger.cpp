#include "KIVDUXCoplanarTriangleMerger.h"

#include "KIVDUXBSPPolygon.h"
#include "KIVDUXTrace.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPolyMeshCopier.h"
#include "KIVPolyMeshImpl.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {
const char* const kConstructorName = "KIVDUXCoplanarTriangleMerger::KIVDUXCoplanarTriangleMerger";
const char* const kRunName = "KIVDUXCoplanarTriangleMerger::Run";
const char* const kTrianglePlanesName = "KIVDUXCoplanarTriangleMerger::ComputeAllTrianglePlanes";
const char* const kTrianglesName = "KIVDUXCoplanarTriangleMerger::RunOnlyTriangles";

// Below this length the two normals of an edge are taken as opposite: the edge is folded.
const double kFoldedEdgeThreshold = 0.0001;

[[noreturn]] void FailConstruction(const char* text) {
  KIVDUXLogPlain(kConstructorName, std::string(" : ") + text);
  throw std::runtime_error(text);
}

KIVDUXErrorTypes Fail(const char* function, const std::string& text, KIVDUXErrorTypes code) {
  KIVDUXLogPlain(function, text);
  return code;
}

bool IsFinite(const KIVMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string EdgeName(const KIVDUXCoplanarTriangleMerger::EdgeKey& edge) {
  return std::to_string(edge.first) + "-" + std::to_string(edge.second);
}

// +1 when the triangle runs from a to b, -1 when from b to a, 0 when it has no such side.
int DirectionOfSide(const int vertices[3], int a, int b) {
  for (int k = 0; k < 3; ++k) {
    if (vertices[k] == a && vertices[(k + 1) % 3] == b) return 1;
    if (vertices[k] == b && vertices[(k + 1) % 3] == a) return -1;
  }
  return 0;
}

// Releases the edge planes of one run, whatever way the run ends.
struct EdgePlaneMapHolder {
  KIVDUXCoplanarTriangleMerger::EdgePlaneMap map{10};
  ~EdgePlaneMapHolder() {
    for (auto& entry : map) KIVDUXBSPRefCounted::ReleaseObject(entry.second);
  }
};

float SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9);
}
}  // namespace

void KIVDUXCoplanarTriangleMerger::TopologyFaults::Record(EdgeTopology kind, const EdgeKey& edge) {
  if (counts[kind]++ == 0) firstEdge[kind] = edge;
}

KIVDUXCoplanarTriangleMerger::KIVDUXCoplanarTriangleMerger(const KIVIPolyMesh* mesh, KIVDUXBSPObjectFactory* factory)
    : m_Factory(factory) {
  m_Mesh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  if (!mesh || !m_Mesh) return;
  if (KIVPolyMeshCopier::Copy(mesh, m_Mesh.Get()) < 0) FailConstruction("error in copying the mesh !!!");
  KIVIPolyMeshVertexNeighbourhood* neighbourhood = nullptr;
  const HRESULT hr = m_Mesh->GetVertexNeighbourhood(neighbourhood);
  m_Neighbourhood = KIVDUXScopedRef<KIVIPolyMeshVertexNeighbourhood>::Adopt(neighbourhood);
  if (hr < 0 || !neighbourhood) FailConstruction("error in getting the vertex neighbourhood !!!");
  if (m_Mesh->GetMeshBox(m_MeshBox) < 0) FailConstruction("error in getting the mesh box !!!");
}

KIVDUXCoplanarTriangleMerger::~KIVDUXCoplanarTriangleMerger() {
  for (auto& entry : m_VertexPoints) KIVDUXBSPRefCounted::ReleaseObject(entry.second);
  m_VertexPoints.clear();
  for (auto& entry : m_TrianglePlanes) KIVDUXBSPRefCounted::ReleaseObject(entry.second);
  m_TrianglePlanes.clear();
  m_Mesh.Reset();
  m_Neighbourhood.Reset();
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::Run(KIVDUXBSPPolyhedron*& result) {
  result = nullptr;
  try {
    auto start = std::chrono::steady_clock::now();
    KIVDUXErrorTypes code = ComputeAllTrianglePlanes();
    KIVDUXLogTiming(kTrianglePlanesName, SecondsSince(start));
    if (code != KIVDUXNoError) return code;

    result = new KIVDUXBSPPolyhedron();
    start = std::chrono::steady_clock::now();
    code = RunOnlyTriangles(*result);
    KIVDUXLogTiming(kTrianglesName, SecondsSince(start));
    return code;
  } catch (const std::exception&) {
    return Fail(kRunName, " : @@@@@ Exception caught", KIVDUXFailure);
  }
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::ComputeAllTrianglePlanes() {
  if (!m_Mesh) return Fail(kTrianglePlanesName, " : no mesh!!!", KIVDUXFailure);
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (m_Mesh->GetTriangleIterator(raw) < 0 || !raw) {
    KIVPolyRefCounted::ReleaseObject(raw);
    return Fail(kTrianglePlanesName, " : error in GetTriangleIterator!!!", KIVDUXHostFailure);
  }
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);

  // A triangle without a plane of its own (collinear or coincident corners) or with a
  // corner at no finite place would give corners that are no points: refuse the mesh.
  int nbDegenerate = 0, firstDegenerate = -1, nbNotFinite = 0, firstNotFinite = -1;
  const int bound = m_Mesh->GetTriangleIndexLimit();
  int visited = 0;
  for (iterator->Begin(); !iterator->IsAtEnd() && visited <= bound; iterator->Next(), ++visited) {
    const int t = iterator->GetCurrentIndex();
    int v[3];
    if (m_Mesh->GetTriangle(t, v) < 0) continue;
    KIVMathPoint p[3];
    bool read = true;
    for (int k = 0; k < 3 && read; ++k) read = m_Mesh->GetVertexPosition(v[k], p[k]) >= 0;
    if (!read) continue;
    if (!IsFinite(p[0]) || !IsFinite(p[1]) || !IsFinite(p[2])) {
      if (nbNotFinite++ == 0) firstNotFinite = t;
      continue;
    }
    KIVDUXBSPPlane* plane = KIVDUXBSPPlaneNS::Create3PointsPlane(p[0], p[1], p[2]);
    if (!plane->IsValid()) {
      plane->Release();
      if (nbDegenerate++ == 0) firstDegenerate = t;
      continue;
    }
    KIVDUXBSPPlane*& slot = m_TrianglePlanes[t];
    KIVDUXBSPPlane* old = slot;
    slot = plane;
    KIVDUXBSPRefCounted::ReleaseObject(old);
  }
  if (nbNotFinite > 0)
    return Fail(kTrianglePlanesName,
                " : " + std::to_string(nbNotFinite) + " triangles with a non-finite vertex position (first: triangle " +
                    std::to_string(firstNotFinite) + ") !!!",
                KIVDUXImpossibleCase);
  if (nbDegenerate > 0)
    return Fail(kTrianglePlanesName,
                " : " + std::to_string(nbDegenerate) + " degenerate triangles without a plane (first: triangle " +
                    std::to_string(firstDegenerate) + ") !!!",
                KIVDUXImpossibleCase);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::RunOnlyTriangles(KIVDUXBSPPolyhedron& polyhedron) {
  if (!m_Mesh) return Fail(kTrianglesName, " : no mesh!!!", KIVDUXFailure);
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (m_Mesh->GetTriangleIterator(raw) < 0 || !raw) {
    KIVPolyRefCounted::ReleaseObject(raw);
    return Fail(kTrianglesName, " : error in getting triangle iterator", KIVDUXHostFailure);
  }
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);

  EdgePlaneMapHolder edgePlanes;
  TopologyFaults faults;
  const int bound = m_Mesh->GetTriangleIndexLimit();
  int visited = 0;
  for (iterator->Begin(); !iterator->IsAtEnd() && visited <= bound; iterator->Next(), ++visited) {
    const int t = iterator->GetCurrentIndex();
    // A triangle left without a plane would make a polygon without support.
    const auto planeEntry = m_TrianglePlanes.find(t);
    int v[3];
    if (planeEntry == m_TrianglePlanes.end() || !planeEntry->second || m_Mesh->GetTriangle(t, v) < 0)
      return Fail(kTrianglesName, " : error in getting triangle " + std::to_string(t), KIVDUXHostFailure);
    KIVDUXBSPPlane* trianglePlane = planeEntry->second;

    // The first triangle met on an edge fixes its plane; the neighbour reuses the object,
    // so the two polygons meet exactly along the edge.
    KIVDUXBSPPlane* edges[3];
    for (int k = 0; k < 3; ++k) {
      const EdgeKey key(v[k], v[(k + 1) % 3]);
      auto found = edgePlanes.map.find(key);
      if (found == edgePlanes.map.end()) {
        EdgeTopology topology = ClosedEdge;
        KIVDUXBSPPlane* edgePlane = ComputeEdgePlane(v[k], v[(k + 1) % 3], topology);
        if (!edgePlane) return Fail(kTrianglesName, " : error in computing edge plane !!!", KIVDUXImpossibleCase);
        if (topology != ClosedEdge) faults.Record(topology, key);
        found = edgePlanes.map.emplace(key, edgePlane).first;
      }
      edges[k] = found->second;
    }

    KIVDUXBSPPoint* corners[3];
    for (int k = 0; k < 3; ++k) {
      const int vertex = v[(k + 1) % 3];
      auto found = m_VertexPoints.find(vertex);
      if (found == m_VertexPoints.end()) {
        bool ok = false;
        KIVDUXBSPPoint* point = KIVDUXBSPPointNS::CreatePoint(trianglePlane, edges[k], edges[(k + 1) % 3], ok, true);
        if (!point->IsValid()) {
          point->Release();
          return Fail(kTrianglesName,
                      " : no point for vertex " + std::to_string(vertex) + " of triangle " + std::to_string(t) + " !!!",
                      KIVDUXImpossibleCase);
        }
        found = m_VertexPoints.emplace(vertex, point).first;
      }
      corners[k] = found->second;
    }

    // Orientations 0: each polygon resolves its own side of the shared edge planes.
    const std::vector<KIVDUXOrientation> orientations{0, 0, 0};
    KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        new KIVDUXBSPPolygon(trianglePlane, {edges[0], edges[1], edges[2]}, {corners[0], corners[1], corners[2]},
                             &orientations));
    polyhedron.AddAPolygon(polygon.Get(), 1);
  }
  return ReportTopologyFaults(faults);
}

bool KIVDUXCoplanarTriangleMerger::GetUnitTriangleNormal(int triangle, KIVMathVector& normal) const {
  const auto found = m_TrianglePlanes.find(triangle);
  if (found == m_TrianglePlanes.end() || !found->second) return false;
  normal = found->second->GetNormal();
  return normal.Normalize();
}

KIVDUXBSPPlane* KIVDUXCoplanarTriangleMerger::ComputeEdgePlane(int a, int b, EdgeTopology& topology) const {
  topology = ClosedEdge;
  KIVMathPoint pa, pb;
  if (m_Mesh->GetVertexPosition(a, pa) < 0 || m_Mesh->GetVertexPosition(b, pb) < 0) return nullptr;
  const double length = (pb - pa).Norm();
  if (!(length > 0.0)) return nullptr;
  const KIVMathPoint middle((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2);

  std::vector<int> aroundA, aroundB, shared;
  if (!m_Neighbourhood || m_Neighbourhood->GetTrianglesAroundVertex(a, aroundA) < 0 ||
      m_Neighbourhood->GetTrianglesAroundVertex(b, aroundB) < 0)
    return nullptr;
  std::sort(aroundA.begin(), aroundA.end());
  std::sort(aroundB.begin(), aroundB.end());
  std::set_intersection(aroundA.begin(), aroundA.end(), aroundB.begin(), aroundB.end(), std::back_inserter(shared));
  if (shared.empty()) return nullptr;

  KIVMathVector n1;
  if (!GetUnitTriangleNormal(shared[0], n1)) return nullptr;
  KIVMathVector direction = n1;
  if (shared.size() == 2) {
    KIVMathVector n2;
    if (!GetUnitTriangleNormal(shared[1], n2)) return nullptr;
    const KIVMathVector sum = n1 + n2;
    if (sum.Norm() > kFoldedEdgeThreshold) direction = sum;
    // A closed, consistently oriented surface runs through the edge once each way.
    int first[3], second[3];
    if (m_Mesh->GetTriangle(shared[0], first) < 0 || m_Mesh->GetTriangle(shared[1], second) < 0) return nullptr;
    if (DirectionOfSide(first, a, b) == DirectionOfSide(second, a, b)) topology = MisorientedEdge;
  } else {
    topology = shared.size() == 1 ? BorderEdge : NonManifoldEdge;
  }
  const KIVMathPoint third = middle + direction * (length / 2);
  KIVDUXBSPPlane* plane = KIVDUXBSPPlaneNS::Create3PointsPlane(pa, pb, third);
  if (!plane->IsValid()) {
    plane->Release();
    return nullptr;
  }
  return plane;
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::ReportTopologyFaults(const TopologyFaults& faults) const {
  static const char* const kWhat[4] = {"", " border edges: the mesh is not closed",
                                       " edges with more than two triangles: the mesh is not manifold",
                                       " edges run twice in one direction: the triangles disagree on the orientation"};
  KIVDUXErrorTypes code = KIVDUXNoError;
  for (int kind = BorderEdge; kind <= MisorientedEdge; ++kind) {
    if (faults.counts[kind] == 0) continue;
    code = Fail(kTrianglesName,
                " : " + std::to_string(faults.counts[kind]) + kWhat[kind] + " (first: edge " +
                    EdgeName(faults.firstEdge[kind]) + ") !!!",
                KIVDUXImpossibleCase);
  }
  return code;
}
