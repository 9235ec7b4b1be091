#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {
typedef std::array<int, 3> Triangle;

// Exact sign of the cross product (b - a) x (c - a) on the axes u, v.
int Orient(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c, int u, int v) {
  const double x[6] = {a[u], -a[v], b[u], -b[v], c[u], -c[v]};
  const double y[6] = {b[v], b[u], c[v], c[u], a[v], a[u]};
  return KIVDUXBSPExactKernel::SignOfSumOfProductsFiltered(x, y, 6);
}

bool IsFlat(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c) {
  for (int k = 0; k < 3; ++k)
    if (Orient(a, b, c, (k + 1) % 3, (k + 2) % 3) != 0) return false;
  return true;
}

double Canonical(double x, bool singlePrecision) {
  if (singlePrecision) x = static_cast<double>(static_cast<float>(x));
  return x == 0.0 ? 0.0 : x;  // -0 and +0 are one coordinate
}

struct CoordinatesHash {
  size_t operator()(const KIVMathPoint& p) const {
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int k = 0; k < 3; ++k) {
      uint64_t bits;
      const double c = p[k];
      std::memcpy(&bits, &c, sizeof bits);
      h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return static_cast<size_t>(h);
  }
};

// Ear clipping of one loop of welded vertices, in the projection along the dominant axis
// of its normal; every ear is strictly convex there, so it has a positive area in space.
class LoopTriangulator {
public:
  LoopTriangulator(const std::vector<KIVMathPoint>& points, std::vector<Triangle>& triangles)
      : m_Points(points), m_Triangles(triangles) {}

  void Run(std::vector<int>& ring) {
    DropSpikes(ring);
    if (ring.size() < 3) return;
    // A loop through one vertex twice (two stretches of a thin polygon welded onto each
    // other) is two loops meeting there, each triangulated on its own: ear clipping on the
    // whole would lay triangles across the stretch that is walked there and back, using
    // its edges again beside the neighbours that already pair them.
    size_t first = 0, second = 0;
    if (FindRepeatedVertex(ring, first, second)) {
      std::vector<int> part(ring.begin() + static_cast<std::ptrdiff_t>(first),
                            ring.begin() + static_cast<std::ptrdiff_t>(second));
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(first), ring.begin() + static_cast<std::ptrdiff_t>(second));
      Run(part);
      Run(ring);
      return;
    }
    SetProjection(ring);
    // The fan from the first point when each of its triangles turns the loop's way: the
    // usual convex polygon, triangulated as it always was.
    bool fan = true;
    for (size_t i = 1; i + 1 < ring.size() && fan; ++i) fan = Turn(ring[0], ring[i], ring[i + 1]) > 0;
    if (fan) {
      for (size_t i = 1; i + 1 < ring.size(); ++i) m_Triangles.push_back({ring[0], ring[i], ring[i + 1]});
      return;
    }
    size_t start = 0;
    while (ring.size() > 3) {
      const size_t m = ring.size();
      bool clipped = false;
      for (size_t t = 0; t < m && !clipped; ++t) {
        const size_t i = (start + t) % m;
        const int p = ring[(i + m - 1) % m], c = ring[i], n = ring[(i + 1) % m];
        if (!IsEar(ring, i, p, c, n)) continue;
        m_Triangles.push_back({p, c, n});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        start = i == 0 ? 0 : i - 1;
        clipped = true;
      }
      if (!clipped) break;
      DropSpikes(ring);
    }
    // What no ear can clip lies on one line (or is not a simple loop): a fan, whose flat
    // triangles the repair splits away.
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
      const Triangle t = {ring[0], ring[i], ring[i + 1]};
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) m_Triangles.push_back(t);
    }
  }

private:
  // Two places first < second of one vertex in the ring with no other place of it between.
  bool FindRepeatedVertex(const std::vector<int>& ring, size_t& first, size_t& second) {
    // Without spikes or repeated neighbours a vertex met twice needs five places (a b c a d).
    if (ring.size() < 5) return false;
    m_Places.clear();
    for (size_t i = 0; i < ring.size(); ++i) m_Places.emplace_back(ring[i], i);
    std::sort(m_Places.begin(), m_Places.end());
    for (size_t k = 1; k < m_Places.size(); ++k)
      if (m_Places[k].first == m_Places[k - 1].first) {
        first = m_Places[k - 1].second;
        second = m_Places[k].second;
        return true;
      }
    return false;
  }

  // Repeated neighbours and there-and-back spikes (a, b, a) add nothing but edges used
  // both ways.
  static void DropSpikes(std::vector<int>& ring) {
    bool changed = true;
    while (changed && ring.size() >= 2) {
      changed = false;
      const size_t m = ring.size();
      for (size_t i = 0; i < m; ++i) {
        if (ring[i] == ring[(i + 1) % m]) {
          ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
          break;
        }
        if (m >= 3 && ring[(i + m - 1) % m] == ring[(i + 1) % m]) {
          // Removes the tip and one of the two equal ends.
          const size_t a = i, b = (i + 1) % m;
          ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(std::max(a, b)));
          ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(std::min(a, b)));
          changed = true;
          break;
        }
      }
    }
    if (ring.size() < 3) ring.clear();
  }

  // The projection along the axis of the loop's largest normal component, turned so that
  // the loop runs counter-clockwise there. The sign is the exact one of the loop's area in
  // that projection: a sliver's area is below the rounding of the floating sum, and a loop
  // taken the wrong way round has no ear, leaving the flat fan of the fallback.
  void SetProjection(const std::vector<int>& ring) {
    double normal[3] = {0.0, 0.0, 0.0};
    const size_t m = ring.size();
    for (size_t i = 0; i < m; ++i) {
      const KIVMathPoint& a = m_Points[static_cast<size_t>(ring[i])];
      const KIVMathPoint& b = m_Points[static_cast<size_t>(ring[(i + 1) % m])];
      normal[0] += (a.y - b.y) * (a.z + b.z);
      normal[1] += (a.z - b.z) * (a.x + b.x);
      normal[2] += (a.x - b.x) * (a.y + b.y);
    }
    int axes[3] = {0, 1, 2};
    std::stable_sort(axes, axes + 3, [&](int i, int j) { return std::fabs(normal[i]) > std::fabs(normal[j]); });
    // An axis along which the loop has no area at all projects it onto a line: the next one.
    for (int k : axes) {
      m_U = (k + 1) % 3;
      m_V = (k + 2) % 3;
      m_Sign = SignOfArea(ring, m_U, m_V);
      if (m_Sign != 0) return;
    }
    m_U = (axes[0] + 1) % 3;
    m_V = (axes[0] + 2) % 3;
    m_Sign = 1;
  }

  // Exact sign of twice the loop's area on the axes u, v: sum of a[u] b[v] - a[v] b[u]
  // over its edges, from the floating sum when it is clear of its rounding error.
  int SignOfArea(const std::vector<int>& ring, int u, int v) const {
    const size_t m = ring.size();
    double sum = 0.0, magnitude = 0.0;
    for (size_t i = 0; i < m; ++i) {
      const KIVMathPoint& a = m_Points[static_cast<size_t>(ring[i])];
      const KIVMathPoint& b = m_Points[static_cast<size_t>(ring[(i + 1) % m])];
      const double p = a[u] * b[v], q = a[v] * b[u];
      sum += p - q;
      magnitude += std::fabs(p) + std::fabs(q);
    }
    // 2m products, m differences and m - 1 additions: fewer than 4m + 1 roundings.
    const double bound = magnitude * static_cast<double>(4 * m + 2) * 0x1p-53 + 0x1p-1022;
    if (std::fabs(sum) > bound) return sum > 0.0 ? 1 : -1;
    for (int index : ring) {
      const KIVMathPoint& a = m_Points[static_cast<size_t>(index)];
      if (!std::isfinite(a[u]) || !std::isfinite(a[v])) return 0;  // no area to speak of
    }
    mpq_class exact = 0;
    for (size_t i = 0; i < m; ++i) {
      const KIVMathPoint& a = m_Points[static_cast<size_t>(ring[i])];
      const KIVMathPoint& b = m_Points[static_cast<size_t>(ring[(i + 1) % m])];
      exact += mpq_class(a[u]) * mpq_class(b[v]) - mpq_class(a[v]) * mpq_class(b[u]);
    }
    return sgn(exact);
  }

  int Turn(int a, int b, int c) const {
    return m_Sign * Orient(m_Points[static_cast<size_t>(a)], m_Points[static_cast<size_t>(b)],
                           m_Points[static_cast<size_t>(c)], m_U, m_V);
  }

  bool IsEar(const std::vector<int>& ring, size_t i, int p, int c, int n) const {
    if (p == n || Turn(p, c, n) <= 0) return false;
    const size_t m = ring.size();
    for (size_t j = 0; j < m; ++j) {
      if (j == i || j == (i + 1) % m || j == (i + m - 1) % m) continue;
      const int w = ring[j];
      if (w == p || w == c || w == n) continue;
      if (Turn(p, c, w) >= 0 && Turn(c, n, w) >= 0 && Turn(n, p, w) >= 0) return false;
    }
    return true;
  }

  const std::vector<KIVMathPoint>& m_Points;
  std::vector<Triangle>& m_Triangles;
  int m_U = 0, m_V = 1, m_Sign = 1;
  std::vector<std::pair<int, size_t>> m_Places;
};

uint64_t EdgeKey(int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }

// Splits the neighbour of every flat triangle across its longest edge at the middle vertex
// and drops the flat one: the edges stay paired and the surface does not move. A sliver
// whose height is below the tolerance counts as flat: rounding may have pushed its middle
// vertex, a point on its neighbour's edge, to the neighbour's side, folding it over the
// neighbour; the split moves the surface by less than the height. A sliver is left as it
// is when the split would make a flat triangle of the neighbour's far vertex: that one's
// own split would bring the sliver back, and a sliver has an area.
class FlatTriangleRepair {
public:
  // slivers: whether slivers whose vertices stand well apart go with the flat triangles.
  FlatTriangleRepair(const std::vector<KIVMathPoint>& points, std::vector<Triangle>& triangles, double tolerance,
                     bool slivers)
      : m_Points(points), m_Triangles(triangles), m_Alive(triangles.size(), true), m_Tolerance(tolerance),
        m_Slivers(slivers) {}

  // False when a flat triangle is left: one within a closed part whose neighbours give no
  // split, or more splits than the bound allows.
  bool Run() {
    std::vector<size_t> flat;
    for (size_t t = 0; t < m_Triangles.size(); ++t) {
      Add(t);
      if (IsFlatTriangle(t)) flat.push_back(t);
    }
    // Each split replaces two triangles by two; a bound keeps a pathological input finite.
    size_t budget = 8 * m_Triangles.size() + 64;
    std::reverse(flat.begin(), flat.end());
    while (!flat.empty() && budget-- > 0) {
      const size_t t = flat.back();
      flat.pop_back();
      bool exactlyFlat = false;
      if (!m_Alive[t] || !IsFlatTriangle(t, &exactlyFlat)) continue;
      Triangle tri = m_Triangles[t];
      RotateMiddleLast(tri);
      const int u = tri[0], v = tri[1], w = tri[2];
      const auto across = m_Edges.find(EdgeKey(v, u));
      if (across == m_Edges.end()) {
        // An open border along the longest edge: without the flat triangle the border runs
        // through the middle vertex instead, over the same points.
        if (exactlyFlat) Remove(t);
        continue;
      }
      const size_t s = across->second;
      Triangle other = m_Triangles[s];
      while (other[0] != v) std::rotate(other.begin(), other.begin() + 1, other.end());
      const int x = other[2];
      if (!exactlyFlat && x != w && (IsFlat(P(v), P(w), P(x)) || IsFlat(P(w), P(u), P(x)))) continue;
      Remove(t);
      Remove(s);
      if (x == w) continue;  // the two were one flat pair
      for (const Triangle& piece : {Triangle{v, w, x}, Triangle{w, u, x}}) {
        m_Triangles.push_back(piece);
        m_Alive.push_back(true);
        Add(m_Triangles.size() - 1);
        if (IsFlatTriangle(m_Triangles.size() - 1)) flat.push_back(m_Triangles.size() - 1);
      }
    }
    RemoveFlatClusters();
    RemoveBackToBackPairs();
    bool sound = true;
    std::vector<Triangle> kept;
    kept.reserve(m_Triangles.size());
    for (size_t t = 0; t < m_Triangles.size(); ++t) {
      if (!m_Alive[t]) continue;
      kept.push_back(m_Triangles[t]);
      if (IsFlat(P(m_Triangles[t][0]), P(m_Triangles[t][1]), P(m_Triangles[t][2]))) sound = false;
    }
    m_Triangles.swap(kept);
    return sound;
  }

private:
  const KIVMathPoint& P(int v) const { return m_Points[static_cast<size_t>(v)]; }

  // Flat triangles and slivers the splits could not remove (several on one line, each
  // splitting another's neighbour in turn; a polygon thinner than the tolerance, welded
  // into a walk along a line and back) all go at once, and every edge between two of their
  // vertices is cut at their vertices inside it. Along the line the edges of the flat
  // triangles cancel out, so the cut edges pair as the flat triangles' edges did. Slivers
  // kept would leave the sheets on both sides of a welded thin polygon each paired with it
  // along one edge, four triangles on that edge.
  void RemoveFlatClusters() {
    std::vector<int> flatVertices;
    for (size_t t = 0; t < m_Triangles.size(); ++t) {
      if (!m_Alive[t]) continue;
      const Triangle& tri = m_Triangles[t];
      if (!LiesAlongALine(t)) continue;
      Remove(t);
      flatVertices.insert(flatVertices.end(), tri.begin(), tri.end());
    }
    if (flatVertices.empty()) return;
    std::sort(flatVertices.begin(), flatVertices.end());
    flatVertices.erase(std::unique(flatVertices.begin(), flatVertices.end()), flatVertices.end());
    auto isFlatVertex = [&](int v) { return std::binary_search(flatVertices.begin(), flatVertices.end(), v); };
    std::vector<Triangle> pieces;
    LoopTriangulator triangulator(m_Points, pieces);
    std::vector<int> ring, inside;
    const size_t count = m_Triangles.size();
    for (size_t t = 0; t < count; ++t) {
      if (!m_Alive[t]) continue;
      const Triangle tri = m_Triangles[t];
      ring.clear();
      for (int k = 0; k < 3; ++k) {
        const int a = tri[k], b = tri[(k + 1) % 3];
        ring.push_back(a);
        if (!isFlatVertex(a) || !isFlatVertex(b)) continue;
        inside.clear();
        for (int p : flatVertices)
          if (p != a && p != b && OnSegment(a, p, b)) inside.push_back(p);
        // in order from a to b: by the distance from a along the axis of largest extent
        int axis = 0;
        for (int j = 1; j < 3; ++j)
          if (std::fabs(P(b)[j] - P(a)[j]) > std::fabs(P(b)[axis] - P(a)[axis])) axis = j;
        std::sort(inside.begin(), inside.end(), [&](int x, int y) {
          return std::fabs(P(x)[axis] - P(a)[axis]) < std::fabs(P(y)[axis] - P(a)[axis]);
        });
        ring.insert(ring.end(), inside.begin(), inside.end());
      }
      if (ring.size() == 3) continue;
      Remove(t);
      pieces.clear();
      triangulator.Run(ring);
      for (const Triangle& piece : pieces) {
        m_Triangles.push_back(piece);
        m_Alive.push_back(true);
        Add(m_Triangles.size() - 1);
      }
    }
  }
  // Two triangles on the same three vertices turned opposite ways (a fin of no thickness:
  // the two faces of a wall thinner than the weld tolerance, welded onto each other)
  // enclose nothing and pair each other's edges: both go, and every other edge keeps its
  // pairing.
  void RemoveBackToBackPairs() {
    auto key = [](Triangle t) {
      while (t[0] > t[1] || t[0] > t[2]) std::rotate(t.begin(), t.begin() + 1, t.end());
      return (static_cast<uint64_t>(static_cast<uint32_t>(t[0])) * 0x9e3779b97f4a7c15ULL) ^
             (static_cast<uint64_t>(static_cast<uint32_t>(t[1])) << 32) ^ static_cast<uint32_t>(t[2]);
    };
    auto same = [](Triangle a, Triangle b) {
      for (int r = 0; r < 3; ++r) {
        if (a == b) return true;
        std::rotate(b.begin(), b.begin() + 1, b.end());
      }
      return false;
    };
    std::unordered_multimap<uint64_t, size_t> unmatched;
    for (size_t t = 0; t < m_Triangles.size(); ++t) {
      if (!m_Alive[t]) continue;
      const Triangle reversed = {m_Triangles[t][0], m_Triangles[t][2], m_Triangles[t][1]};
      const auto range = unmatched.equal_range(key(reversed));
      auto match = range.first;
      while (match != range.second && !same(m_Triangles[match->second], reversed)) ++match;
      if (match == range.second) {
        unmatched.emplace(key(m_Triangles[t]), t);
        continue;
      }
      Remove(match->second);
      Remove(t);
      unmatched.erase(match);
    }
  }
  // Flat, or a sliver whose three vertices stand well apart along its longest edge: a
  // needle (one edge not much longer than the tolerance) is a cluster of nearly equal
  // points, not a stretch of a line, and cutting edges at its vertices would tear it.
  bool LiesAlongALine(size_t t) const {
    bool exactlyFlat = false;
    if (!IsFlatTriangle(t, &exactlyFlat)) return false;
    if (exactlyFlat) return true;
    if (!m_Slivers) return false;
    const Triangle& tri = m_Triangles[t];
    const double apart = 1024.0 * m_Tolerance;
    for (int k = 0; k < 3; ++k) {
      const KIVMathVector e = P(tri[(k + 1) % 3]) - P(tri[k]);
      if (e.Dot(e) < apart * apart) return false;
    }
    return true;
  }
  // Whether p lies strictly between a and b, on their line or nearer to it than the
  // tolerance (a sliver's vertex).
  bool OnSegment(int a, int p, int b) const {
    if (IsFlat(P(a), P(b), P(p))) return Between(a, p, b);
    const KIVMathVector ab = P(b) - P(a), ap = P(p) - P(a);
    const double along = ap.Dot(ab), length2 = ab.Dot(ab);
    if (along <= 0.0 || along >= length2) return false;
    const KIVMathVector n = ab.Cross(ap);
    return n.Dot(n) < m_Tolerance * m_Tolerance * length2;
  }
  // Whether p, on the line through a and b, lies strictly between them.
  bool Between(int a, int p, int b) const {
    for (int k = 0; k < 3; ++k) {
      const double lo = std::min(P(a)[k], P(b)[k]), hi = std::max(P(a)[k], P(b)[k]);
      if (P(p)[k] < lo || P(p)[k] > hi) return false;
    }
    return !(P(p) == P(a)) && !(P(p) == P(b));
  }
  // exactly, when given, tells whether the triangle is flat exactly or only a sliver.
  bool IsFlatTriangle(size_t t, bool* exactly = nullptr) const {
    const Triangle& tri = m_Triangles[t];
    const KIVMathPoint &a = P(tri[0]), &b = P(tri[1]), &c = P(tri[2]);
    const bool flat = IsFlat(a, b, c);
    if (exactly) *exactly = flat;
    if (flat) return true;
    const KIVMathVector ab = b - a, ac = c - a, bc = c - b;
    const double longest = std::max({ab.Dot(ab), ac.Dot(ac), bc.Dot(bc)});
    const KIVMathVector n = ab.Cross(ac);
    // height = |n| / longest edge, compared squared
    return n.Dot(n) < m_Tolerance * m_Tolerance * longest;
  }
  // The vertex between the two others last; the order along the line is the order along
  // the axis of largest extent, exact on doubles.
  void RotateMiddleLast(Triangle& tri) const {
    int axis = 0;
    double extent = -1.0;
    for (int k = 0; k < 3; ++k) {
      const double lo = std::min({P(tri[0])[k], P(tri[1])[k], P(tri[2])[k]});
      const double hi = std::max({P(tri[0])[k], P(tri[1])[k], P(tri[2])[k]});
      if (hi - lo > extent) {
        extent = hi - lo;
        axis = k;
      }
    }
    for (int r = 0; r < 3; ++r) {
      const double a = P(tri[0])[axis], b = P(tri[1])[axis], c = P(tri[2])[axis];
      if ((a <= c && c <= b) || (b <= c && c <= a)) return;
      std::rotate(tri.begin(), tri.begin() + 1, tri.end());
    }
  }
  void Add(size_t t) {
    const Triangle& tri = m_Triangles[t];
    for (int k = 0; k < 3; ++k) m_Edges[EdgeKey(tri[k], tri[(k + 1) % 3])] = t;
  }
  void Remove(size_t t) {
    m_Alive[t] = false;
    const Triangle& tri = m_Triangles[t];
    for (int k = 0; k < 3; ++k) {
      const auto found = m_Edges.find(EdgeKey(tri[k], tri[(k + 1) % 3]));
      if (found != m_Edges.end() && found->second == t) m_Edges.erase(found);
    }
  }

  const std::vector<KIVMathPoint>& m_Points;
  std::vector<Triangle>& m_Triangles;
  std::vector<bool> m_Alive;
  std::unordered_map<uint64_t, size_t> m_Edges;
  double m_Tolerance;
  bool m_Slivers;
};
}  // namespace

void KIVDUXMeshUtilities::TriangulateLoop(const std::vector<KIVMathPoint>& loop, std::vector<std::array<int, 3>>& triangles) {
  triangles.clear();
  std::vector<int> ring(loop.size());
  for (size_t i = 0; i < loop.size(); ++i) ring[i] = static_cast<int>(i);
  LoopTriangulator(loop, triangles).Run(ring);
}

KIVMathPoint KIVDUXMeshUtilities::RoundExactPoint(const KIVDUXBSPPoint& point) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!point.IsValid()) return KIVMathPoint(nan, nan, nan);
  double rounded[3];
  KIVDUXBSPExactKernel::RoundCofactors(*point.GetExactBlock(), rounded);
  KIVMathPoint result;
  for (int i = 0; i < 3; ++i) result[i] = rounded[i] == 0.0 ? 0.0 : rounded[i];  // -0 and +0 are one coordinate
  return result;
}

HRESULT KIVDUXMeshUtilities::WeldAndTriangulate(const std::vector<KIVMathPoint>& points,
                                                const std::vector<std::vector<int>>& polygons, bool singlePrecision,
                                                WeldedMesh& result) {
  result.points.clear();
  result.triangles.clear();
  // Points closer than a few units of the precision written are one vertex: rounding alone
  // would merge some points of a cluster of nearly equal points and not others, leaving
  // edges used four times. Closeness is followed from point to point, so that a cluster
  // wider than the tolerance (the exact meets of nearly parallel planes) is one vertex
  // too, whatever order its points come in. The first point of a cluster in order of use
  // stands for it.
  double magnitude = 1.0;
  for (const KIVMathPoint& p : points)
    for (int k = 0; k < 3; ++k)
      if (std::isfinite(p[k])) magnitude = std::max(magnitude, std::fabs(p[k]));
  const double tolerance = std::ldexp(magnitude, singlePrecision ? -21 : -40);

  // The distinct coordinates, in order of first use.
  std::vector<KIVMathPoint> distinct;
  std::unordered_map<KIVMathPoint, int, CoordinatesHash> idOf;
  std::vector<int> distinctOfPoint(points.size(), -1);
  for (const std::vector<int>& polygon : polygons)
    for (int index : polygon) {
      if (index < 0 || static_cast<size_t>(index) >= points.size()) continue;
      int& id = distinctOfPoint[static_cast<size_t>(index)];
      if (id >= 0) continue;
      const KIVMathPoint& p = points[static_cast<size_t>(index)];
      const KIVMathPoint key(Canonical(p.x, singlePrecision), Canonical(p.y, singlePrecision),
                             Canonical(p.z, singlePrecision));
      const auto found = idOf.emplace(key, static_cast<int>(distinct.size()));
      if (found.second) distinct.push_back(key);
      id = found.first->second;
    }

  // Clusters: each the first of its points as its root.
  std::vector<int> root(distinct.size());
  for (size_t d = 0; d < root.size(); ++d) root[d] = static_cast<int>(d);
  auto find = [&root](int d) {
    while (root[static_cast<size_t>(d)] != d) {
      root[static_cast<size_t>(d)] = root[static_cast<size_t>(root[static_cast<size_t>(d)])];
      d = root[static_cast<size_t>(d)];
    }
    return d;
  };
  std::unordered_map<KIVMathPoint, std::vector<int>, CoordinatesHash> cells;
  auto cellOf = [tolerance](const KIVMathPoint& p, int dx, int dy, int dz) {
    return KIVMathPoint(std::floor(p.x / tolerance) + dx, std::floor(p.y / tolerance) + dy,
                        std::floor(p.z / tolerance) + dz);
  };
  for (size_t d = 0; d < distinct.size(); ++d) {
    const KIVMathPoint& key = distinct[d];
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto cell = cells.find(cellOf(key, dx, dy, dz));
          if (cell == cells.end()) continue;
          for (int e : cell->second) {
            const KIVMathPoint& q = distinct[static_cast<size_t>(e)];
            if (std::fabs(q.x - key.x) > tolerance || std::fabs(q.y - key.y) > tolerance ||
                std::fabs(q.z - key.z) > tolerance)
              continue;
            const int a = find(static_cast<int>(d)), b = find(e);
            if (a != b) root[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
          }
        }
    cells[cellOf(key, 0, 0, 0)].push_back(static_cast<int>(d));
  }
  // A root comes before the other points of its cluster.
  std::vector<KIVMathPoint> welded;
  std::vector<int> vertexOfDistinct(distinct.size(), -1);
  for (size_t d = 0; d < distinct.size(); ++d) {
    const int r = find(static_cast<int>(d));
    if (r == static_cast<int>(d)) {
      vertexOfDistinct[d] = static_cast<int>(welded.size());
      welded.push_back(distinct[d]);
    } else {
      vertexOfDistinct[d] = vertexOfDistinct[static_cast<size_t>(r)];
    }
  }

  std::vector<Triangle> triangles;
  LoopTriangulator triangulator(welded, triangles);
  std::vector<int> ring;
  for (const std::vector<int>& polygon : polygons) {
    ring.clear();
    for (int index : polygon) {
      if (index < 0 || static_cast<size_t>(index) >= points.size()) continue;
      ring.push_back(vertexOfDistinct[static_cast<size_t>(distinctOfPoint[static_cast<size_t>(index)])]);
    }
    triangulator.Run(ring);
  }
  // In single precision the tolerance is coarser than the facets of a tessellated surface:
  // a vertex that near an edge need not be of a fold along it, and the cut would tear the
  // surface there. The surface written comes welded in double precision already.
  if (!FlatTriangleRepair(welded, triangles, tolerance, !singlePrecision).Run()) return E_FAIL;

  // Only the vertices the triangles use, in order of first use.
  std::vector<int> renumber(welded.size(), -1);
  result.triangles.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    Triangle out;
    for (int k = 0; k < 3; ++k) {
      int& slot = renumber[static_cast<size_t>(t[static_cast<size_t>(k)])];
      if (slot < 0) {
        slot = static_cast<int>(result.points.size());
        result.points.push_back(welded[static_cast<size_t>(t[static_cast<size_t>(k)])]);
      }
      out[static_cast<size_t>(k)] = slot;
    }
    result.triangles.push_back(out);
  }
  return S_OK;
}

HRESULT KIVDUXMeshUtilities::ReadTriangles(const KIVIPolyMesh& mesh, std::vector<KIVMathPoint>& points,
                                           std::vector<std::vector<int>>& triangles) {
  points.clear();
  triangles.clear();
  std::vector<int> renumber(static_cast<size_t>(std::max(0, mesh.GetVertexIndexLimit())), -1);
  for (int v = 0; v < mesh.GetVertexIndexLimit(); ++v) {
    if (!mesh.IsVertexLive(v)) continue;
    KIVMathPoint p;
    const HRESULT hr = mesh.GetVertexPosition(v, p);
    if (hr < 0) return hr;
    renumber[static_cast<size_t>(v)] = static_cast<int>(points.size());
    points.push_back(p);
  }
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  HRESULT hr = mesh.GetTriangleIterator(raw);
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  if (hr < 0) return hr;
  if (!iterator) return E_FAIL;
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    int v[3];
    if ((hr = mesh.GetTriangle(iterator->GetCurrentIndex(), v)) < 0) return hr;
    std::vector<int> t(3);
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 0 || v[k] >= static_cast<int>(renumber.size()) || renumber[static_cast<size_t>(v[k])] < 0)
        return E_BOUNDS;
      t[static_cast<size_t>(k)] = renumber[static_cast<size_t>(v[k])];
    }
    triangles.push_back(std::move(t));
  }
  return S_OK;
}

HRESULT KIVDUXMeshUtilities::AppendWeldedMesh(const WeldedMesh& mesh, KIVIPolyMesh& target) {
  std::vector<int> added;
  added.reserve(mesh.triangles.size());
  std::vector<int> vertexIndex(mesh.points.size(), -1);
  for (const Triangle& t : mesh.triangles) {
    int v[3];
    HRESULT hr = S_OK;
    for (int k = 0; k < 3 && hr >= 0; ++k) {
      int& slot = vertexIndex[static_cast<size_t>(t[static_cast<size_t>(k)])];
      if (slot < 0) hr = target.AddVertex(mesh.points[static_cast<size_t>(t[static_cast<size_t>(k)])], slot);
      v[k] = slot;
    }
    int triangle = -1;
    if (hr >= 0) hr = target.AddTriangle(v[0], v[1], v[2], triangle);
    if (hr < 0) {
      for (size_t k = added.size(); k-- > 0;) target.RemoveTriangle(added[k], true);
      return hr;
    }
    added.push_back(triangle);
  }
  return S_OK;
}
