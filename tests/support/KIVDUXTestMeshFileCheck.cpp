/*
 * Reads a mesh from an STL, OBJ or OFF file and measures whether its triangles bound a solid. Read
 * picks a parser by extension, and the parsers pass their points through a Welder, so corners with
 * equal coordinates share an index; the edge count in Check depends on this, since STL repeats the
 * corners for every triangle. Check also finds zero-area triangles, sums the volume in rationals
 * and can count intersecting pairs, using orientation signs that turn to exact arithmetic when
 * doubles cannot decide. SamplePoints and DistanceToSurface together compare one surface with
 * another.
 */
#include "KIVDUXTestMeshFileCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {
typedef std::array<double, 3> P;
using KIVDUXTestMeshFileCheck::Mesh;

// Gives equal points one index, by exact comparison without tolerance: points that differ in the
// last bit stay separate. It keeps a reference to the mesh, which must outlive it.
class Welder {
public:
  explicit Welder(Mesh& mesh) : m_Mesh(mesh) {}
  int Add(const P& p) {
    const P key = {p[0] + 0.0, p[1] + 0.0, p[2] + 0.0};  // -0 is 0
    // The candidate index is the current point count. If the key is already known, emplace leaves
    // the map alone and returns the earlier index, and no point is appended.
    const auto found = m_Index.emplace(key, static_cast<int>(m_Mesh.points.size()));
    if (found.second) m_Mesh.points.push_back(key);
    return found.first->second;
  }

private:
  Mesh& m_Mesh;
  std::map<P, int> m_Index;
};

bool ReadStl(const std::string& data, Mesh& mesh, std::string& fault) {
  Welder welder(mesh);
  // A binary header may also start with "solid", so the word "facet" must appear near the start as
  // well before the file is read as text.
  const bool ascii = data.compare(0, 5, "solid") == 0 && data.find("facet") != std::string::npos &&
                     data.find("facet") < 512;
  if (ascii) {
    std::istringstream in(data);
    std::string word;
    std::vector<int> corners;
    while (in >> word) {
      // Skipping all words but "vertex" passes over normals and loop markers; three vertices in a
      // row make a triangle.
      if (word != "vertex") continue;
      P p;
      in >> p[0] >> p[1] >> p[2];
      corners.push_back(welder.Add(p));
      if (corners.size() == 3) {
        mesh.triangles.push_back({corners[0], corners[1], corners[2]});
        corners.clear();
      }
    }
    return true;
  }
  // A binary STL has an 80-byte header and a 4-byte count, 84 bytes in all. The comma expression
  // stores the message and returns false.
  if (data.size() < 84) return fault = "short STL", false;
  uint32_t n = 0;
  std::memcpy(&n, data.data() + 80, 4);
  // Each record takes 50 bytes, so 12 triangles need 84 + 600 = 684. The 50ull factor makes the
  // product 64-bit, so a huge count cannot wrap and pass the test.
  if (data.size() < 84 + 50ull * n) return fault = "truncated STL", false;
  for (uint32_t t = 0; t < n; ++t) {
    float v[12];
    // memcpy is needed because the 50-byte records do not keep the floats aligned. The first three
    // floats are the normal, so the corners start at v[3].
    std::memcpy(v, data.data() + 84 + 50ull * t, sizeof v);
    std::array<int, 3> tri;
    for (int k = 0; k < 3; ++k) tri[k] = welder.Add({v[3 + 3 * k], v[4 + 3 * k], v[5 + 3 * k]});
    mesh.triangles.push_back(tri);
  }
  return true;
}

void AddPolygon(Mesh& mesh, const std::vector<int>& loop) {
  // Fans the polygon from its first corner, keeping its winding: a loop of four gives (0,1,2) and
  // (0,2,3). Writing j + 1 < size rather than j < size - 1 avoids unsigned wrap-around, so an
  // empty loop adds nothing.
  for (size_t j = 1; j + 1 < loop.size(); ++j) mesh.triangles.push_back({loop[0], loop[j], loop[j + 1]});
}

bool ReadObj(const std::string& data, Mesh& mesh, std::string& fault) {
  Welder welder(mesh);
  // Maps the file's vertex order to welded indices. Face numbers count every "v" line, duplicates
  // included, so they cannot index mesh.points directly.
  std::vector<int> vertexOf;
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    if (!(words >> tag)) continue;
    if (tag == "v") {
      P p;
      words >> p[0] >> p[1] >> p[2];
      vertexOf.push_back(welder.Add(p));
    } else if (tag == "f") {
      std::vector<int> loop;
      std::string item;
      while (words >> item) {
        // Keeps the part before the first slash: "7/2/5" gives 7, and an item without a slash is
        // taken whole.
        const long i = std::stol(item.substr(0, item.find('/')));
        // Positive numbers count from 1, negative ones back from the latest vertex: after 8
        // vertices, -1 gives 7. Zero gives the vertex count itself, which the range test rejects.
        const long k = i > 0 ? i - 1 : static_cast<long>(vertexOf.size()) + i;
        if (k < 0 || k >= static_cast<long>(vertexOf.size())) return fault = "OBJ index out of range", false;
        loop.push_back(vertexOf[static_cast<size_t>(k)]);
      }
      AddPolygon(mesh, loop);
    }
  }
  return true;
}

bool ReadOff(const std::string& data, Mesh& mesh, std::string& fault) {
  Welder welder(mesh);
  std::istringstream in(data);
  std::string head;
  size_t nv = 0, nf = 0, ne = 0;
  if (!(in >> head) || head != "OFF" || !(in >> nv >> nf >> ne)) return fault = "bad OFF header", false;
  std::vector<int> vertexOf(nv);
  for (size_t v = 0; v < nv; ++v) {
    P p;
    if (!(in >> p[0] >> p[1] >> p[2])) return fault = "short OFF", false;
    vertexOf[v] = welder.Add(p);
  }
  std::string line;
  // Formatted reading stops before the end of the last vertex line; this drops the remainder so
  // that the loop below starts on a face line.
  std::getline(in, line);
  for (size_t f = 0; f < nf; ++f) {
    if (!std::getline(in, line)) return fault = "short OFF", false;
    // Taking a face by line lets anything after its indices, such as colours, be ignored.
    std::istringstream words(line);
    size_t n = 0;
    words >> n;
    std::vector<int> loop(n);
    for (size_t k = 0; k < n; ++k) {
      size_t i = 0;
      words >> i;
      if (i >= nv) return fault = "OFF index out of range", false;
      loop[k] = vertexOf[i];
    }
    AddPolygon(mesh, loop);
  }
  return true;
}

// Exact signs, with a floating filter in front.
int Sign(const mpq_class& q) { return sgn(q); }

// Gives the side of plane abc on which d lies: positive where (b - a) x (c - a) points, 0 when
// coplanar. For a at the origin and b, c, d at 1 along x, y and z, the result is 1.
int Orient3(const P& a, const P& b, const P& c, const P& d) {
  const double b0 = b[0] - a[0], b1 = b[1] - a[1], b2 = b[2] - a[2];
  const double c0 = c[0] - a[0], c1 = c[1] - a[1], c2 = c[2] - a[2];
  const double d0 = d[0] - a[0], d1 = d[1] - a[1], d2 = d[2] - a[2];
  const double det = b0 * (c1 * d2 - c2 * d1) - b1 * (c0 * d2 - c2 * d0) + b2 * (c0 * d1 - c1 * d0);
  const double perm = std::fabs(b0) * (std::fabs(c1 * d2) + std::fabs(c2 * d1)) +
                      std::fabs(b1) * (std::fabs(c0 * d2) + std::fabs(c2 * d0)) +
                      std::fabs(b2) * (std::fabs(c0 * d1) + std::fabs(c1 * d0));
  // A zero permanent means a zero factor in every term, and a difference is zero only
  // when exact.
  if (perm == 0.0) return 0;
  // perm sums the magnitudes of the terms, so the rounding error is a tiny fraction of it. A
  // determinant clear of that margin has a certain sign; closer ones are redone in rationals from
  // the original coordinates, since the rounded differences would carry their error along.
  if (std::fabs(det) > perm * 1e-14) return det > 0 ? 1 : -1;
  mpq_class q[3][3];
  const P* r[3] = {&b, &c, &d};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) q[i][k] = mpq_class((*r[i])[k]) - mpq_class(a[k]);
  const mpq_class e = q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                      q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                      q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  return Sign(e);
}

// Positive when c lies to the left of a to b in the plane of coordinates u and v, with the same
// filter and exact fallback as Orient3.
int Orient2(const P& a, const P& b, const P& c, int u, int v) {
  const double x1 = b[u] - a[u], y1 = b[v] - a[v], x2 = c[u] - a[u], y2 = c[v] - a[v];
  const double det = x1 * y2 - y1 * x2;
  const double perm = std::fabs(x1 * y2) + std::fabs(y1 * x2);
  if (perm == 0.0) return 0;
  if (std::fabs(det) > perm * 1e-14) return det > 0 ? 1 : -1;
  const mpq_class e = (mpq_class(b[u]) - a[u]) * (mpq_class(c[v]) - a[v]) -
                      (mpq_class(b[v]) - a[v]) * (mpq_class(c[u]) - a[u]);
  return Sign(e);
}

// A projection in which the triangle keeps a non-zero area; -1 for a flat triangle.
int ProjectionAxis(const P& a, const P& b, const P& c) {
  // The result is the axis to drop. A triangle in the xy plane collapses for k = 0 and k = 1 and
  // keeps its area for k = 2. When all three projections are flat, the corners are collinear or
  // coincide.
  for (int k = 0; k < 3; ++k)
    if (Orient2(a, b, c, (k + 1) % 3, (k + 2) % 3) != 0) return k;
  return -1;
}

bool OnSegment2(const P& p, const P& a, const P& b, int u, int v) {
  // This is a bounding-box test, so it is valid only for a p already known to be on the line ab;
  // SegmentsMeet2 calls it after a zero orientation.
  return std::min(a[u], b[u]) <= p[u] && p[u] <= std::max(a[u], b[u]) && std::min(a[v], b[v]) <= p[v] &&
         p[v] <= std::max(a[v], b[v]);
}

bool SegmentsMeet2(const P& p, const P& q, const P& a, const P& b, int u, int v) {
  const int o1 = Orient2(p, q, a, u, v), o2 = Orient2(p, q, b, u, v);
  const int o3 = Orient2(a, b, p, u, v), o4 = Orient2(a, b, q, u, v);
  // A proper crossing has each segment separating the other's ends. The remaining cases are
  // contacts, where an end of one lies on the other.
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && OnSegment2(a, p, q, u, v)) || (o2 == 0 && OnSegment2(b, p, q, u, v)) ||
         (o3 == 0 && OnSegment2(p, a, b, u, v)) || (o4 == 0 && OnSegment2(q, a, b, u, v));
}

bool InTriangle2(const P& p, const P& a, const P& b, const P& c, int u, int v) {
  const int s1 = Orient2(a, b, p, u, v), s2 = Orient2(b, c, p, u, v), s3 = Orient2(c, a, p, u, v);
  // Both windings are accepted, because a projection can mirror the triangle. Zeros let points on
  // the border count as inside.
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// The closed segment meets the closed triangle.
bool SegmentMeetsTriangle(const P& p, const P& q, const P& a, const P& b, const P& c) {
  const int o1 = Orient3(a, b, c, p), o2 = Orient3(a, b, c, q);
  // Both ends strictly on one side of the plane: no contact is possible.
  if (o1 * o2 > 0) return false;
  // The segment lies in the triangle's plane, or the triangle is flat, which returns false. In the
  // plane they meet if an end is inside or the segment meets a side.
  if (o1 == 0 && o2 == 0) {
    const int k = ProjectionAxis(a, b, c);
    if (k < 0) return false;
    const int u = (k + 1) % 3, v = (k + 2) % 3;
    return InTriangle2(p, a, b, c, u, v) || InTriangle2(q, a, b, c, u, v) || SegmentsMeet2(p, q, a, b, u, v) ||
           SegmentsMeet2(p, q, b, c, u, v) || SegmentsMeet2(p, q, c, a, u, v);
  }
  // The segment reaches the plane at a single point, which is in the triangle when the line pq
  // passes its three sides with no opposing signs. A vertical segment through (0.25,0.25) meets
  // the triangle (0,0), (1,0), (0,1); one through (1,1) misses it.
  const int s1 = Orient3(p, q, a, b), s2 = Orient3(p, q, b, c), s3 = Orient3(p, q, c, a);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

bool Intersect(const Mesh& mesh, const std::array<int, 3>& t1, const std::array<int, 3>& t2) {
  auto at = [&](int v) -> const P& { return mesh.points[static_cast<size_t>(v)]; };
  // Welded indices tell neighbours from strangers. Neighbours always touch at their common
  // corners, so the test must look for contact beyond these.
  int shared = 0;
  for (int a : t1)
    for (int b : t2) shared += a == b;
  // The same three corners mean two coincident triangles, whatever their winding.
  if (shared == 3) return true;
  if (shared == 2) {
    int u = -1, w = -1, a = -1, b = -1;
    for (int x : t1) {
      if (std::find(t2.begin(), t2.end(), x) == t2.end()) a = x;
      else if (u < 0) u = x;
      else w = x;
    }
    for (int x : t2)
      if (std::find(t1.begin(), t1.end(), x) == t1.end()) b = x;
    // Two triangles on a common edge u-w overlap further only if they are coplanar and their free
    // corners a and b lie on the same side of it. With u = (0,0), w = (1,0), a = (0,1), the corner
    // b = (1,1) counts as an overlap and b = (0,-1) does not.
    if (Orient3(at(u), at(w), at(a), at(b)) != 0) return false;
    const int k = ProjectionAxis(at(u), at(w), at(a));
    if (k < 0) return false;
    const int s = Orient2(at(u), at(w), at(a), (k + 1) % 3, (k + 2) % 3);
    return s != 0 && s == Orient2(at(u), at(w), at(b), (k + 1) % 3, (k + 2) % 3);
  }
  if (shared == 1) {
    std::vector<int> r1, r2;
    for (int x : t1)
      if (std::find(t2.begin(), t2.end(), x) == t2.end()) r1.push_back(x);
    for (int x : t2)
      if (std::find(t1.begin(), t1.end(), x) == t1.end()) r2.push_back(x);
    // Tests just the side opposite the shared corner in each triangle: the other sides touch at
    // that corner and would report every such pair.
    return SegmentMeetsTriangle(at(r1[0]), at(r1[1]), at(t2[0]), at(t2[1]), at(t2[2])) ||
           SegmentMeetsTriangle(at(r2[0]), at(r2[1]), at(t1[0]), at(t1[1]), at(t1[2]));
  }
  // If two triangles meet, a side of one meets the other, so the six side tests suffice.
  for (int k = 0; k < 3; ++k) {
    if (SegmentMeetsTriangle(at(t1[k]), at(t1[(k + 1) % 3]), at(t2[0]), at(t2[1]), at(t2[2]))) return true;
    if (SegmentMeetsTriangle(at(t2[k]), at(t2[(k + 1) % 3]), at(t1[0]), at(t1[1]), at(t1[2]))) return true;
  }
  return false;
}

size_t CountIntersections(const Mesh& mesh) {
  struct Box {
    double lo[3], hi[3];
    size_t t;
  };
  std::vector<Box> boxes;
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    Box b;
    b.t = t;
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = b.hi[k] = mesh.points[static_cast<size_t>(mesh.triangles[t][0])][k];
      for (int c = 1; c < 3; ++c) {
        const double x = mesh.points[static_cast<size_t>(mesh.triangles[t][c])][k];
        b.lo[k] = std::min(b.lo[k], x);
        b.hi[k] = std::max(b.hi[k], x);
      }
    }
    boxes.push_back(b);
  }
  // Sorting by low x lets the inner loop stop at the first box that starts beyond box i, as the
  // later ones do too. With x ranges [0,2], [1,3] and [2.5,4], the first box is compared with the
  // second only. Starting at i + 1 takes each pair once.
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.lo[0] < b.lo[0]; });
  size_t count = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size() && boxes[j].lo[0] <= boxes[i].hi[0]; ++j) {
      // The strict comparisons keep boxes that just touch, so contacts reach the exact test.
      if (boxes[j].lo[1] > boxes[i].hi[1] || boxes[i].lo[1] > boxes[j].hi[1] || boxes[j].lo[2] > boxes[i].hi[2] ||
          boxes[i].lo[2] > boxes[j].hi[2])
        continue;
      if (Intersect(mesh, mesh.triangles[boxes[i].t], mesh.triangles[boxes[j].t])) ++count;
    }
  return count;
}

double DistanceToTriangle(const P& p, const P& a, const P& b, const P& c) {
  // Closest point on a triangle, by regions (Ericson's formulation).
  auto sub = [](const P& x, const P& y) { return P{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
  auto dot = [](const P& x, const P& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  auto along = [](const P& o, const P& d, double t) { return P{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]}; };
  const P ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  P closest;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  const P bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  const P cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  // Up to a common factor, va, vb and vc are the weights of a, b and c at the projection of p; a
  // weight of zero or less points to the opposite side.
  const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
  // Corners and sides are ruled out before the interior. For a = (0,0,0), b = (4,0,0), c = (0,4,0)
  // and p = (1,-2,0), d1 = 4 and d3 = -12, so side ab applies at 4/16 = 0.25: the closest point is
  // (1,0,0), at distance 2.
  if (d1 <= 0 && d2 <= 0) closest = a;
  else if (d3 >= 0 && d4 <= d3) closest = b;
  else if (vc <= 0 && d1 >= 0 && d3 <= 0) closest = along(a, ab, d1 / (d1 - d3));
  else if (d6 >= 0 && d5 <= d6) closest = c;
  else if (vb <= 0 && d2 >= 0 && d6 <= 0) closest = along(a, ac, d2 / (d2 - d6));
  else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) closest = along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  else {
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    closest = P{a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
  }
  const P d = sub(p, closest);
  return std::sqrt(dot(d, d));
}
}  // namespace

bool KIVDUXTestMeshFileCheck::Read(const std::string& path, Mesh& mesh, std::string& fault) {
  // Clears results of an earlier read. After a false return the mesh may hold a partly read file,
  // so it is to be used only on true.
  mesh = Mesh();
  std::ifstream file(path, std::ios::binary);
  if (!file) return fault = "cannot open " + path, false;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string data = buffer.str();
  // The extension is compared as written, so it must be in lower case. Without a dot, npos + 1
  // wraps to 0 and the whole path becomes the extension.
  const std::string ext = path.substr(path.find_last_of('.') + 1);
  if (ext == "stl") return ReadStl(data, mesh, fault);
  if (ext == "obj") return ReadObj(data, mesh, fault);
  if (ext == "off") return ReadOff(data, mesh, fault);
  return fault = "unknown format " + ext, false;
}

KIVDUXTestMeshFileCheck::Report KIVDUXTestMeshFileCheck::Check(const Mesh& mesh, bool intersections) {
  Report report;
  // Per undirected edge: uses from its lower vertex to its higher one, and back.
  std::map<std::pair<int, int>, std::pair<int, int>> uses;
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], b = t[(k + 1) % 3];
      // A triangle with a repeated corner has a side of no length; it is left out here and counted
      // under zeroArea below.
      if (a == b) continue;
      auto& count = uses[{std::min(a, b), std::max(a, b)}];
      ++(a < b ? count.first : count.second);
    }
  // A sound edge has the counts (1,1). A border gives (1,0), a flipped neighbour (2,0), and two
  // solids touching along an edge (2,2); each of these is one bad edge.
  for (const auto& entry : uses)
    if (entry.second.first != 1 || entry.second.second != 1) ++report.badEdges;
  report.volume = 0;
  for (const auto& t : mesh.triangles) {
    const P& a = mesh.points[static_cast<size_t>(t[0])];
    const P& b = mesh.points[static_cast<size_t>(t[1])];
    const P& c = mesh.points[static_cast<size_t>(t[2])];
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || ProjectionAxis(a, b, c) < 0) ++report.zeroArea;
    mpq_class q[3][3];
    const P* r[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) q[i][k] = (*r[i])[k];
    // Adds six times the signed volume of the tetrahedron from the origin, hence the division by 6
    // after the loop. Outward triangles give a positive total.
    report.volume += q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                     q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                     q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  }
  report.volume /= 6;
  // The pair search is by far the longest step, so the caller chooses whether to run it.
  if (intersections) report.intersecting = CountIntersections(mesh);
  return report;
}

std::vector<std::array<double, 3>> KIVDUXTestMeshFileCheck::SamplePoints(const Mesh& mesh) {
  // Points at every third of each triangle, corners and edges included.
  std::vector<P> samples;
  for (const auto& t : mesh.triangles) {
    const P& a = mesh.points[static_cast<size_t>(t[0])];
    const P& b = mesh.points[static_cast<size_t>(t[1])];
    const P& c = mesh.points[static_cast<size_t>(t[2])];
    // With i + j at most 3 this gives 10 points per triangle; i = j = 1 is its centroid. Corners
    // and sides shared by triangles are sampled again for each.
    for (int i = 0; i <= 3; ++i)
      for (int j = 0; i + j <= 3; ++j) {
        const double u = i / 3.0, v = j / 3.0;
        samples.push_back({a[0] + u * (b[0] - a[0]) + v * (c[0] - a[0]), a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]),
                           a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2])});
      }
  }
  return samples;
}

double KIVDUXTestMeshFileCheck::DistanceToSurface(const Mesh& mesh, const std::vector<std::array<double, 3>>& samples,
                                                   double limit) {
  // A grid of cells of the limit's size: a triangle is listed in every cell its box, grown
  // by the limit, meets, so the triangles within the limit of a sample are in its cell.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const P& p : mesh.points)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k] - limit);
      hi[k] = std::max(hi[k], p[k] + limit);
    }
  // Cells grow with the mesh to bound the grid: grown extents of 60, 30 and 30 with a limit of
  // 0.01 give cells of 0.4, about 150 x 75 x 75. A cell larger than the limit lists more triangles
  // but loses none.
  const double cell = std::max(limit, (hi[0] - lo[0] + hi[1] - lo[1] + hi[2] - lo[2]) / 300.0);
  // floor keeps a sample below the grid out of it: -0.5 becomes -1, where a plain cast would give
  // 0.
  auto index = [&](double x, int k) { return static_cast<long>(std::floor((x - lo[k]) / cell)); };
  std::map<std::array<long, 3>, std::vector<size_t>> grid;
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    long from[3], to[3];
    for (int k = 0; k < 3; ++k) {
      double a = INFINITY, b = -INFINITY;
      for (int v : mesh.triangles[t]) {
        a = std::min(a, mesh.points[static_cast<size_t>(v)][k]);
        b = std::max(b, mesh.points[static_cast<size_t>(v)][k]);
      }
      from[k] = index(a - limit, k);
      to[k] = index(b + limit, k);
    }
    for (long i = from[0]; i <= to[0]; ++i)
      for (long j = from[1]; j <= to[1]; ++j)
        for (long l = from[2]; l <= to[2]; ++l) grid[{i, j, l}].push_back(t);
  }
  double largest = 0.0;
  for (const P& p : samples) {
    // Stays infinite if the sample's cell lists no triangle, which means the surface is farther
    // than the limit. A result within the limit is the true largest distance; one above it shows
    // that the limit is exceeded but may be too large.
    double best = INFINITY;
    const auto found = grid.find({index(p[0], 0), index(p[1], 1), index(p[2], 2)});
    if (found != grid.end())
      for (size_t t : found->second) {
        const auto& tri = mesh.triangles[t];
        best = std::min(best, DistanceToTriangle(p, mesh.points[static_cast<size_t>(tri[0])],
                                                 mesh.points[static_cast<size_t>(tri[1])],
                                                 mesh.points[static_cast<size_t>(tri[2])]));
      }
    largest = std::max(largest, best);
  }
  return largest;
}
