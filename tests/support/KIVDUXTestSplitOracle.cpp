/*
 * Recomputes split geometry in exact rational arithmetic and reports in text what does not hold. A
 * vertex is solved from its three planes, and the sign, position and volume functions work on
 * those coordinates, so none of them needs a tolerance. The polygon check runs inside the
 * closed-mesh check, which then pairs directed edges by point object rather than by position. The
 * checks that return text gather their findings in one string, where empty means success. No state
 * outlives a call.
 */
#include "KIVDUXTestSplitOracle.h"

#include <map>
#include <sstream>
#include <utility>

namespace {
// mpq_class holds a finite double without rounding, so no error enters here.
mpq_class Coefficient(const KIVDUXBSPPlane* plane, int i) { return mpq_class(plane->GetCoefficient(i)); }

mpq_class Det3(const mpq_class m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

int Sign(const mpq_class& v) { return sgn(v); }
}  // namespace

// Cramer's rule on a x + b y + c z = -d. The planes x - 2 = 0, y - 3 = 0 and z - 5 = 0 give the
// identity matrix, rhs (2, 3, 5) and the point (2, 3, 5). A null point comes back with valid
// false.
KIVDUXTestSplitExactPoint KIVDUXTestSplitSolvePoint(const KIVDUXBSPPoint* point) {
  KIVDUXTestSplitExactPoint r;
  if (!point) return r;
  mpq_class m[3][3], rhs[3];
  for (int i = 0; i < 3; ++i) {
    const KIVDUXBSPPlane* plane = point->GetPlane(i);
    for (int j = 0; j < 3; ++j) m[i][j] = Coefficient(plane, j);
    rhs[i] = -Coefficient(plane, 3);
  }
  const mpq_class d = Det3(m);
  // The determinant is exact, so zero means precisely that the planes do not meet in one point.
  // This return also guards the division below.
  if (d == 0) return r;
  mpq_class out[3];
  for (int c = 0; c < 3; ++c) {
    mpq_class mc[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mc[i][j] = j == c ? rhs[i] : m[i][j];
    out[c] = Det3(mc) / d;
  }
  r.x = out[0];
  r.y = out[1];
  r.z = out[2];
  r.valid = true;
  return r;
}

int KIVDUXTestSplitSign(const KIVDUXBSPPlane* plane, const KIVDUXTestSplitExactPoint& p) {
  return Sign(Coefficient(plane, 0) * p.x + Coefficient(plane, 1) * p.y + Coefficient(plane, 2) * p.z +
              Coefficient(plane, 3));
}

int KIVDUXTestSplitSign(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  return KIVDUXTestSplitSign(plane, KIVDUXTestSplitSolvePoint(point));
}

bool KIVDUXTestSplitSamePosition(const KIVDUXBSPPoint* p, const KIVDUXBSPPoint* q) {
  // One object is one position, when it has one.
  if (p == q) return p && KIVDUXTestSplitSolvePoint(p).valid;
  // Points built from different plane triples can still be equal here, because coordinates are
  // compared and not planes.
  const KIVDUXTestSplitExactPoint a = KIVDUXTestSplitSolvePoint(p), b = KIVDUXTestSplitSolvePoint(q);
  return a.valid && b.valid && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Each fan triangle adds det(a, b, c), six times the signed volume of its tetrahedron with the
// origin: (1,0,0), (0,1,0), (0,0,1) adds 1, a volume of 1/6. An unsolved vertex would count as the
// origin, so check the polyhedron first.
mpq_class KIVDUXTestSplitVolume(const KIVDUXBSPPolyhedron& polyhedron) {
  std::map<const KIVDUXBSPPoint*, KIVDUXTestSplitExactPoint> cache;
  // The returned references stay good while later calls insert, because std::map does not move its
  // elements. The fan below relies on this, holding a, b and c together.
  auto at = [&](const KIVDUXBSPPoint* p) -> const KIVDUXTestSplitExactPoint& {
    auto found = cache.find(p);
    if (found == cache.end()) found = cache.emplace(p, KIVDUXTestSplitSolvePoint(p)).first;
    return found->second;
  };
  mpq_class six;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    const int n = polygon->GetNbPoints();
    if (n < 3) continue;
    mpq_class face;
    const KIVDUXTestSplitExactPoint& a = at(polygon->GetCachedPoint(0));
    for (int t = 1; t + 1 < n; ++t) {
      const KIVDUXTestSplitExactPoint& b = at(polygon->GetCachedPoint(t));
      const KIVDUXTestSplitExactPoint& c = at(polygon->GetCachedPoint(t + 1));
      const mpq_class m[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
      face += Det3(m);
    }
    // The explicit mpq_class gives both branches one type, since -face alone is a GMP expression
    // object.
    six += polyhedron.GetPolygonOrientation(k) >= 0 ? face : mpq_class(-face);
  }
  return six / 6;
}

std::string KIVDUXTestSplitCheckPolygon(const KIVDUXBSPPolygon& polygon) {
  std::ostringstream out;
  const int n = polygon.GetNbEdges();
  if (n < 3) out << "polygon of " << n << " edges; ";
  if (polygon.GetNbPoints() != n) out << "points " << polygon.GetNbPoints() << " for " << n << " edges; ";
  // Both counts bound the loop, so a mismatch reported above cannot index past the shorter list.
  for (int k = 0; k < n && k < polygon.GetNbPoints(); ++k) {
    const KIVDUXBSPPoint* point = polygon.GetCachedPoint(k);
    if (!point) {
      out << "vertex " << k << " missing; ";
      continue;
    }
    const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(point);
    if (!p.valid) out << "vertex " << k << " invalid; ";
    if (KIVDUXTestSplitSign(polygon.GetSupportingPlane(), p) != 0) out << "vertex " << k << " off support; ";
    if (KIVDUXTestSplitSign(polygon.GetEdgePlane(k), p) != 0) out << "vertex " << k << " off edge " << k << "; ";
    // Vertex k joins edges k and k + 1; with four edges, vertex 3 lies on edges 3 and 0.
    if (KIVDUXTestSplitSign(polygon.GetEdgePlane((k + 1) % n), p) != 0)
      out << "vertex " << k << " off edge " << (k + 1) % n << "; ";
    // The polygon lies behind edge planes oriented +1, in front of those oriented -1.
    for (int e = 0; e < n; ++e) {
      // The product is +1 when the vertex is in front of a +1 edge or behind a -1 edge, and 0 on
      // the edge plane. Testing every vertex against every edge makes this a convexity check too.
      const int s = KIVDUXTestSplitSign(polygon.GetEdgePlane(e), p) * polygon.GetEdgeOrientation(e);
      if (s > 0) out << "vertex " << k << " on the wrong side of edge " << e << "; ";
    }
  }
  return out.str();
}

std::string KIVDUXTestSplitCheckClosed(const KIVDUXBSPPolyhedron& polyhedron) {
  std::ostringstream out;
  std::map<std::pair<const KIVDUXBSPPoint*, const KIVDUXBSPPoint*>, int> directed;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    const std::string bad = KIVDUXTestSplitCheckPolygon(*polygon);
    if (!bad.empty()) out << "polygon " << k << ": " << bad;
    const int n = polygon->GetNbPoints();
    const bool outward = polyhedron.GetPolygonOrientation(k) >= 0;
    for (int v = 0; v < n; ++v) {
      // Edge v runs from the previous vertex to vertex v; adding n keeps the index from going
      // negative at v = 0.
      const KIVDUXBSPPoint* from = polygon->GetCachedPoint((v + n - 1) % n);
      const KIVDUXBSPPoint* to = polygon->GetCachedPoint(v);
      // A polygon facing the other way is walked backwards, so neighbours on a closed surface
      // cross their shared edge in opposite directions.
      if (!outward) std::swap(from, to);
      ++directed[{from, to}];
    }
  }
  for (const auto& entry : directed) {
    const auto reverse = directed.find({entry.first.second, entry.first.first});
    // An edge used twice one way and once the other is reported from both of its entries.
    if (entry.second != 1 || reverse == directed.end() || reverse->second != 1)
      out << "edge used " << entry.second << " times, reverse "
          << (reverse == directed.end() ? 0 : reverse->second) << " times; ";
  }
  return out.str();
}

std::string KIVDUXTestSplitCheckSide(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPlane* plane, int side) {
  std::ostringstream out;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    // A vertex on the plane has sign 0 and passes for either side.
    for (int v = 0; v < polygon->GetNbPoints(); ++v)
      if (KIVDUXTestSplitSign(plane, polygon->GetCachedPoint(v)) == -side)
        out << "polygon " << k << " vertex " << v << " on the wrong side; ";
  }
  return out.str();
}

std::string KIVDUXTestSplitCompare(const KIVDUXBSPPolyhedron* a, const KIVDUXBSPPolyhedron* b) {
  // Two missing polyhedra count as equal.
  if (!a || !b) return (a == b) ? "" : "one polyhedron is missing";
  std::ostringstream out;
  if (a->GetNbPolygons() != b->GetNbPolygons()) {
    out << a->GetNbPolygons() << " polygons against " << b->GetNbPolygons();
    return out.str();
  }
  for (int k = 0; k < a->GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* p = a->GetPolygon(k);
    const KIVDUXBSPPolygon* q = b->GetPolygon(k);
    if (a->GetPolygonOrientation(k) != b->GetPolygonOrientation(k)) out << "polygon " << k << " orientation; ";
    if (p->GetSupportingPlane() != q->GetSupportingPlane() || p->GetNbEdges() != q->GetNbEdges()) {
      out << "polygon " << k << " support or edge count; ";
      // The edge counts may differ, so the edges are not compared.
      continue;
    }
    for (int e = 0; e < p->GetNbEdges(); ++e) {
      // Planes must be the same objects, while vertices may be different objects at one exact
      // position.
      if (p->GetEdgePlane(e) != q->GetEdgePlane(e) || p->GetEdgeOrientation(e) != q->GetEdgeOrientation(e))
        out << "polygon " << k << " edge " << e << "; ";
      if (!KIVDUXTestSplitSamePosition(p->GetCachedPoint(e), q->GetCachedPoint(e)))
        out << "polygon " << k << " vertex " << e << "; ";
    }
  }
  return out.str();
}
