/*
 * Builds small polyhedra and polygons from planes, either from hand-written tables of vertices and
 * faces or by working out the convex cell that a list of planes bounds. The table builder creates
 * each vertex from three planes and passes the shared points to a face maker, which fixes the turn
 * of the loop and finds edge planes that were not given. The cell builder finds the vertices
 * first, then links the edges of each face into a loop. The named shapes feed one of these
 * builders or alter a unit cube. Scoped references hold unfinished objects, so an early null
 * return releases them.
 */
#include "KIVDUXTestCheckFixtures.h"

#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathOBB.h"
#include <algorithm>
#include <map>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPoint> PointRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// A point on the plane is not outside, whatever the orientation. A predicate that gives no answer
// also returns false here, so callers must look at undecided before they take the point as inside.
bool IsOutside(const KIVDUXBSPPlane* plane, KIVDUXOrientation orientation, const KIVDUXBSPPoint* point,
               bool& undecided) {
  const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
  undecided = side == KIVDUXNotEvaluated;
  return orientation > 0 ? side == KIVDUXInFront : side == KIVDUXBehind;
}

PolyhedronRef UnitCube() {
  return PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr));
}

// The face's loop as edge planes and shared points; the loop is turned round when it runs
// clockwise about the supporting plane's normal (a fixture convenience, in floating point).
KIVDUXBSPPolygon* MakeFace(const std::vector<KIVDUXBSPPlane*>& planes, const std::vector<std::array<int, 3>>& triples,
                           const std::vector<PointRef>& points, KIVDUXTestCheckFace face) {
  const size_t n = face.vertices.size();
  // A loop needs three vertices to have a turn and to enclose an area.
  if (n < 3) return nullptr;
  // The sum of the cross products of consecutive vertices is twice the loop's vector area. It
  // points along the normal when the loop turns counter-clockwise about it, and this holds for
  // non-convex loops too.
  KIVMathVector newell;
  for (size_t k = 0; k < n; ++k) {
    const KIVMathPoint a = points[static_cast<size_t>(face.vertices[k])]->GetApproximatedPoint();
    const KIVMathPoint b = points[static_cast<size_t>(face.vertices[(k + 1) % n])]->GetApproximatedPoint();
    newell += KIVMathVector(a.x, a.y, a.z).Cross(KIVMathVector(b.x, b.y, b.z));
  }
  if (newell.Dot(planes[static_cast<size_t>(face.support)]->GetNormal()) < 0) {
    std::reverse(face.vertices.begin(), face.vertices.end());
    if (!face.edges.empty()) {
      // New vertex j is old vertex n-1-j, so the new side before vertex j is old side n-j.
      std::vector<int> edges(n);
      // With four sides the new order is old sides 0, 3, 2, 1. Side 0 joins the last vertex to the
      // first and so stays in place when the loop is reversed.
      for (size_t j = 0; j < n; ++j) edges[j] = face.edges[(n - j) % n];
      face.edges = edges;
    }
  }
  std::vector<KIVDUXBSPPlane*> edgePlanes(n, nullptr);
  std::vector<KIVDUXBSPPoint*> loopPoints(n, nullptr);
  for (size_t k = 0; k < n; ++k) {
    loopPoints[k] = points[static_cast<size_t>(face.vertices[k])].Get();
    // An empty edge list, or a negative entry in it, asks for the plane to be found from the
    // vertices.
    int edge = face.edges.empty() ? -1 : face.edges[k];
    if (edge < 0) {
      // The side from vertex k-1 to vertex k lies on the plane their triples share besides the support.
      const std::array<int, 3>& a = triples[static_cast<size_t>(face.vertices[(k + n - 1) % n])];
      const std::array<int, 3>& b = triples[static_cast<size_t>(face.vertices[k])];
      // In the L shape, bottom corners A (Front, Left, Bottom) and B (Front, Right, Bottom) share
      // Front besides the support, so Front carries side AB. If several planes are shared, the
      // last one in the first vertex's triple is taken.
      for (int pa : a)
        if (pa != face.support && std::find(b.begin(), b.end(), pa) != b.end()) edge = pa;
    }
    if (edge < 0) return nullptr;
    edgePlanes[k] = planes[static_cast<size_t>(edge)];
  }
  return new KIVDUXBSPPolygon(planes[static_cast<size_t>(face.support)], edgePlanes, loopPoints);
}
}  // namespace

// Each vertex is created once and handed to every face that names it, so neighbouring faces meet
// at the same point object. One vertex or face that cannot be made gives up the whole shape.
KIVDUXBSPPolyhedron* KIVDUXTestCheckBuildPolyhedron(const std::vector<KIVDUXBSPPlane*>& planes,
                                                    const std::vector<std::array<int, 3>>& vertices,
                                                    const std::vector<KIVDUXTestCheckFace>& faces) {
  std::vector<PointRef> points;
  for (const std::array<int, 3>& t : vertices) {
    bool ok = false;
    points.push_back(PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(planes[static_cast<size_t>(t[0])],
                                                                   planes[static_cast<size_t>(t[1])],
                                                                   planes[static_cast<size_t>(t[2])], ok)));
    if (!ok) return nullptr;
  }
  PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  for (const KIVDUXTestCheckFace& face : faces) {
    PolygonRef polygon = PolygonRef::Adopt(MakeFace(planes, vertices, points, face));
    if (!polygon) return nullptr;
    polyhedron->AddAPolygon(polygon.Get(), face.orientation);
  }
  return polyhedron.Detach();
}

// Tries every triple of planes as a possible vertex and keeps the points that no plane puts
// outside. Each face then takes the vertices on its plane, and its edges are ordered by the sign
// of a determinant, so no coordinates are compared.
KIVDUXBSPPolyhedron* KIVDUXTestCheckConvexCell(const std::vector<KIVDUXBSPPlane*>& planes,
                                               const std::vector<KIVDUXOrientation>& orientations) {
  const int nbPlanes = static_cast<int>(planes.size());
  struct Vertex {
    PointRef point;
    std::vector<int> planes;  // every plane through the vertex
  };
  std::vector<Vertex> vertices;
  // Increasing indices visit each triple once. The six planes of a box give 20 triples, of which 8
  // meet in a point; the others hold a parallel pair and are skipped.
  for (int i = 0; i < nbPlanes; ++i)
    for (int j = i + 1; j < nbPlanes; ++j)
      for (int k = j + 1; k < nbPlanes; ++k) {
        bool ok = false;
        PointRef point = PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(planes[i], planes[j], planes[k], ok));
        if (!ok) continue;
        bool inside = true;
        // Gathers all planes through the point, not just the three that made it, because the faces
        // and edges are later found from these lists.
        std::vector<int> on;
        for (int m = 0; m < nbPlanes && inside; ++m) {
          bool undecided = false;
          // An undecided side rejects the candidate, so a vertex is kept only when every plane
          // gave an answer.
          if (IsOutside(planes[m], orientations[m], point.Get(), undecided) || undecided) inside = false;
          else if (KIVDUXBSPPredicates::IsPointInFrontOfPlane(planes[m], point.Get()) == KIVDUXOnPlane) on.push_back(m);
        }
        if (!inside) continue;
        bool known = false;
        // Four planes through one apex yield the same point from four triples. The first is kept,
        // with all four planes in its list, and every face there then uses that one object.
        for (const Vertex& v : vertices)
          if (KIVDUXBSPPredicates::ArePointsEqual(v.point.Get(), point.Get()) == KIVDUXTrue) known = true;
        if (!known) vertices.push_back({std::move(point), on});
      }

  PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  for (int i = 0; i < nbPlanes; ++i) {
    std::vector<const Vertex*> onFace;
    for (const Vertex& v : vertices)
      if (std::find(v.planes.begin(), v.planes.end(), i) != v.planes.end()) onFace.push_back(&v);
    // A plane that no vertex lies on does not bound the cell and gets no face.
    if (onFace.empty()) continue;
    if (onFace.size() < 3) return nullptr;  // a plane touching the cell along an edge or at a vertex
    // The edges of the face are the planes holding two or more of its vertices.
    std::vector<int> edges;
    for (int j = 0; j < nbPlanes; ++j) {
      if (j == i) continue;
      int count = 0;
      for (const Vertex* v : onFace) count += std::count(v->planes.begin(), v->planes.end(), j) ? 1 : 0;
      // A plane met at a single vertex touches the face at a corner and is not one of its sides.
      if (count >= 2) edges.push_back(j);
    }
    // At each vertex two edges meet; edge p comes before edge q when edge q, running
    // counter-clockwise about the support normal, leaves the vertex into p's inner side:
    // (n_i x m_q) . m_p < 0 with m the outward normals.
    std::map<int, int> next;
    std::map<int, const Vertex*> cornerAfter;
    for (const Vertex* v : onFace) {
      std::vector<int> meeting;
      for (int e : edges)
        if (std::find(v->planes.begin(), v->planes.end(), e) != v->planes.end()) meeting.push_back(e);
      // A corner of a polygon joins exactly two sides; with another number the loop cannot be
      // chained.
      if (meeting.size() != 2) return nullptr;
      const int p = meeting[0], q = meeting[1];
      const int sign = KIVDUXBSPPredicates::SignOf3PlanesDeterminant(planes[i], planes[q], planes[p]) *
                       orientations[q] * orientations[p];
      if (sign == 0) return nullptr;
      // On the tetrahedron's face z = 0, with normal (0,0,-1), take the origin with p on x = 0 and
      // q on y = 0. The product is (-1,0,0) . (-1,0,0) = 1, so q comes first: the loop arrives
      // along y = 0 and leaves along x = 0.
      const int first = sign < 0 ? p : q, second = sign < 0 ? q : p;
      // A second successor for the same edge would make the loop branch.
      if (next.count(first)) return nullptr;
      next[first] = second;
      // Records the vertex where the edge ends, so that point k of the loop closes edge k, the
      // same convention as in the hand-made faces.
      cornerAfter[first] = v;
    }
    if (next.size() != onFace.size()) return nullptr;
    std::vector<KIVDUXBSPPlane*> loopEdges;
    std::vector<KIVDUXBSPPoint*> loopPoints;
    std::vector<KIVDUXOrientation> loopOrientations;
    int edge = next.begin()->first;
    for (size_t step = 0; step < onFace.size(); ++step) {
      loopEdges.push_back(planes[edge]);
      loopOrientations.push_back(orientations[edge]);
      loopPoints.push_back(cornerAfter[edge]->point.Get());
      edge = next[edge];
    }
    // After as many steps as there are corners the walk must be back at its first edge, or the
    // cell is refused.
    if (edge != next.begin()->first) return nullptr;
    PolygonRef polygon =
        PolygonRef::Adopt(new KIVDUXBSPPolygon(planes[i], loopEdges, loopPoints, &loopOrientations));
    polyhedron->AddAPolygon(polygon.Get(), orientations[i]);
  }
  // No bounded solid has fewer than four plane faces.
  if (polyhedron->GetNbPolygons() < 4) return nullptr;
  return polyhedron.Detach();
}

// For x from 2 to 5 the planes are -x + 2 = 0 and x - 5 = 0, so the box lies behind both. The
// order is low then high for x, y and z, and the caller owns a reference to each plane.
std::vector<KIVDUXBSPPlane*> KIVDUXTestCheckBoxPlanes(const KIVMathPoint& low, const KIVMathPoint& high) {
  std::vector<KIVDUXBSPPlane*> planes;
  for (int axis = 0; axis < 3; ++axis) {
    double lowSide[4] = {0, 0, 0, low[axis]};
    lowSide[axis] = -1;
    double highSide[4] = {0, 0, 0, -high[axis]};
    highSide[axis] = 1;
    planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(lowSide));
    planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(highSide));
  }
  return planes;
}

KIVDUXBSPPolygon* KIVDUXTestCheckPolygonFromCorners(const double support[4], const std::vector<KIVMathPoint>& corners,
                                                    bool withPoints) {
  KIVDUXScopedRef<KIVDUXBSPPlane> supportPlane =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(support));
  const KIVMathVector normal = supportPlane->GetNormal();
  PolygonRef polygon = PolygonRef::Adopt(new KIVDUXBSPPolygon(supportPlane.Get()));
  const size_t n = corners.size();
  for (size_t k = 0; k < n; ++k) {
    // Edge k holds the side from corner k-1 to corner k; its normal points away from the polygon.
    const KIVMathPoint& from = corners[(k + n - 1) % n];
    const KIVMathPoint& to = corners[k];
    double equation[4];
    // With the normal along +z and a side from (0,0) to (1,0), the cross product is (0,-1,0), away
    // from a polygon lying at y > 0. Corners listed clockwise would turn every edge normal
    // inwards.
    KIVDUXBSPPlaneNS::CreatePlaneEquation(to, (to - from).Cross(normal), equation);
    KIVDUXScopedRef<KIVDUXBSPPlane> edge =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
    polygon->AddBoundary(edge.Get(), 1);
  }
  if (withPoints && polygon->UpdatePoints() != KIVDUXNoError) return nullptr;
  return polygon.Detach();
}

KIVDUXBSPPolyhedron* KIVDUXTestCheckTetrahedron() {
  const double equations[4][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {1, 1, 1, -1}};
  std::vector<KIVDUXBSPPlane*> planes;
  for (const auto& e : equations) planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
  KIVDUXBSPPolyhedron* tetrahedron = KIVDUXTestCheckConvexCell(planes, {1, 1, 1, 1});
  // The planes can be released at once, even when the cell is null, because the cell does not rely
  // on the references of this list.
  KIVDUXTestCheckReleasePlanes(planes);
  return tetrahedron;
}

KIVDUXBSPPolyhedron* KIVDUXTestCheckOpenBox() {
  PolyhedronRef box = UnitCube();
  box->RemovePolygon(box->GetPolygon(box->GetNbPolygons() - 1));
  return box.Detach();
}

KIVDUXBSPPolyhedron* KIVDUXTestCheckFlippedFace() {
  PolyhedronRef box = UnitCube();
  // Only the orientation entry changes; the plane and the loop of the face stay as they were.
  box->GetOrientations()[0] = static_cast<KIVDUXOrientation>(-box->GetOrientations()[0]);
  return box.Detach();
}

KIVDUXBSPPolyhedron* KIVDUXTestCheckTwoTetrahedraSharingVertex() {
  PolyhedronRef first = PolyhedronRef::Adopt(KIVDUXTestCheckTetrahedron());
  // These are the first tetrahedron's planes mirrored through the origin: x, y and z at most 0,
  // and x + y + z at least -1. The two solids therefore have just the origin in common.
  const double equations[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -1, -1, -1}};
  std::vector<KIVDUXBSPPlane*> planes;
  for (const auto& e : equations) planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
  PolyhedronRef second = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, {1, 1, 1, 1}));
  KIVDUXTestCheckReleasePlanes(planes);
  if (!first || !second) return nullptr;
  return new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{first.Get(), second.Get()});
}

KIVDUXBSPPolyhedron* KIVDUXTestCheckLShape(KIVDUXBSPObjectFactory* factory) {
  // The order must match the rows of the equation table, since the names serve as indices into the
  // planes.
  enum { Front, Back, Bottom, Left, TallTop, Step, LowTop, Right, Diagonal };
  const double equations[9][4] = {{0, -1, 0, 0}, {0, 1, 0, -1}, {0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 0, 1, -2},
                                  {1, 0, 0, -1}, {0, 0, 1, -1}, {1, 0, 0, -2}, {1, 0, -1, 0}};
  std::vector<KIVDUXBSPPlane*> planes;
  for (const auto& e : equations) {
    bool flipped = false;
    planes.push_back(factory->CreatePlane(e[0], e[1], e[2], e[3], flipped, KIVDUXBSPObjectFactory::ModeDefault));
  }
  // The profile in (x, z): A(0,0) B(2,0) C(2,1) D(1,1) E(1,2) F(0,2), at y = 0 (index i) and y = 1 (index 6 + i).
  const std::array<int, 3> profile[6] = {{Left, Bottom, 0}, {Right, Bottom, 0}, {Right, LowTop, 0},
                                         {Step, LowTop, 0}, {Step, TallTop, 0}, {Left, TallTop, 0}};
  std::vector<std::array<int, 3>> vertices;
  for (int side : {Front, Back})
    for (const std::array<int, 3>& p : profile) vertices.push_back({side, p[0], p[1]});
  enum { A, B, C, D, E, F };
  auto back = [](int v) { return v + 6; };
  // The cut from A to D needs its plane named: their triples share only the front or back plane,
  // so the search would find no edge. Back faces list their corners in the front order, which is
  // clockwise about +y, and the face maker reverses them together with their edges.
  std::vector<KIVDUXTestCheckFace> faces = {
      {Bottom, 1, {}, {A, B, back(B), back(A)}},       {Left, 1, {}, {A, back(A), back(F), F}},
      {TallTop, 1, {}, {F, back(F), back(E), E}},      {Step, 1, {}, {E, back(E), back(D), D}},
      {LowTop, 1, {}, {D, back(D), back(C), C}},       {Right, 1, {}, {C, back(C), back(B), B}},
      {Front, 1, {Diagonal, Bottom, Right, LowTop}, {A, B, C, D}},
      {Front, 1, {Diagonal, Step, TallTop, Left}, {D, E, F, A}},
      {Back, 1, {Diagonal, Bottom, Right, LowTop}, {back(A), back(B), back(C), back(D)}},
      {Back, 1, {Diagonal, Step, TallTop, Left}, {back(D), back(E), back(F), back(A)}}};
  KIVDUXBSPPolyhedron* shape = KIVDUXTestCheckBuildPolyhedron(planes, vertices, faces);
  KIVDUXTestCheckReleasePlanes(planes);
  return shape;
}

void KIVDUXTestCheckReleasePlanes(std::vector<KIVDUXBSPPlane*>& planes) {
  for (KIVDUXBSPPlane* plane : planes) KIVDUXBSPRefCounted::ReleaseObject(plane);
  // Emptying the caller's list keeps it from holding pointers whose references are gone.
  planes.clear();
}
