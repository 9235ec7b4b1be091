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
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {
const char* const kConstructorName = "KIVDUXCoplanarTriangleMerger::KIVDUXCoplanarTriangleMerger";
const char* const kRunName = "KIVDUXCoplanarTriangleMerger::Run";
const char* const kTrianglePlanesName = "KIVDUXCoplanarTriangleMerger::ComputeAllTrianglePlanes";
const char* const kTrianglesName = "KIVDUXCoplanarTriangleMerger::RunOnlyTriangles";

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

typedef std::array<int64_t, 3> GridVector;
typedef std::array<int64_t, 4> PlaneKey;

GridVector Minus(const GridVector& a, const GridVector& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
GridVector Cross(const GridVector& a, const GridVector& b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
int64_t Dot(const GridVector& a, const GridVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// In floating point: the components of a normal may reach 2^51, their squares do not fit.
double Length(const GridVector& a) {
  return std::sqrt(double(a[0]) * double(a[0]) + double(a[1]) * double(a[1]) + double(a[2]) * double(a[2]));
}

// Grid vectors and plane keys: arrays of integers.
struct IntegersHash {
  template <size_t N> size_t operator()(const std::array<int64_t, N>& values) const {
    uint64_t h = 1469598103934665603ull;
    for (int64_t c : values) h = (h ^ uint64_t(c)) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

// The plane n.u + d = 0 of grid coordinates divided by the gcd of its coefficients, so that
// equal planes of one orientation get equal keys.
PlaneKey ReducedPlane(const GridVector& normal, int64_t offset) {
  uint64_t g = 0;
  for (int64_t c : normal) g = std::gcd(g, uint64_t(c < 0 ? -c : c));
  g = std::gcd(g, uint64_t(offset < 0 ? -offset : offset));
  if (g == 0) g = 1;
  const int64_t divisor = int64_t(g);
  return {{normal[0] / divisor, normal[1] / divisor, normal[2] / divisor, offset / divisor}};
}

// In world coordinates x = step * u the plane is n.x + d * step = 0; the step is a power of
// two and every coefficient is below 2^53, so the four doubles are the plane exactly.
KIVDUXBSPPlane* MakeGridPlane(const PlaneKey& key, double step) {
  const double equation[4] = {double(key[0]), double(key[1]), double(key[2]), double(key[3]) * step};
  return KIVDUXBSPPlaneNS::CreateCartesianPlane(equation);
}

// The finest power-of-two step at which every plane of the snapped mesh is exact. With D the
// extent and A the largest coordinate in steps, a triangle's normal has components below
// 2 D^2 and its offset below 6 D^2 A; an edge plane's stay far below. Both must fit the 53
// bits of a double.
double ChooseGridStep(double largest, double extent) {
  const double scale = std::max(largest, extent);
  if (!(scale > 0.0)) return 1.0;
  const double limit = 9007199254740992.0;  // 2^53
  for (int exponent = std::ilogb(scale) - 60;; ++exponent) {
    const double step = std::ldexp(1.0, exponent);
    const double d = extent / step + 1.0, a = largest / step + 1.0;
    if (6.0 * d * d * a <= limit) return step;
  }
}

// Exact predicates on grid points. Coordinates are taken from the first point, so that every
// factor is a difference of at most the extent in steps and every product fits 128 bits.
typedef __int128 Wide;

int SignOf(Wide value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// The side of d against the plane through a, b, c.
int Orient3(const GridVector& a, const GridVector& b, const GridVector& c, const GridVector& d) {
  const Wide bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const Wide cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const Wide dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  return SignOf(bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx));
}

// The same in the plane of the two coordinates other than dropped.
int Orient2(const GridVector& a, const GridVector& b, const GridVector& c, int dropped) {
  const int i = dropped == 0 ? 1 : 0, j = dropped == 2 ? 1 : 2;
  return SignOf(Wide(b[size_t(i)] - a[size_t(i)]) * (c[size_t(j)] - a[size_t(j)]) -
                Wide(b[size_t(j)] - a[size_t(j)]) * (c[size_t(i)] - a[size_t(i)]));
}

// Whether c, collinear with a and b, lies between them.
bool IsBetween(const GridVector& a, const GridVector& b, const GridVector& c) {
  for (size_t k = 0; k < 3; ++k)
    if (c[k] < std::min(a[k], b[k]) || c[k] > std::max(a[k], b[k])) return false;
  return true;
}

// Closed segments pq and rs of one plane (seen without the dropped coordinate).
bool SegmentsMeet2(const GridVector& p, const GridVector& q, const GridVector& r, const GridVector& s, int dropped) {
  const int o1 = Orient2(p, q, r, dropped), o2 = Orient2(p, q, s, dropped);
  const int o3 = Orient2(r, s, p, dropped), o4 = Orient2(r, s, q, dropped);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && IsBetween(p, q, r)) || (o2 == 0 && IsBetween(p, q, s)) || (o3 == 0 && IsBetween(r, s, p)) ||
         (o4 == 0 && IsBetween(r, s, q));
}

// Whether the closed segment pq meets the closed triangle abc.
bool SegmentMeetsTriangle(const GridVector& p, const GridVector& q, const GridVector& a, const GridVector& b,
                          const GridVector& c, const GridVector& normal) {
  const int sp = Orient3(a, b, c, p), sq = Orient3(a, b, c, q);
  if (sp * sq > 0) return false;
  if (sp == 0 && sq == 0) {
    // In the triangle's plane: seen along its largest normal component.
    int dropped = 0;
    for (int k = 1; k < 3; ++k)
      if (std::llabs(normal[size_t(k)]) > std::llabs(normal[size_t(dropped)])) dropped = k;
    auto inside = [&](const GridVector& x) {
      const int o0 = Orient2(a, b, x, dropped), o1 = Orient2(b, c, x, dropped), o2 = Orient2(c, a, x, dropped);
      return (o0 >= 0 && o1 >= 0 && o2 >= 0) || (o0 <= 0 && o1 <= 0 && o2 <= 0);
    };
    return inside(p) || inside(q) || SegmentsMeet2(p, q, a, b, dropped) || SegmentsMeet2(p, q, b, c, dropped) ||
           SegmentsMeet2(p, q, c, a, dropped);
  }
  // The segment reaches the plane: it meets the triangle when the line pq passes on one side
  // of all three edges (or on them).
  const int o0 = Orient3(p, q, a, b), o1 = Orient3(p, q, b, c), o2 = Orient3(p, q, c, a);
  return (o0 >= 0 && o1 >= 0 && o2 >= 0) || (o0 <= 0 && o1 <= 0 && o2 <= 0);
}

// Directions of one grid step or a diagonal: at most a few lie in any plane, so two faces
// always leave one that neither contains.
const GridVector kOffFaceDirections[13] = {{{1, 0, 0}},  {{0, 1, 0}},  {{0, 0, 1}},  {{1, 1, 0}},  {{1, -1, 0}},
                                           {{1, 0, 1}},  {{1, 0, -1}}, {{0, 1, 1}},  {{0, 1, -1}}, {{1, 1, 1}},
                                           {{1, 1, -1}}, {{1, -1, 1}}, {{-1, 1, 1}}};

// Swapping the first two corners of a triangle reverses its sides and renumbers them: old
// side 0 (c0 to c1) is new side 0, old side 1 (c1 to c2) new side 2, old side 2 new side 1.
int TurnedSide(int side) { return side == 0 ? 0 : 3 - side; }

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
  ClearGrid();
  for (auto& entry : m_TrianglePlanes) KIVDUXBSPRefCounted::ReleaseObject(entry.second);
  m_TrianglePlanes.clear();
  KIVDUXErrorTypes code = SnapToGrid();
  if (code == KIVDUXNoError) code = PairHalfEdges();
  if (code == KIVDUXNoError) code = FindTouchingTriangles();
  if (code == KIVDUXNoError) code = OrientOutwards();
  if (code != KIVDUXNoError) {
    ClearGrid();
    return code;
  }

  // Coplanar triangles of one orientation get the same reduced coefficients, hence one plane.
  std::unordered_map<PlaneKey, KIVDUXBSPPlane*, IntegersHash> shared;
  for (const GridTriangle& triangle : m_GridTriangles) {
    const GridVector& u0 = m_GridOfVertex[size_t(triangle.corners[0])];
    PlaneKey key = ReducedPlane(triangle.normal, -Dot(triangle.normal, u0));
    KIVDUXBSPPlane*& plane = shared[key];
    if (!plane) plane = MakeGridPlane(key, m_GridStep);
    plane->AddRef();
    KIVDUXBSPPlane*& slot = m_TrianglePlanes[triangle.index];
    KIVDUXBSPPlane* old = slot;
    slot = plane;
    KIVDUXBSPRefCounted::ReleaseObject(old);
  }
  for (auto& entry : shared) entry.second->Release();
  return KIVDUXNoError;
}

void KIVDUXCoplanarTriangleMerger::ClearGrid() {
  m_GridStep = 0.0;
  m_LargestDisplacement = 0.0;
  m_Turned = false;
  m_GridOfVertex.clear();
  m_GridTriangles.clear();
  m_OppositeHalfEdge.clear();
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::SnapToGrid() {
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (m_Mesh->GetTriangleIterator(raw) < 0 || !raw) {
    KIVPolyRefCounted::ReleaseObject(raw);
    return Fail(kTrianglePlanesName, " : error in GetTriangleIterator!!!", KIVDUXHostFailure);
  }
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);

  const int vertexLimit = std::max(0, m_Mesh->GetVertexIndexLimit());
  std::vector<KIVMathPoint> positions(static_cast<size_t>(vertexLimit));
  std::vector<char> used(size_t(vertexLimit), 0);
  int nbNotFinite = 0, firstNotFinite = -1;
  const int bound = m_Mesh->GetTriangleIndexLimit();
  int visited = 0;
  for (iterator->Begin(); !iterator->IsAtEnd() && visited <= bound; iterator->Next(), ++visited) {
    GridTriangle triangle;
    triangle.index = iterator->GetCurrentIndex();
    if (m_Mesh->GetTriangle(triangle.index, triangle.corners) < 0)
      return Fail(kTrianglePlanesName, " : error in getting triangle " + std::to_string(triangle.index), KIVDUXHostFailure);
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const int v = triangle.corners[k];
      if (v < 0 || v >= vertexLimit || m_Mesh->GetVertexPosition(v, positions[size_t(v)]) < 0)
        return Fail(kTrianglePlanesName, " : error in getting the vertices of triangle " + std::to_string(triangle.index),
                    KIVDUXHostFailure);
      used[size_t(v)] = 1;
      finite = finite && IsFinite(positions[size_t(v)]);
    }
    if (!finite && nbNotFinite++ == 0) firstNotFinite = triangle.index;
    m_GridTriangles.push_back(triangle);
  }
  if (nbNotFinite > 0)
    return Fail(kTrianglePlanesName,
                " : " + std::to_string(nbNotFinite) + " triangles with a non-finite vertex position (first: triangle " +
                    std::to_string(firstNotFinite) + ") !!!",
                KIVDUXImpossibleCase);
  if (m_GridTriangles.empty()) return KIVDUXNoError;

  double largest = 0.0, low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = std::numeric_limits<double>::infinity();
    high[axis] = -low[axis];
  }
  for (int v = 0; v < vertexLimit; ++v) {
    if (!used[size_t(v)]) continue;
    for (int axis = 0; axis < 3; ++axis) {
      const double c = positions[size_t(v)][axis];
      largest = std::max(largest, std::fabs(c));
      low[axis] = std::min(low[axis], c);
      high[axis] = std::max(high[axis], c);
    }
  }
  double extent = 0.0;
  for (int axis = 0; axis < 3; ++axis) extent = std::max(extent, high[axis] - low[axis]);
  m_GridStep = ChooseGridStep(largest, extent);

  // One grid point, one vertex: the first mesh vertex met there stands for the others.
  // mesh vertex -> the vertex standing for its grid point, -1 if unused
  std::vector<int> weldedVertex(size_t(vertexLimit), -1);
  m_GridOfVertex.assign(size_t(vertexLimit), GridVector{{0, 0, 0}});
  std::unordered_map<GridVector, int, IntegersHash> vertexOfGridPoint;
  vertexOfGridPoint.reserve(size_t(vertexLimit));
  for (int v = 0; v < vertexLimit; ++v) {
    if (!used[size_t(v)]) continue;
    GridVector g;
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double c = positions[size_t(v)][axis];
      const double multiple = std::nearbyint(c / m_GridStep);
      g[size_t(axis)] = int64_t(multiple);
      squared += (multiple * m_GridStep - c) * (multiple * m_GridStep - c);
    }
    m_LargestDisplacement = std::max(m_LargestDisplacement, std::sqrt(squared));
    const int welded = vertexOfGridPoint.emplace(g, v).first->second;
    weldedVertex[size_t(v)] = welded;
    m_GridOfVertex[size_t(v)] = g;
  }
  std::ostringstream grid;
  grid.precision(17);
  grid << "grid step " << m_GridStep << ", largest snapping displacement " << m_LargestDisplacement;
  KIVDUXLogPlain(kTrianglePlanesName,
                 " : " + grid.str() + " (" + std::to_string(vertexOfGridPoint.size()) + " grid vertices)");

  // A triangle whose corners fall on one grid line has no plane: the snapped mesh is no solid
  // (the grid line above says how far the vertices moved).
  int nbCollapsed = 0, firstCollapsed = -1;
  for (GridTriangle& triangle : m_GridTriangles) {
    for (int k = 0; k < 3; ++k) triangle.corners[k] = weldedVertex[size_t(triangle.corners[k])];
    const GridVector& u0 = m_GridOfVertex[size_t(triangle.corners[0])];
    triangle.normal = Cross(Minus(m_GridOfVertex[size_t(triangle.corners[1])], u0),
                            Minus(m_GridOfVertex[size_t(triangle.corners[2])], u0));
    if (triangle.normal == GridVector{{0, 0, 0}} && nbCollapsed++ == 0) firstCollapsed = triangle.index;
  }
  if (nbCollapsed > 0)
    return Fail(kTrianglePlanesName,
                " : " + std::to_string(nbCollapsed) + " degenerate triangles without a plane (first: triangle " +
                    std::to_string(firstCollapsed) + ") !!!",
                KIVDUXImpossibleCase);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::PairHalfEdges() {
  struct HalfEdge {
    int low, high, id;
    bool operator<(const HalfEdge& other) const {
      return low != other.low ? low < other.low : high != other.high ? high < other.high : id < other.id;
    }
  };
  std::vector<HalfEdge> halfEdges;
  halfEdges.reserve(3 * m_GridTriangles.size());
  for (size_t t = 0; t < m_GridTriangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = m_GridTriangles[t].corners[k], b = m_GridTriangles[t].corners[(k + 1) % 3];
      halfEdges.push_back({std::min(a, b), std::max(a, b), int(3 * t) + k});
    }
  std::sort(halfEdges.begin(), halfEdges.end());
  m_OppositeHalfEdge.assign(halfEdges.size(), -1);
  TopologyFaults faults;
  for (size_t first = 0, last; first < halfEdges.size(); first = last) {
    last = first + 1;
    while (last < halfEdges.size() && halfEdges[last].low == halfEdges[first].low &&
           halfEdges[last].high == halfEdges[first].high)
      ++last;
    const EdgeKey key(halfEdges[first].low, halfEdges[first].high);
    if (last - first == 1) {
      faults.Record(BorderEdge, key);
      continue;
    }
    if (last - first > 2) {
      faults.Record(NonManifoldEdge, key);
      continue;
    }
    const int h0 = halfEdges[first].id, h1 = halfEdges[first + 1].id;
    // A closed, consistently oriented surface runs through the edge once each way.
    if (m_GridTriangles[size_t(h0 / 3)].corners[h0 % 3] == m_GridTriangles[size_t(h1 / 3)].corners[h1 % 3]) {
      faults.Record(MisorientedEdge, key);
      continue;
    }
    // Two neighbours in one plane on the same side of their edge overlap: opposite normals
    // with no cross product.
    const GridVector& n0 = m_GridTriangles[size_t(h0 / 3)].normal;
    const GridVector& n1 = m_GridTriangles[size_t(h1 / 3)].normal;
    const bool parallel = Wide(n0[1]) * n1[2] == Wide(n0[2]) * n1[1] && Wide(n0[2]) * n1[0] == Wide(n0[0]) * n1[2] &&
                          Wide(n0[0]) * n1[1] == Wide(n0[1]) * n1[0];
    if (parallel && Wide(n0[0]) * n1[0] + Wide(n0[1]) * n1[1] + Wide(n0[2]) * n1[2] < 0) {
      faults.Record(FoldedEdge, key);
      continue;
    }
    m_OppositeHalfEdge[size_t(h0)] = h1;
    m_OppositeHalfEdge[size_t(h1)] = h0;
  }
  return ReportTopologyFaults(faults);
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::FindTouchingTriangles() const {
  const size_t nbTriangles = m_GridTriangles.size();
  if (nbTriangles < 2) return KIVDUXNoError;
  // Candidate pairs share a cell of a uniform grid about as large as a mean triangle.
  std::vector<std::array<GridVector, 2>> boxes(nbTriangles);
  GridVector low = m_GridOfVertex[size_t(m_GridTriangles[0].corners[0])], high = low;
  double meanSize = 0.0;
  for (size_t t = 0; t < nbTriangles; ++t) {
    GridVector& bl = boxes[t][0];
    GridVector& bh = boxes[t][1];
    bl = bh = m_GridOfVertex[size_t(m_GridTriangles[t].corners[0])];
    for (int k = 1; k < 3; ++k) {
      const GridVector& g = m_GridOfVertex[size_t(m_GridTriangles[t].corners[k])];
      for (size_t a = 0; a < 3; ++a) {
        bl[a] = std::min(bl[a], g[a]);
        bh[a] = std::max(bh[a], g[a]);
      }
    }
    int64_t size = 0;
    for (size_t a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], bl[a]);
      high[a] = std::max(high[a], bh[a]);
      size = std::max(size, bh[a] - bl[a]);
    }
    meanSize += double(size) / double(nbTriangles);
  }
  int64_t cell = std::max<int64_t>(1, int64_t(meanSize));
  auto cellsAlong = [&](size_t a) { return (high[a] - low[a]) / cell + 1; };
  while (double(cellsAlong(0)) * double(cellsAlong(1)) * double(cellsAlong(2)) > 8.0 * double(nbTriangles) + 64.0)
    cell *= 2;
  const int64_t nx = cellsAlong(0), ny = cellsAlong(1);
  auto cellOf = [&](const GridVector& g, size_t a) { return (g[a] - low[a]) / cell; };

  std::vector<std::pair<int64_t, int>> entries;
  entries.reserve(2 * nbTriangles);
  for (size_t t = 0; t < nbTriangles; ++t)
    for (int64_t i = cellOf(boxes[t][0], 0); i <= cellOf(boxes[t][1], 0); ++i)
      for (int64_t j = cellOf(boxes[t][0], 1); j <= cellOf(boxes[t][1], 1); ++j)
        for (int64_t k = cellOf(boxes[t][0], 2); k <= cellOf(boxes[t][1], 2); ++k)
          entries.emplace_back((k * ny + j) * nx + i, int(t));
  std::sort(entries.begin(), entries.end());

  for (size_t first = 0, last; first < entries.size(); first = last) {
    last = first;
    while (last < entries.size() && entries[last].first == entries[first].first) ++last;
    for (size_t u = first; u < last; ++u)
      for (size_t v = u + 1; v < last; ++v) {
        const size_t t1 = size_t(entries[u].second), t2 = size_t(entries[v].second);
        GridVector meetLow;
        bool apart = false;
        for (size_t a = 0; a < 3 && !apart; ++a) {
          meetLow[a] = std::max(boxes[t1][0][a], boxes[t2][0][a]);
          apart = meetLow[a] > std::min(boxes[t1][1][a], boxes[t2][1][a]);
        }
        // Each pair is looked at once: in the cell of the low corner of their boxes' overlap.
        if (apart || (cellOf(meetLow, 2) * ny + cellOf(meetLow, 1)) * nx + cellOf(meetLow, 0) != entries[u].first)
          continue;
        const GridTriangle& a = m_GridTriangles[t1];
        const GridTriangle& b = m_GridTriangles[t2];
        bool shared = false;
        for (int i = 0; i < 3 && !shared; ++i)
          for (int j = 0; j < 3 && !shared; ++j) shared = a.corners[i] == b.corners[j];
        // Neighbours around a vertex or an edge meet there by construction; the edge pairing
        // and the orientation checks judge them.
        if (shared) continue;
        const GridVector* pa[3];
        const GridVector* pb[3];
        for (int k = 0; k < 3; ++k) {
          pa[k] = &m_GridOfVertex[size_t(a.corners[k])];
          pb[k] = &m_GridOfVertex[size_t(b.corners[k])];
        }
        bool touch = false;
        for (int k = 0; k < 3 && !touch; ++k)
          touch = SegmentMeetsTriangle(*pa[k], *pa[(k + 1) % 3], *pb[0], *pb[1], *pb[2], b.normal) ||
                  SegmentMeetsTriangle(*pb[k], *pb[(k + 1) % 3], *pa[0], *pa[1], *pa[2], a.normal);
        if (touch)
          return Fail(kTrianglePlanesName,
                      " : triangles " + std::to_string(a.index) + " and " + std::to_string(b.index) +
                          " touch without a common vertex: the snapped mesh meets itself !!!",
                      KIVDUXImpossibleCase);
      }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::OrientOutwards() {
  if (m_GridTriangles.empty()) return KIVDUXNoError;
  const size_t nbTriangles = m_GridTriangles.size();
  // Shells: the triangles joined through their paired edges.
  std::vector<int> shellOf(nbTriangles);
  std::iota(shellOf.begin(), shellOf.end(), 0);
  auto root = [&](int t) {
    while (shellOf[size_t(t)] != t) t = shellOf[size_t(t)] = shellOf[size_t(shellOf[size_t(t)])];
    return t;
  };
  for (size_t h = 0; h < m_OppositeHalfEdge.size(); ++h) {
    const int a = root(int(h / 3)), b = root(m_OppositeHalfEdge[h] / 3);
    if (a != b) shellOf[size_t(std::max(a, b))] = std::min(a, b);
  }
  std::vector<int> shellIndex(nbTriangles, -1);
  std::vector<int> firstTriangle;
  for (size_t t = 0; t < nbTriangles; ++t) {
    const int r = root(int(t));
    if (shellIndex[size_t(r)] < 0) {
      shellIndex[size_t(r)] = int(firstTriangle.size());
      firstTriangle.push_back(int(t));
    }
  }
  std::vector<int> roots(nbTriangles);
  for (size_t t = 0; t < nbTriangles; ++t) roots[t] = root(int(t));
  for (size_t t = 0; t < nbTriangles; ++t) shellOf[t] = shellIndex[size_t(roots[t])];
  const size_t nbShells = firstTriangle.size();

  // Six times the volume each shell encloses, in cubic steps, exactly: coordinates taken from
  // one grid point of the mesh keep every term within 128 bits.
  const GridVector origin = m_GridOfVertex[size_t(m_GridTriangles[0].corners[0])];
  std::vector<__int128> sixVolume(nbShells, 0);
  std::vector<std::array<GridVector, 2>> boxes(nbShells);
  for (size_t t = 0; t < nbTriangles; ++t) {
    const GridTriangle& triangle = m_GridTriangles[t];
    const GridVector a = Minus(m_GridOfVertex[size_t(triangle.corners[0])], origin);
    const GridVector b = Minus(m_GridOfVertex[size_t(triangle.corners[1])], origin);
    const GridVector c = Minus(m_GridOfVertex[size_t(triangle.corners[2])], origin);
    const __int128 bc0 = __int128(b[1]) * c[2] - __int128(b[2]) * c[1];
    const __int128 bc1 = __int128(b[2]) * c[0] - __int128(b[0]) * c[2];
    const __int128 bc2 = __int128(b[0]) * c[1] - __int128(b[1]) * c[0];
    const size_t shell = size_t(shellOf[t]);
    sixVolume[shell] += a[0] * bc0 + a[1] * bc1 + a[2] * bc2;
    std::array<GridVector, 2>& box = boxes[shell];
    if (int(t) == firstTriangle[shell]) box[0] = box[1] = a;
    for (const GridVector* g : {&a, &b, &c})
      for (size_t k = 0; k < 3; ++k) {
        box[0][k] = std::min(box[0][k], (*g)[k]);
        box[1][k] = std::max(box[1][k], (*g)[k]);
      }
  }
  for (size_t shell = 0; shell < nbShells; ++shell)
    if (sixVolume[shell] == 0) return Fail(kTrianglePlanesName, " : the snapped mesh bounds no volume !!!", KIVDUXImpossibleCase);

  // Shells that do not meet are apart or nested, so the solid they bound is the set of points
  // inside an odd number of them: a shell inside an even number of others must enclose a
  // positive volume, one inside an odd number a negative one (a cavity). Whether a shell lies
  // inside another is the parity of the crossings of a ray from the centroid of one of its
  // triangles, which lies on no other shell.
  std::vector<bool> turn(nbShells, false);
  if (nbShells == 1) {
    turn[0] = sixVolume[0] < 0;
  } else {
    const auto scaled = [&](int vertex) {
      GridVector g = Minus(m_GridOfVertex[size_t(vertex)], origin);
      for (int64_t& c : g) c *= 3;
      return g;
    };
    // Sides in the plane (y, z) seen along the ray, the point moved by (e, e^2) for tiny e so
    // that it never lies on an edge's line.
    const auto side = [](const GridVector& u, const GridVector& v, const GridVector& q) {
      const int s = SignOf(Wide(v[1] - u[1]) * (q[2] - u[2]) - Wide(v[2] - u[2]) * (q[1] - u[1]));
      if (s != 0) return s;
      return v[2] != u[2] ? (v[2] > u[2] ? -1 : 1) : (v[1] > u[1] ? 1 : -1);
    };
    std::vector<std::vector<int>> trianglesOf(nbShells);
    for (size_t t = 0; t < nbTriangles; ++t) trianglesOf[size_t(shellOf[t])].push_back(int(t));
    std::vector<int> depth(nbShells, 0);
    for (size_t shell = 0; shell < nbShells; ++shell) {
      const GridTriangle& seed = m_GridTriangles[size_t(firstTriangle[shell])];
      const GridVector c0 = scaled(seed.corners[0]), c1 = scaled(seed.corners[1]), c2 = scaled(seed.corners[2]);
      GridVector q;
      for (size_t k = 0; k < 3; ++k) q[k] = (c0[k] + c1[k] + c2[k]) / 3;
      for (size_t other = 0; other < nbShells; ++other) {
        if (other == shell) continue;
        bool inBox = true;
        for (size_t k = 0; k < 3 && inBox; ++k) inBox = q[k] > 3 * boxes[other][0][k] && q[k] < 3 * boxes[other][1][k];
        if (!inBox) continue;
        int crossings = 0;
        for (const int t : trianglesOf[other]) {
          const GridTriangle& triangle = m_GridTriangles[size_t(t)];
          const GridVector a = scaled(triangle.corners[0]), b = scaled(triangle.corners[1]), c = scaled(triangle.corners[2]);
          // The triangle seen along the ray: a triangle seen edge-on is crossed by no ray.
          const Wide seen = Wide(b[1] - a[1]) * (c[2] - a[2]) - Wide(b[2] - a[2]) * (c[1] - a[1]);
          if (seen == 0) continue;
          const int orientation = SignOf(seen);
          if (side(a, b, q) != orientation || side(b, c, q) != orientation || side(c, a, q) != orientation) continue;
          // Crossed ahead of the point when the point lies behind the plane as the ray runs.
          const GridVector n = triangle.normal;
          const Wide height = Wide(n[0]) * (q[0] - a[0]) + Wide(n[1]) * (q[1] - a[1]) + Wide(n[2]) * (q[2] - a[2]);
          if (SignOf(height) == -orientation) ++crossings;
        }
        depth[shell] += crossings % 2;
      }
    }
    for (size_t shell = 0; shell < nbShells; ++shell) turn[shell] = (sixVolume[shell] < 0) == (depth[shell] % 2 == 0);
  }

  size_t nbTurnedShells = 0, nbTurnedTriangles = 0;
  for (size_t shell = 0; shell < nbShells; ++shell) nbTurnedShells += turn[shell] ? 1 : 0;
  if (nbTurnedShells == 0) return KIVDUXNoError;
  for (size_t t = 0; t < nbTriangles; ++t) {
    if (!turn[size_t(shellOf[t])]) continue;
    GridTriangle& triangle = m_GridTriangles[t];
    std::swap(triangle.corners[0], triangle.corners[1]);
    for (int64_t& component : triangle.normal) component = -component;
    ++nbTurnedTriangles;
  }
  // Both triangles of an edge belong to one shell, so the pairing follows the renumbered sides.
  std::vector<int> opposite(m_OppositeHalfEdge.size(), -1);
  auto turned = [&](int h) { return turn[size_t(shellOf[size_t(h / 3)])] ? 3 * (h / 3) + TurnedSide(h % 3) : h; };
  for (size_t h = 0; h < m_OppositeHalfEdge.size(); ++h)
    if (m_OppositeHalfEdge[h] >= 0) opposite[size_t(turned(int(h)))] = turned(m_OppositeHalfEdge[h]);
  m_OppositeHalfEdge.swap(opposite);
  m_Turned = true;
  if (nbTurnedShells == nbShells)
    KIVDUXLogPlain(kTrianglePlanesName,
                   " : the mesh is inside out: its " + std::to_string(nbTurnedTriangles) + " triangles are turned");
  else
    KIVDUXLogPlain(kTrianglePlanesName, " : " + std::to_string(nbTurnedShells) + " of the mesh's " +
                                            std::to_string(nbShells) + " shells face their matter: their " +
                                            std::to_string(nbTurnedTriangles) + " triangles are turned");
  return KIVDUXNoError;
}

KIVDUXBSPPlane* KIVDUXCoplanarTriangleMerger::MakeEdgePlane(int halfEdge, int otherHalfEdge, GridVector& normal,
                                                           int64_t& offset) const {
  const GridTriangle& first = m_GridTriangles[size_t(halfEdge / 3)];
  const GridTriangle& second = m_GridTriangles[size_t(otherHalfEdge / 3)];
  const GridVector& a = m_GridOfVertex[size_t(first.corners[halfEdge % 3])];
  const GridVector& b = m_GridOfVertex[size_t(first.corners[(halfEdge % 3 + 1) % 3])];
  // The plane through the edge and a step along a direction that neither triangle contains
  // stands across both; of the small directions, the one most across the two is taken.
  const GridVector* best = nullptr;
  double bestScore = -1.0;
  const double n1 = Length(first.normal), n2 = Length(second.normal);
  for (const GridVector& direction : kOffFaceDirections) {
    const int64_t d1 = Dot(first.normal, direction), d2 = Dot(second.normal, direction);
    if (d1 == 0 || d2 == 0) continue;
    const double length = Length(direction);
    const double score = std::min(std::fabs(double(d1)) / n1, std::fabs(double(d2)) / n2) / length;
    if (score > bestScore) {
      bestScore = score;
      best = &direction;
    }
  }
  if (!best) return nullptr;
  normal = Cross(Minus(b, a), *best);
  offset = -Dot(normal, a);
  const PlaneKey key = ReducedPlane(normal, offset);
  normal = {{key[0], key[1], key[2]}};
  offset = key[3];
  return MakeGridPlane(key, m_GridStep);
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::RunOnlyTriangles(KIVDUXBSPPolyhedron& polyhedron) {
  if (!m_Mesh || m_GridTriangles.size() * 3 != m_OppositeHalfEdge.size())
    return Fail(kTrianglesName, " : no mesh!!!", KIVDUXFailure);

  // The plane of every edge, made once and shared by its two half-edges, with the exact side
  // of each triangle's third corner, which is the polygon's side of the edge plane.
  std::vector<KIVDUXBSPPlane*> edgePlanes(m_OppositeHalfEdge.size(), nullptr);
  std::vector<KIVDUXOrientation> edgeSides(m_OppositeHalfEdge.size(), 0);
  struct Release {
    std::vector<KIVDUXBSPPlane*>& planes;
    ~Release() {
      for (size_t h = 0; h < planes.size(); ++h) KIVDUXBSPRefCounted::ReleaseObject(planes[h]);
    }
  } release{edgePlanes};
  for (size_t h = 0; h < m_OppositeHalfEdge.size(); ++h) {
    const int other = m_OppositeHalfEdge[h];
    if (other < 0 || edgePlanes[h]) continue;
    GridVector normal;
    int64_t offset = 0;
    KIVDUXBSPPlane* plane = MakeEdgePlane(int(h), other, normal, offset);
    if (!plane) return Fail(kTrianglesName, " : error in computing edge plane !!!", KIVDUXImpossibleCase);
    plane->AddRef();
    edgePlanes[h] = plane;
    edgePlanes[size_t(other)] = plane;
    for (const int side : {int(h), other}) {
      const GridTriangle& triangle = m_GridTriangles[size_t(side / 3)];
      const int64_t value = Dot(normal, m_GridOfVertex[size_t(triangle.corners[(side % 3 + 2) % 3])]) + offset;
      if (value == 0) return Fail(kTrianglesName, " : error in computing edge plane !!!", KIVDUXImpossibleCase);
      edgeSides[size_t(side)] = value < 0 ? KIVDUXOrientation(1) : KIVDUXOrientation(-1);
    }
  }

  for (size_t t = 0; t < m_GridTriangles.size(); ++t) {
    const GridTriangle& triangle = m_GridTriangles[t];
    const auto planeEntry = m_TrianglePlanes.find(triangle.index);
    if (planeEntry == m_TrianglePlanes.end() || !planeEntry->second)
      return Fail(kTrianglesName, " : error in getting triangle " + std::to_string(triangle.index), KIVDUXHostFailure);
    KIVDUXBSPPlane* trianglePlane = planeEntry->second;
    KIVDUXBSPPlane* edges[3];
    std::vector<KIVDUXOrientation> orientations(3);
    for (int k = 0; k < 3; ++k) {
      edges[k] = edgePlanes[3 * t + size_t(k)];
      orientations[size_t(k)] = edgeSides[3 * t + size_t(k)];
      if (!edges[k]) return Fail(kTrianglesName, " : error in computing edge plane !!!", KIVDUXImpossibleCase);
    }
    // Every plane through a vertex passes exactly through its grid point, so the point made
    // from the first polygon around it is exactly the corner of all the others.
    KIVDUXBSPPoint* corners[3];
    for (int k = 0; k < 3; ++k) {
      const int vertex = triangle.corners[(k + 1) % 3];
      auto found = m_VertexPoints.find(vertex);
      if (found == m_VertexPoints.end()) {
        bool ok = false;
        KIVDUXBSPPoint* point = KIVDUXBSPPointNS::CreatePoint(trianglePlane, edges[k], edges[(k + 1) % 3], ok, true);
        if (!point->IsValid()) {
          point->Release();
          return Fail(kTrianglesName,
                      " : no point for vertex " + std::to_string(vertex) + " of triangle " +
                          std::to_string(triangle.index) + " !!!",
                      KIVDUXImpossibleCase);
        }
        found = m_VertexPoints.emplace(vertex, point).first;
      }
      corners[k] = found->second;
    }
    KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        new KIVDUXBSPPolygon(trianglePlane, {edges[0], edges[1], edges[2]}, {corners[0], corners[1], corners[2]},
                             &orientations));
    polyhedron.AddAPolygon(polygon.Get(), 1);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXCoplanarTriangleMerger::ReportTopologyFaults(const TopologyFaults& faults) const {
  static const char* const kWhat[5] = {"", " border edges: the mesh is not closed",
                                       " edges with more than two triangles: the mesh is not manifold",
                                       " edges run twice in one direction: the triangles disagree on the orientation",
                                       " edges where two triangles fold onto each other: the mesh meets itself"};
  KIVDUXErrorTypes code = KIVDUXNoError;
  for (int kind = BorderEdge; kind <= FoldedEdge; ++kind) {
    if (faults.counts[kind] == 0) continue;
    code = Fail(kTrianglePlanesName,
                " : " + std::to_string(faults.counts[kind]) + kWhat[kind] + " (first: edge " +
                    EdgeName(faults.firstEdge[kind]) + ") !!!",
                KIVDUXImpossibleCase);
  }
  return code;
}
