#include "KIVDUXBSPPolyhedron.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXAllocator.h"
#include "KIVDUXParallel.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_set>

KIVDUXBSPPolyhedron::KIVDUXBSPPolyhedron(const KIVDUXBSPPolyhedron& other)
    : KIVDUXBSPRefCounted(other), m_Polygons(other.m_Polygons), m_Orientations(other.m_Orientations) {
  for (KIVDUXBSPPolygon* p : m_Polygons)
    if (p) p->AddRef();
}

KIVDUXBSPPolyhedron::KIVDUXBSPPolyhedron(const std::vector<KIVDUXBSPPolyhedron*>& polyhedra) {
  for (const KIVDUXBSPPolyhedron* h : polyhedra) {
    if (!h) continue;
    for (int k = 0; k < h->GetNbPolygons(); ++k) AddAPolygon(h->GetPolygon(k), h->GetPolygonOrientation(k));
  }
}

KIVDUXBSPPolyhedron::KIVDUXBSPPolyhedron(const KIVMathOBB& box, KIVDUXBSPObjectFactory* factory) {
  if (!box.IsSet()) return;
  // faces[i][s]: the outward plane of axis i on side s (0 low, 1 high).
  KIVDUXScopedRef<KIVDUXBSPPlane> faces[3][2];
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 2; ++s) {
      const KIVMathVector n = s ? box.GetAxis(i) : -box.GetAxis(i);
      const KIVMathPoint onFace = box.GetCenter() + n * box.GetHalfExtent(i);
      double e[4];
      KIVDUXBSPPlaneNS::CreatePlaneEquation(onFace, n, e);
      bool flipped = false;
      faces[i][s] = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
          factory ? factory->CreatePlane(e[0], e[1], e[2], e[3], flipped, KIVDUXBSPObjectFactory::ModeDefault)
                  : KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
    }
  // corners[k]: on the high side of axis i exactly when bit i of k is set (the corner
  // numbering of the box), shared by the three faces that meet there.
  KIVDUXScopedRef<KIVDUXBSPPoint> corners[8];
  for (int k = 0; k < 8; ++k) {
    bool ok = false;
    corners[k] = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(KIVDUXBSPCreatePointObject(
        faces[0][k & 1].Get(), faces[1][(k >> 1) & 1].Get(), faces[2][(k >> 2) & 1].Get(), ok));
  }
  // In a right-handed frame axis i = axis j x axis k: the loop (+j, +k, -j, -k) faces
  // runs counter-clockwise about +axis i. The handedness is read exactly.
  const bool rightHanded =
      KIVDUXBSPPredicates::SignOf3PlanesDeterminant(faces[0][1].Get(), faces[1][1].Get(), faces[2][1].Get()) >= 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    for (int s = 0; s < 2; ++s) {
      // Edge sequence as (axis, side); vertex m is the corner on edges m and m+1.
      int loop[4][2] = {{k, 0}, {j, 1}, {k, 1}, {j, 0}};
      if ((s == 1) != rightHanded) {
        loop[1][0] = j; loop[1][1] = 0;
        loop[3][0] = j; loop[3][1] = 1;
      }
      KIVDUXScopedRef<KIVDUXBSPPolygon> face =
          KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(faces[i][s].Get(), 4));
      for (const auto& edge : loop) face->AddBoundary(faces[edge[0]][edge[1]].Get(), 1);
      for (int m = 0; m < 4; ++m) {
        int sides[3];
        sides[i] = s;
        sides[loop[m][0]] = loop[m][1];
        sides[loop[(m + 1) % 4][0]] = loop[(m + 1) % 4][1];
        face->SetPoint(m, corners[sides[0] | (sides[1] << 1) | (sides[2] << 2)].Get());
      }
      AddAPolygon(face.Get(), 1);
    }
  }
}

KIVDUXBSPPolyhedron::~KIVDUXBSPPolyhedron() {
  for (KIVDUXBSPPolygon* p : m_Polygons) KIVDUXBSPRefCounted::ReleaseObject(p);
}

void KIVDUXBSPPolyhedron::AddAPolygon(KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation) {
  // A null polygon bounds nothing; refused here, readers of the list never have to skip one.
  if (!polygon) return;
  polygon->AddRef();
  AdoptAPolygon(polygon, orientation);
}

void KIVDUXBSPPolyhedron::AdoptAPolygon(KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation) {
  if (!polygon) return;
  m_Polygons.push_back(polygon);
  // Only +1 and -1 are stored: callers read 0 in incompatible ways.
  m_Orientations.push_back(orientation < 0 ? KIVDUXOrientation(-1) : KIVDUXOrientation(1));
}

void KIVDUXBSPPolyhedron::AddPolygons(KIVDUXBSPPolygon* const* polygons, size_t count,
                                      const KIVDUXOrientation* orientations, size_t orientationCount, bool reverse) {
  m_Polygons.reserve(m_Polygons.size() + count);
  m_Orientations.reserve(m_Orientations.size() + count);
  for (size_t k = 0; k < count; ++k) {
    const KIVDUXOrientation o = k < orientationCount ? orientations[k] : KIVDUXOrientation(1);
    AddAPolygon(polygons[k], reverse ? static_cast<KIVDUXOrientation>(-o) : o);
  }
}

void KIVDUXBSPPolyhedron::AddPolygons(
    const oneapi::tbb::concurrent_vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>>& pairs) {
  m_Polygons.reserve(m_Polygons.size() + pairs.size());
  m_Orientations.reserve(m_Orientations.size() + pairs.size());
  for (const auto& pair : pairs) AddAPolygon(pair.first, pair.second);
}

bool KIVDUXBSPPolyhedron::RemovePolygon(KIVDUXBSPPolygon* polygon) {
  auto it = std::find(m_Polygons.begin(), m_Polygons.end(), polygon);
  if (it == m_Polygons.end()) return false;
  const size_t k = static_cast<size_t>(it - m_Polygons.begin());
  m_Polygons.erase(it);
  m_Orientations.erase(m_Orientations.begin() + static_cast<std::ptrdiff_t>(k));
  KIVDUXBSPRefCounted::ReleaseObject(polygon);
  return true;
}

void KIVDUXBSPPolyhedron::GetAllPolygonsAndOrientations(std::vector<KIVDUXBSPPolygon*>& polygons,
                                                        std::vector<KIVDUXOrientation>& orientations) const {
  polygons = CopyPolygons();
  orientations.assign(m_Orientations.begin(), m_Orientations.end());
}

void KIVDUXBSPPolyhedron::ReversePolygonsOrientation() {
  for (KIVDUXOrientation& o : m_Orientations) o = static_cast<KIVDUXOrientation>(-o);
}

KIVDUXBSPPolygon* KIVDUXBSPPolyhedron::FindPolygonSharingEdge(const KIVDUXBSPPolygonEdge& edge,
                                                             const KIVDUXBSPPolygon* current) const {
  for (KIVDUXBSPPolygon* p : m_Polygons)
    if (p && p != current && p->FindEdgePosition(edge) >= 0) return p;
  return nullptr;
}

std::vector<KIVDUXBSPPoint*> KIVDUXBSPPolyhedron::GetAllPoints() const {
  std::vector<KIVDUXBSPPoint*> points;
  std::unordered_set<const KIVDUXBSPPoint*> seen;
  for (const KIVDUXBSPPolygon* polygon : m_Polygons) {
    if (!polygon) continue;
    for (KIVDUXBSPPoint* p : polygon->GetPoints())
      if (p && seen.insert(p).second) points.push_back(p);
  }
  return points;
}

namespace {
// Encloses exact vertices: approximations widened by their error bounds.
class SureBoxBuilder {
public:
  void Add(const KIVDUXBSPPoint* p) {
    if (!p || !p->IsValid()) return;  // no exact vertex to enclose
    const KIVMathPoint a = p->GetApproximatedPoint();
    const double* bound = p->GetApproximationErrorBound();
    KIVMathPoint lo, hi;
    for (int i = 0; i < 3; ++i) {
      lo[i] = a[i] - bound[i];
      hi[i] = a[i] + bound[i];
      m_Magnitude = std::max({m_Magnitude, std::fabs(lo[i]), std::fabs(hi[i])});
    }
    m_Box.AddInside(lo);
    m_Box.AddInside(hi);
  }
  // Joins another builder's points: bounds and magnitude are minima and maxima, so the
  // box is the same whatever the grouping.
  void Merge(const SureBoxBuilder& other) {
    if (other.m_Box.IsSet()) m_Box.AddInside(other.m_Box);
    m_Magnitude = std::max(m_Magnitude, other.m_Magnitude);
  }
  KIVMathOBB Get() {
    const KIVMathBox box = GetBox();
    return box.IsSet() ? KIVMathOBB(box) : KIVMathOBB();
  }
  KIVMathBox GetBox() {
    if (!m_Box.IsSet()) return m_Box;
    // Covers the rounding of the widening above and of the box's centre and extents.
    m_Box.Inflate(1e-12 * m_Magnitude + std::numeric_limits<double>::min());
    return m_Box;
  }

private:
  KIVMathBox m_Box;
  double m_Magnitude = 0.0;
};

// Items (polygons, vertices or points) from which a box is gathered by several threads,
// in chunks of this many: a large operand's box lies on the boolean's serial start,
// where the other threads would otherwise sleep.
constexpr size_t kParallelBoxItems = 1024;
constexpr size_t kBoxChunk = 256;

// The builder of items [0, count), add(builder, begin, end) adding items [begin, end).
template <class AddRange>
SureBoxBuilder GatherBox(size_t count, AddRange&& add) {
  SureBoxBuilder box;
  if (!KIVDUXUseParallelLoop(count, kParallelBoxItems)) {
    add(box, 0, count);
    return box;
  }
  std::vector<SureBoxBuilder> chunks((count + kBoxChunk - 1) / kBoxChunk);
  KIVDUXParallelFor(chunks.size(), 2, [&](size_t c) {
    // Built apart and stored once: the chunks' builders share cache lines.
    SureBoxBuilder chunk;
    add(chunk, c * kBoxChunk, std::min(count, (c + 1) * kBoxChunk));
    chunks[c] = chunk;
  });
  for (const SureBoxBuilder& chunk : chunks) box.Merge(chunk);
  return box;
}
}  // namespace

KIVMathOBB KIVDUXBSPPolyhedron::GetOBB(const void*) const {
  // A polygon of many vertices (a prism's cap holds half of its vertices) is gathered in
  // chunks of its own: the thread that met it would otherwise gather alone while the
  // others wait. The polygons are not counted first: that pass, a miss per polygon,
  // would run on one thread. A point shared by several polygons widens the box once as
  // well as several times.
  return GatherBox(m_Polygons.size(), [this](SureBoxBuilder& box, size_t begin, size_t end) {
           for (size_t k = begin; k < end; ++k) {
             const KIVDUXBSPPolygon* polygon = m_Polygons[k];
             if (!polygon) continue;
             auto addPoints = [polygon](SureBoxBuilder& part, size_t first, size_t last) {
               for (size_t i = first; i < last; ++i) part.Add(polygon->GetCachedPoint(static_cast<int>(i)));
             };
             const size_t points = static_cast<size_t>(polygon->GetNbPoints());
             if (points < kParallelBoxItems)
               addPoints(box, 0, points);
             else
               box.Merge(GatherBox(points, addPoints));
           }
         })
      .Get();
}

KIVMathOBB KIVDUXBSPPolyhedron::GetOBBOfPoints(const std::vector<KIVDUXBSPPoint*>& points) {
  return GatherBox(points.size(), [&points](SureBoxBuilder& box, size_t begin, size_t end) {
           for (size_t i = begin; i < end; ++i) box.Add(points[i]);
         })
      .Get();
}

KIVMathBox KIVDUXBSPPolyhedron::GetSureBoxOfPolygon(const KIVDUXBSPPolygon& polygon) {
  SureBoxBuilder box;
  for (int i = 0; i < polygon.GetNbPoints(); ++i) {
    const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
    if (!point || !point->IsValid()) return KIVMathBox();
    box.Add(point);
  }
  return box.GetBox();
}

