#pragma once
// Convex polytopes as intersections of half-spaces with integer equations, built by an
// exact vertex enumeration of their own (integer Cramer rule, no primitive predicate;
// 64-bit integers are exact for coefficients up to a few thousands),
// so that tests and benchmarks get polyhedra whose truth does not come from the code
// under test. Header only: the benchmarks use it too.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

// a x + b y + c z + d <= 0 inside; (a, b, c) is the outward normal.
struct KIVDUXTestPolytopeHalfSpace {
  int64_t a, b, c, d;
};

class KIVDUXTestPolytope {
public:
  typedef int64_t Integer;
  struct Vertex {
    std::array<int, 3> planes;   // indices of the three half-spaces, increasing
    Integer x, y, z, w;          // exact position (x, y, z) / w, w > 0
    KIVDUXBSPPoint* point = nullptr;
  };

  KIVDUXTestPolytope() = default;
  KIVDUXTestPolytope(const KIVDUXTestPolytope&) = delete;
  KIVDUXTestPolytope& operator=(const KIVDUXTestPolytope&) = delete;
  ~KIVDUXTestPolytope() { Clear(); }

  // Builds {x : every half-space holds}. Faces whose flag is set in flipped get the opposite
  // plane as support (orientation -1 in the polyhedron, the neighbours' edges -1 on it).
  // False when the polytope is not simple (a vertex on more than three planes) or is empty.
  bool Build(const std::vector<KIVDUXTestPolytopeHalfSpace>& halfSpaces, KIVDUXBSPObjectFactory* factory,
             const std::vector<bool>* flipped = nullptr) {
    Clear();
    m_HalfSpaces = halfSpaces;
    const int n = static_cast<int>(halfSpaces.size());
    for (int i = 0; i < n; ++i) {
      const KIVDUXTestPolytopeHalfSpace& h = halfSpaces[static_cast<size_t>(i)];
      const bool flip = flipped && static_cast<size_t>(i) < flipped->size() && (*flipped)[static_cast<size_t>(i)];
      const double s = flip ? -1.0 : 1.0;
      bool wasFlipped = false;
      m_Planes.push_back(factory->CreatePlane(s * double(h.a), s * double(h.b), s * double(h.c), s * double(h.d),
                                              wasFlipped, KIVDUXBSPObjectFactory::ModeNoFlip));
      m_Flipped.push_back(flip);
    }
    // Vertex enumeration over every triple of planes.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        for (int k = j + 1; k < n; ++k) {
          Vertex v;
          v.planes = {i, j, k};
          if (!Solve(v)) continue;
          bool inside = true;
          for (int l = 0; l < n && inside; ++l) {
            if (l == i || l == j || l == k) continue;
            const Integer value = Evaluate(halfSpaces[static_cast<size_t>(l)], v);
            if (value > 0) inside = false;
            if (value == 0) return false;  // a fourth plane through the vertex
          }
          if (inside) m_Vertices.push_back(v);
        }
    if (m_Vertices.size() < 4) return false;
    for (Vertex& v : m_Vertices) {
      bool ok = true;
      v.point = factory->CreatePoint(m_Planes[static_cast<size_t>(v.planes[0])], m_Planes[static_cast<size_t>(v.planes[1])],
                                     m_Planes[static_cast<size_t>(v.planes[2])], ok);
    }
    m_Polyhedron = new KIVDUXBSPPolyhedron();
    for (int f = 0; f < n; ++f)
      if (!AddFace(f)) return false;
    return m_Polyhedron->GetNbPolygons() >= 4;
  }

  KIVDUXBSPPolyhedron* GetPolyhedron() const { return m_Polyhedron; }
  const std::vector<Vertex>& GetVertices() const { return m_Vertices; }
  const std::vector<KIVDUXTestPolytopeHalfSpace>& GetHalfSpaces() const { return m_HalfSpaces; }
  KIVDUXBSPPlane* GetPlane(int i) const { return m_Planes[static_cast<size_t>(i)]; }
  // The polygon on half-space i, or null when that plane carries no face.
  KIVDUXBSPPolygon* GetFace(int i) const {
    for (size_t k = 0; k < m_FaceOwners.size(); ++k)
      if (m_FaceOwners[k] == i) return m_Polyhedron->GetPolygon(static_cast<int>(k));
    return nullptr;
  }

  static Integer Evaluate(const KIVDUXTestPolytopeHalfSpace& h, const Vertex& v) {
    return Integer(h.a) * v.x + Integer(h.b) * v.y + Integer(h.c) * v.z + Integer(h.d) * v.w;
  }

private:
  void Clear() {
    if (m_Polyhedron) m_Polyhedron->Release();
    m_Polyhedron = nullptr;
    for (Vertex& v : m_Vertices)
      if (v.point) v.point->Release();
    m_Vertices.clear();
    for (KIVDUXBSPPlane* p : m_Planes) p->Release();
    m_Planes.clear();
    m_Flipped.clear();
    m_FaceOwners.clear();
  }

  static Integer Det3(Integer a1, Integer b1, Integer c1, Integer a2, Integer b2, Integer c2, Integer a3, Integer b3,
                      Integer c3) {
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
  }

  bool Solve(Vertex& v) const {
    const KIVDUXTestPolytopeHalfSpace& p = m_HalfSpaces[static_cast<size_t>(v.planes[0])];
    const KIVDUXTestPolytopeHalfSpace& q = m_HalfSpaces[static_cast<size_t>(v.planes[1])];
    const KIVDUXTestPolytopeHalfSpace& r = m_HalfSpaces[static_cast<size_t>(v.planes[2])];
    Integer w = Det3(p.a, p.b, p.c, q.a, q.b, q.c, r.a, r.b, r.c);
    if (w == 0) return false;
    Integer x = Det3(-p.d, p.b, p.c, -q.d, q.b, q.c, -r.d, r.b, r.c);
    Integer y = Det3(p.a, -p.d, p.c, q.a, -q.d, q.c, r.a, -r.d, r.c);
    Integer z = Det3(p.a, p.b, -p.d, q.a, q.b, -q.d, r.a, r.b, -r.d);
    if (w < 0) { w = -w; x = -x; y = -y; z = -z; }
    v.x = x; v.y = y; v.z = z; v.w = w;
    return true;
  }

  bool AddFace(int f) {
    std::vector<size_t> on;
    for (size_t v = 0; v < m_Vertices.size(); ++v)
      for (int p : m_Vertices[v].planes)
        if (p == f) on.push_back(v);
    if (on.empty()) return true;
    if (on.size() < 3) return false;
    auto others = [&](size_t v) {
      std::array<int, 2> o{};
      int c = 0;
      for (int p : m_Vertices[v].planes)
        if (p != f) o[static_cast<size_t>(c++)] = p;
      return o;
    };
    // Walk the cycle: consecutive vertices share the face plane and one more plane.
    std::vector<size_t> cycle{on[0]};
    std::vector<int> edgePlanes;  // plane between cycle[k] and cycle[k+1]
    int shared = others(on[0])[1];
    for (size_t step = 0; step < on.size(); ++step) {
      const size_t current = cycle.back();
      size_t next = current;
      for (size_t v : on) {
        if (v == current) continue;
        const std::array<int, 2> o = others(v);
        if (o[0] == shared || o[1] == shared) { next = v; break; }
      }
      if (next == current) return false;
      edgePlanes.push_back(shared);
      if (next == cycle[0]) break;
      cycle.push_back(next);
      const std::array<int, 2> o = others(next);
      shared = o[0] == shared ? o[1] : o[0];
    }
    if (cycle.size() != on.size() || edgePlanes.size() != on.size()) return false;
    // Counter-clockwise about the outward normal n exactly when, at a vertex, the outward
    // normals of the edge before and the edge after give det[n1; n2; n] > 0.
    const KIVDUXTestPolytopeHalfSpace& h = m_HalfSpaces[static_cast<size_t>(f)];
    const KIVDUXTestPolytopeHalfSpace& e1 = m_HalfSpaces[static_cast<size_t>(edgePlanes[0])];
    const KIVDUXTestPolytopeHalfSpace& e2 = m_HalfSpaces[static_cast<size_t>(edgePlanes[1])];
    const Integer turn = Det3(e1.a, e1.b, e1.c, e2.a, e2.b, e2.c, h.a, h.b, h.c);
    if (turn == 0) return false;
    const bool flip = m_Flipped[static_cast<size_t>(f)];
    // The loop turns counter-clockwise about its support's own normal.
    const bool reverse = (turn < 0) != flip;
    const size_t m = cycle.size();
    std::vector<size_t> loop(m);
    std::vector<int> between(m);  // plane between loop[k] and loop[k+1]
    for (size_t k = 0; k < m; ++k) {
      loop[k] = reverse ? cycle[(m - k) % m] : cycle[k];
      between[k] = reverse ? edgePlanes[(2 * m - k - 1) % m] : edgePlanes[k];
    }
    // Vertex k is the end of edge k: edge k runs from loop[k-1] to loop[k].
    KIVDUXBSPPolygon* polygon = new KIVDUXBSPPolygon(m_Planes[static_cast<size_t>(f)], static_cast<int>(m));
    for (size_t k = 0; k < m; ++k) {
      const int plane = between[(k + m - 1) % m];
      polygon->AddBoundary(m_Planes[static_cast<size_t>(plane)],
                           static_cast<KIVDUXOrientation>(m_Flipped[static_cast<size_t>(plane)] ? -1 : 1));
    }
    polygon->ResizePoints(static_cast<int>(m));
    for (size_t k = 0; k < m; ++k) polygon->SetPoint(static_cast<int>(k), m_Vertices[loop[k]].point);
    m_Polyhedron->AddAPolygon(polygon, static_cast<KIVDUXOrientation>(flip ? -1 : 1));
    polygon->Release();
    m_FaceOwners.push_back(f);
    return true;
  }

  std::vector<KIVDUXTestPolytopeHalfSpace> m_HalfSpaces;
  std::vector<KIVDUXBSPPlane*> m_Planes;
  std::vector<bool> m_Flipped;
  std::vector<Vertex> m_Vertices;
  std::vector<int> m_FaceOwners;
  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
};

// The box [lo, hi] (integer bounds) as six half-spaces: -x, +x, -y, +y, -z, +z.
inline std::vector<KIVDUXTestPolytopeHalfSpace> KIVDUXTestPolytopeBox(int64_t lo, int64_t hi) {
  return {{-1, 0, 0, lo}, {1, 0, 0, -hi}, {0, -1, 0, lo}, {0, 1, 0, -hi}, {0, 0, -1, lo}, {0, 0, 1, -hi}};
}

// The cube [-radius, radius]^3 cut by extra random planes at distances between nearest
// and farthest times radius from the origin (which stays inside), integer coefficients.
inline std::vector<KIVDUXTestPolytopeHalfSpace> KIVDUXTestPolytopeRandomHalfSpaces(std::mt19937& rng, int extraPlanes,
                                                                                int64_t radius, double nearest = 0.35,
                                                                                double farthest = 0.95) {
  std::vector<KIVDUXTestPolytopeHalfSpace> h = KIVDUXTestPolytopeBox(-radius, radius);
  std::uniform_int_distribution<int> coefficient(-12, 12);
  std::uniform_real_distribution<double> distance(nearest, farthest);
  while (static_cast<int>(h.size()) < 6 + extraPlanes) {
    const int64_t a = coefficient(rng), b = coefficient(rng), c = coefficient(rng);
    if (a == 0 && b == 0 && c == 0) continue;
    const double norm = std::sqrt(double(a * a + b * b + c * c));
    h.push_back({a, b, c, -static_cast<int64_t>(norm * distance(rng) * double(radius))});
  }
  return h;
}

// Random convex cells of 6 + extraPlanes half-spaces (some planes may carry no face): the
// seeds that give a simple polytope are kept.
inline bool KIVDUXTestPolytopeBuildRandom(KIVDUXTestPolytope& polytope, std::mt19937& rng, int extraPlanes,
                                          int64_t radius, KIVDUXBSPObjectFactory* factory, double nearest = 0.35,
                                          double farthest = 0.95) {
  for (int attempt = 0; attempt < 100; ++attempt)
    if (polytope.Build(KIVDUXTestPolytopeRandomHalfSpaces(rng, extraPlanes, radius, nearest, farthest), factory))
      return true;
  return false;
}
