/*
 * Tests a polyhedron for closure, manifold edges, placed points and convexity, and answers each
 * test with an error code. The kinds listed in m_Checks are run through RunATest, which maps a
 * kind to its method; RunAllTests first fills that list with the four kinds. The checks keep their
 * working tables local, so none of them needs another to have run before it. CheckClosure does the
 * most work: it gathers the faces around points and sides, counts them, and only then walks round
 * the vertices, because the walk relies on two faces per side.
 */
#include "KIVDUXBSPPolyhedronChecker.h"

#include "KIVDUXBSPCheckRunner.h"
#include "KIVDUXBSPDistinctPointFinder.h"
#include "KIVDUXBSPEdgePseudoTopo.h"
#include "KIVDUXBSPPolygonChecker.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXTrace.h"
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace {
const char* const kClosureName = "KIVDUXBSPPolyhedronChecker::CheckClosure";
const char* const kManifoldnessName = "KIVDUXBSPPolyhedronChecker::CheckManifoldness";
const char* const kPointPositionName = "KIVDUXBSPPolyhedronChecker::CheckPointPosition";
const char* const kConvexityName = "KIVDUXBSPPolyhedronChecker::CheckConvexity";

KIVDUXErrorTypes ReportFailure(const char* check, const std::string& text, KIVDUXErrorTypes code) {
  KIVDUXLogPlain(check, text);
  return code;
}

bool HasNullPolygon(const KIVDUXBSPPolyhedron& polyhedron) {
  for (const KIVDUXBSPPolygon* polygon : polyhedron.GetPolygons())
    if (!polygon) return true;
  return false;
}

// The sides of a face as its consecutive cached points, the loop closed, lower address first.
std::vector<KIVDUXBSPPolygonEdge> UndirectedSides(const std::vector<KIVDUXBSPPoint*>& points) {
  std::vector<KIVDUXBSPPolygonEdge> sides;
  sides.reserve(points.size());
  // An empty point list skips the loop, so the modulo never divides by zero. With three points the
  // last side joins index 2 to index 0.
  for (size_t i = 0; i < points.size(); ++i)
    sides.push_back(KIVDUXBSPPolygonEdge(points[i], points[(i + 1) % points.size()]).Undirected());
  return sides;
}

// Ends are compared by address, so an equal point held in another object does not count as an end.
bool HasEnd(const KIVDUXBSPPolygonEdge& edge, const KIVDUXBSPPoint* vertex) {
  return edge[0] == vertex || edge[1] == vertex;
}

struct EdgeUse {
  std::vector<const KIVDUXBSPPolygon*> polygons;
  // Sum of the run directions over the faces that use the side; runs in opposite directions cancel
  // to 0.
  int signedCount = 0;
};

typedef std::vector<const KIVDUXBSPPolygon*> PolygonList;

// std::less gives a total order even for pointers to unrelated objects. Two lists sorted this way
// can be compared element by element as if they were sets.
void SortByAddress(PolygonList& list) { std::sort(list.begin(), list.end(), std::less<const KIVDUXBSPPolygon*>()); }
}  // namespace

KIVDUXBSPPolyhedronChecker::KIVDUXBSPPolyhedronChecker(const KIVDUXBSPPolyhedron& polyhedron)
    : m_Polyhedron(polyhedron) {}

KIVDUXBSPPolyhedronChecker::KIVDUXBSPPolyhedronChecker(const KIVDUXBSPPolyhedron& polyhedron,
                                                       std::vector<KindOfPolyhedronCheck> checks)
    : m_Polyhedron(polyhedron), m_Checks(std::move(checks)) {}

KIVDUXBSPPolyhedronChecker::Results KIVDUXBSPPolyhedronChecker::Run() {
  return KIVDUXBSPRunCheckList(m_Checks, [this](KindOfPolyhedronCheck kind) { return RunATest(kind); });
}

KIVDUXErrorTypes KIVDUXBSPPolyhedronChecker::RunATest(KindOfPolyhedronCheck kind) {
  switch (static_cast<int>(kind)) {
    case ClosureCheck: return CheckClosure();
    case ManifoldnessCheck: return CheckManifoldness();
    case PointPositionCheck: return CheckPointPosition();
    case ConvexityCheck: return CheckConvexity();
    // A value outside the four kinds ends here as an error instead of counting as a passed check.
    default: return KIVDUXImpossibleCase;
  }
}

KIVDUXBSPPolyhedronChecker::Results KIVDUXBSPPolyhedronChecker::RunAllTests() {
  // The list given to the constructor is replaced, so a later Run repeats these four checks.
  m_Checks = {ClosureCheck, ManifoldnessCheck, PointPositionCheck, ConvexityCheck};
  return Run();
}

// Goes from plain counts to the costly walk: number of sides, run directions, two faces per side,
// Euler characteristic, then the ring of each vertex. The first failure is logged and returned,
// and the later steps depend on the earlier ones having passed.
KIVDUXErrorTypes KIVDUXBSPPolyhedronChecker::CheckClosure() {
  const int nbPolygons = m_Polyhedron.GetNbPolygons();
  // The loops below dereference the faces without a test, so a null one has to be refused first.
  if (HasNullPolygon(m_Polyhedron)) return ReportFailure(kClosureName, " : bad polygon counting !", KIVDUXFailure);

  // The faces around every point object, and the point objects in first-seen order.
  std::unordered_map<const KIVDUXBSPPoint*, PolygonList> facesOfPoint;
  std::unordered_map<const KIVDUXBSPPoint*, int> firstFaceOfPoint;
  std::vector<const KIVDUXBSPPoint*> pointObjects;
  std::vector<std::vector<KIVDUXBSPPoint*>> pointsOfFace(static_cast<size_t>(nbPolygons));
  for (int k = 0; k < nbPolygons; ++k) {
    const KIVDUXBSPPolygon* polygon = m_Polyhedron.GetPolygon(k);
    pointsOfFace[static_cast<size_t>(k)] = polygon->GetPoints();
    for (const KIVDUXBSPPoint* point : pointsOfFace[static_cast<size_t>(k)]) {
      if (!point) continue;
      PolygonList& faces = facesOfPoint[point];
      // An empty list means this point object is met for the first time, so k is the lowest index
      // of a face that holds it. The vertex walk starts from that face.
      if (faces.empty()) {
        pointObjects.push_back(point);
        firstFaceOfPoint.emplace(point, k);
      }
      // A face is listed once per point even when its loop names the point again.
      if (std::find(faces.begin(), faces.end(), polygon) == faces.end()) faces.push_back(polygon);
    }
  }
  for (auto& entry : facesOfPoint) SortByAddress(entry.second);

  // Distinct vertices are points of space: point objects equal to an earlier one do not count.
  std::vector<const KIVDUXBSPPoint*> distinctVertices;
  KIVDUXBSPDistinctPointFinder finder(pointObjects);
  for (const KIVDUXBSPPoint* point : pointObjects) {
    bool isNew = false;
    finder.FindOrAdd(point, isNew);
    if (isNew) distinctVertices.push_back(point);
  }

  // Every side, with its faces and its signed run count: a consistently oriented closed
  // surface runs through each side once in each direction.
  std::map<KIVDUXBSPPolygonEdge, EdgeUse> edges;
  int64_t edgeUses = 0;
  for (int k = 0; k < nbPolygons; ++k) {
    const KIVDUXBSPPolygon* polygon = m_Polyhedron.GetPolygon(k);
    const int orientation = m_Polyhedron.GetPolygonOrientation(k);
    // Uses are counted from the face's edges while the sides below come from its points, so a face
    // whose two counts differ can show up in the comparison after the loop.
    edgeUses += polygon->GetNbEdges();
    const std::vector<KIVDUXBSPPoint*>& points = pointsOfFace[static_cast<size_t>(k)];
    for (size_t i = 0; i < points.size(); ++i) {
      KIVDUXBSPPoint* a = points[i];
      KIVDUXBSPPoint* b = points[(i + 1) % points.size()];
      EdgeUse& use = edges[KIVDUXBSPPolygonEdge(a, b).Undirected()];
      use.polygons.push_back(polygon);
      // For a side with a below b, a face of orientation 1 running from a to b adds 1 and its
      // neighbour of orientation 1 running from b to a adds -1, which gives 0. A face of
      // orientation -1 has its contribution negated.
      use.signedCount += std::less<KIVDUXBSPPoint*>()(a, b) ? orientation : -orientation;
    }
  }
  // Two faces use each side of a closed surface: a cube has 6 faces of 4 edges, hence 24 uses and
  // 12 sides. An odd total is rounded down, which leaves the unpaired run to the tests below.
  const int64_t nbEdges = edgeUses / 2;
  if (static_cast<int64_t>(edges.size()) != nbEdges)
    return ReportFailure(kClosureName,
                         " : bad nb edges (some are duplicated ?) " + std::to_string(edges.size()) + " vs " +
                             std::to_string(nbEdges),
                         KIVDUXFailure);
  for (const auto& entry : edges)
    if (entry.second.signedCount != 0)
      return ReportFailure(kClosureName, " : bad edge multiplicity = " + std::to_string(entry.second.signedCount),
                           KIVDUXFailure);
  // A sum of zero does not prove two faces, as two runs each way also give 0. The walk below reads
  // sharing[1] and depends on this test.
  for (const auto& entry : edges)
    if (entry.second.polygons.size() != 2)
      return ReportFailure(kClosureName, " : bad edge multiplicity = " + std::to_string(entry.second.polygons.size()),
                           KIVDUXFailure);
  // Faces minus edges plus vertices is 2 for a sphere-like surface. A tetrahedron gives 4 - 6 + 4:
  // the unsigned difference wraps to 4294967294, and adding 4 wraps back to 2. Two separate closed
  // shells give 4 and are refused.
  const uint32_t euler = static_cast<uint32_t>(nbPolygons) - static_cast<uint32_t>(nbEdges) +
                         static_cast<uint32_t>(distinctVertices.size());
  if (euler != 2u) return ReportFailure(kClosureName, " : bad Euler-Poincare characteristic !!!", KIVDUXFailure);

  std::unordered_map<const KIVDUXBSPPolygon*, int> indexOfPolygon;
  for (int k = 0; k < nbPolygons; ++k) indexOfPolygon.emplace(m_Polyhedron.GetPolygon(k), k);
  // One ring of faces around every vertex: walking from face to face across the sides that
  // end at the vertex must come back to the start having met every face that holds it.
  for (const KIVDUXBSPPoint* vertex : distinctVertices) {
    // The seed is the first face, in polyhedron order, with a side ending at the vertex: the
    // first face that holds it, known from the gathering.
    int seed = -1;
    KIVDUXBSPPolygonEdge seedSide;
    auto first = firstFaceOfPoint.find(vertex);
    if (first != firstFaceOfPoint.end()) {
      // Whichever side ending at the vertex is found first will do, as it only decides which way
      // round the walk goes.
      for (const KIVDUXBSPPolygonEdge& side : UndirectedSides(pointsOfFace[static_cast<size_t>(first->second)])) {
        if (!HasEnd(side, vertex)) continue;
        seed = first->second;
        seedSide = side;
        break;
      }
    }
    if (seed < 0) return ReportFailure(kClosureName, " : can not find seed !", KIVDUXFailure);

    const KIVDUXBSPPolygon* seedPolygon = m_Polyhedron.GetPolygon(seed);
    PolygonList ring;
    const KIVDUXBSPPolygon* current = seedPolygon;
    int currentIndex = seed;
    KIVDUXBSPPolygonEdge currentSide = seedSide;
    int steps = 0;
    do {
      ring.push_back(current);
      // A ring cannot hold more faces than the polyhedron, so this bound ends a walk that keeps
      // circling without meeting the seed face again.
      if (steps == nbPolygons) return ReportFailure(kClosureName, " : bad polygon counting !", KIVDUXFailure);
      bool found = false;
      KIVDUXBSPPolygonEdge nextSide;
      // The walk entered this face by currentSide and must leave by another side ending at the
      // vertex. Without skipping currentSide it could turn back to the face it came from.
      for (const KIVDUXBSPPolygonEdge& side : UndirectedSides(pointsOfFace[static_cast<size_t>(currentIndex)])) {
        if (side == currentSide || !HasEnd(side, vertex)) continue;
        nextSide = side;
        found = true;
        break;
      }
      if (!found) return ReportFailure(kClosureName, " : can not retrieve edge", KIVDUXFailure);
      auto edge = edges.find(nextSide);
      if (edge == edges.end()) return ReportFailure(kClosureName, " : can not retrieve polygon", KIVDUXFailure);
      const PolygonList& sharing = edge->second.polygons;
      if (std::find(sharing.begin(), sharing.end(), current) == sharing.end())
        return ReportFailure(kClosureName, " : can not retrieve ring !", KIVDUXFailure);
      // Crosses the side to the other of its two faces. The index has to move with the face, since
      // the points of the next step are looked up by index.
      current = sharing[0] == current ? sharing[1] : sharing[0];
      currentIndex = indexOfPolygon[current];
      currentSide = nextSide;
      ++steps;
    } while (current != seedPolygon);

    // Both lists are in address order, so the comparison ignores the order of the walk. If two
    // fans of faces touch only at this vertex, the walk covers one fan while the expected list
    // holds both, and the lists differ.
    SortByAddress(ring);
    auto expected = facesOfPoint.find(vertex);
    if (expected == facesOfPoint.end()) return ReportFailure(kClosureName, " : can not retrieve ring !", KIVDUXFailure);
    if (ring != expected->second) return ReportFailure(kClosureName, " : bad vertex ring !", KIVDUXFailure);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolyhedronChecker::CheckManifoldness() {
  // A missing face leaves a hole that the edge rings would not see.
  if (HasNullPolygon(m_Polyhedron))
    return ReportFailure(kManifoldnessName, " : bad connectivity in polyhedron", KIVDUXImpossibleCase);
  const KIVDUXBSPEdgePseudoTopo rings(&m_Polyhedron);
  // One face on an edge means an open border, and three or more mean that sheets of the surface
  // branch there; both are refused.
  for (const auto& entry : rings)
    if (entry.second.size() != 2)
      return ReportFailure(kManifoldnessName, " : bad connectivity in polyhedron", KIVDUXImpossibleCase);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolyhedronChecker::CheckPointPosition() {
  for (const KIVDUXBSPPolygon* polygon : m_Polyhedron.GetPolygons()) {
    // The null test comes first because the polygon checker is built from the dereferenced face.
    if (!polygon || KIVDUXBSPPolygonChecker(*polygon).CheckPointsHaveBeenSet() != KIVDUXNoError)
      return ReportFailure(kPointPositionName, " : polygon has bad points !", KIVDUXImpossibleCase);
  }
  return KIVDUXNoError;
}

// Compares the points of the whole polyhedron with the plane of each face, so the cost grows as
// faces times points. For a cube, the plane of one face holds 4 corners and the other 4 must lie
// on one common side.
KIVDUXErrorTypes KIVDUXBSPPolyhedronChecker::CheckConvexity() {
  const std::vector<KIVDUXBSPPoint*> points = m_Polyhedron.GetAllPoints();
  for (const KIVDUXBSPPolygon* polygon : m_Polyhedron.GetPolygons()) {
    // A null face and a face without a plane are treated alike: there is nothing to test against,
    // so convexity is refused.
    const KIVDUXBSPPlane* plane = polygon ? polygon->GetSupportingPlane() : nullptr;
    if (!plane) return ReportFailure(kConvexityName, " : point is not in pos part ! ", KIVDUXFailure);
    // The first point off the plane fixes the side; the orientation of the face is not used.
    KIVDUXExtendedBool side = KIVDUXOnPlane;
    for (const KIVDUXBSPPoint* point : points) {
      if (!point) continue;
      const KIVDUXExtendedBool s = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
      if (s == KIVDUXOnPlane) continue;
      // An invalid point has no side, so convexity cannot be established.
      if (s == KIVDUXNotEvaluated || (side != KIVDUXOnPlane && s != side))
        return ReportFailure(kConvexityName, " : point is not in pos part ! ", KIVDUXFailure);
      side = s;
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes AreAllTestsOK(
    const std::unordered_map<KIVDUXBSPPolyhedronChecker::KindOfPolyhedronCheck, KIVDUXErrorTypes>& results) {
  return KIVDUXBSPFirstFailingCheck(results);
}
