#include "KIVPolyBodyDecimator.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVPolyBodyMesh.h"
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModHausdorffT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

namespace {
// A feature vertex may slide along its feature line (the decimater allows collapses of
// a feature vertex only along a feature edge), but a corner where the line turns or
// branches, or where it ends, must stay where it is, or the sharp edges would be cut.
void LockFeatureCorners(KIVPolyBodyTriMesh& mesh) {
  for (auto v : mesh.vertices()) {
    if (!mesh.status(v).feature()) continue;
    std::vector<OpenMesh::Vec3d> directions;
    for (auto he : mesh.voh_range(v))
      if (mesh.status(mesh.edge_handle(he)).feature())
        directions.push_back(mesh.point(mesh.to_vertex_handle(he)) - mesh.point(v));
    bool straight = directions.size() == 2;
    if (straight) {
      const OpenMesh::Vec3d a = directions[0].normalized(), b = directions[1].normalized();
      straight = OpenMesh::dot(a, b) < -1.0 + 1e-12 && OpenMesh::cross(a, b).sqrnorm() < 1e-20;
    }
    if (!straight) mesh.status(v).set_locked(true);
  }
}

typedef OpenMesh::Vec3d Vec;

double SquaredDistanceToTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
  // The closest point by the Voronoi regions of the triangle's vertices, edges and face.
  const Vec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = OpenMesh::dot(ab, ap), d2 = OpenMesh::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return ap.sqrnorm();
  const Vec bp = p - b;
  const double d3 = OpenMesh::dot(ab, bp), d4 = OpenMesh::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return bp.sqrnorm();
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (a + ab * (d1 / (d1 - d3)))).sqrnorm();
  const Vec cp = p - c;
  const double d5 = OpenMesh::dot(ab, cp), d6 = OpenMesh::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return cp.sqrnorm();
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (a + ac * (d2 / (d2 - d6)))).sqrnorm();
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).sqrnorm();
  const double denom = 1.0 / (va + vb + vc);
  return (p - (a + ab * (vb * denom) + ac * (vc * denom))).sqrnorm();
}

struct CellHash {
  size_t operator()(const std::array<long, 3>& c) const {
    return static_cast<size_t>(c[0] * 73856093L ^ c[1] * 19349663L ^ c[2] * 83492791L);
  }
};

// One surface's triangles in a grid of cells of at least twice the deviation: each
// triangle is listed in the cells its box, grown by that reach, meets, so only the
// triangles of a sample's cell are measured.
class SurfaceGrid {
public:
  SurfaceGrid(const KIVPolyBodyTriMesh& to, double deviation) : m_Reach(2.0 * deviation) {
    Vec hi(-INFINITY, -INFINITY, -INFINITY);
    m_Low = Vec(INFINITY, INFINITY, INFINITY);
    for (auto v : to.vertices()) {
      m_Low.minimize(to.point(v));
      hi.maximize(to.point(v));
    }
    m_Empty = !(m_Low[0] <= hi[0]);
    if (m_Empty) return;
    const Vec extent = hi - m_Low;
    m_Cell = std::max(m_Reach, (extent[0] + extent[1] + extent[2]) / 200.0);
    m_Triangles.reserve(to.n_faces());
    for (auto f : to.faces()) {
      std::array<Vec, 3> t;
      int k = 0;
      for (auto fv : to.fv_range(f)) t[static_cast<size_t>(k++)] = to.point(fv);
      long a[3], b[3];
      for (int i = 0; i < 3; ++i) {
        a[i] = Index(std::min({t[0][i], t[1][i], t[2][i]}) - m_Reach, i);
        b[i] = Index(std::max({t[0][i], t[1][i], t[2][i]}) + m_Reach, i);
      }
      m_Triangles.push_back(t);
      const int id = static_cast<int>(m_Triangles.size() - 1);
      for (long x = a[0]; x <= b[0]; ++x)
        for (long y = a[1]; y <= b[1]; ++y)
          for (long z = a[2]; z <= b[2]; ++z) m_Grid[{x, y, z}].push_back(id);
    }
  }

  // The largest distance from the samples of from (each triangle's corners, edge
  // midpoints and centroid) to this surface, infinite beyond twice the deviation.
  double LargestDistanceFrom(const KIVPolyBodyTriMesh& from) const {
    if (m_Empty) return from.n_faces() == 0 ? 0.0 : INFINITY;
    const double squared = m_Reach * m_Reach;
    double largest = 0.0;
    auto measure = [&](const Vec& p) {
      const auto found = m_Grid.find({Index(p[0], 0), Index(p[1], 1), Index(p[2], 2)});
      double best = INFINITY;
      if (found != m_Grid.end())
        for (int id : found->second) {
          const auto& t = m_Triangles[static_cast<size_t>(id)];
          best = std::min(best, SquaredDistanceToTriangle(p, t[0], t[1], t[2]));
        }
      largest = std::max(largest, best);
      return best <= squared;
    };
    for (auto f : from.faces()) {
      Vec c[3];
      int k = 0;
      for (auto fv : from.fv_range(f)) c[k++] = from.point(fv);
      const Vec samples[7] = {c[0], c[1], c[2], (c[0] + c[1]) * 0.5, (c[1] + c[2]) * 0.5, (c[2] + c[0]) * 0.5,
                              (c[0] + c[1] + c[2]) / 3.0};
      for (const Vec& p : samples)
        if (!measure(p)) return INFINITY;
    }
    return std::sqrt(largest);
  }

private:
  long Index(double x, int k) const { return static_cast<long>(std::floor((x - m_Low[k] + m_Reach) / m_Cell)); }

  double m_Reach;
  double m_Cell = 1.0;
  bool m_Empty = true;
  Vec m_Low;
  std::vector<std::array<Vec, 3>> m_Triangles;
  std::unordered_map<std::array<long, 3>, std::vector<int>, CellHash> m_Grid;
};

void Decimate(KIVPolyBodyTriMesh& mesh, double tolerance, bool& initialised) {
  typedef OpenMesh::Decimater::DecimaterT<KIVPolyBodyTriMesh> Decimater;
  Decimater decimater(mesh);
  OpenMesh::Decimater::ModQuadricT<KIVPolyBodyTriMesh>::Handle quadric;
  OpenMesh::Decimater::ModHausdorffT<KIVPolyBodyTriMesh>::Handle hausdorff;
  OpenMesh::Decimater::ModNormalFlippingT<KIVPolyBodyTriMesh>::Handle flipping;
  decimater.add(quadric);
  decimater.add(hausdorff);
  decimater.add(flipping);
  decimater.module(quadric).unset_max_err();
  decimater.module(hausdorff).set_tolerance(tolerance);
  initialised = decimater.initialize();
  if (initialised) decimater.decimate();
  mesh.garbage_collection();
}
}  // namespace

HRESULT KIVPolyBodyDecimator::Run(const KIVPolyBody* input, const void*, KIVPolyBody*& output, std::map<int, int>* vertexMap) {
  output = nullptr;
  if (!input) return E_POINTER;
  if (!std::isfinite(m_Deviation) || !(m_Deviation > 0.0)) return E_INVALIDARG;
  KIVDUXScopedRef<KIVPolyBody> result = KIVDUXScopedRef<KIVPolyBody>::Adopt(KIVPolyBody::New());
  if (!result) return E_OUTOFMEMORY;
  KIVPolyBodyTriMesh& mesh = result->GetImpl().mesh;
  const KIVPolyBodyTriMesh& original = input->GetImpl().mesh;
  // The collapses bound the distance of the removed vertices only; the surface between
  // them can stray further. The result is measured both ways and the decimation done again
  // with a bound tightened by what it overshot, until it keeps to the deviation; failing
  // that, nothing is removed.
  double tolerance = m_Deviation;
  bool kept = false;
  const SurfaceGrid originalGrid(original, m_Deviation);
  for (int attempt = 0; attempt < 6 && !kept; ++attempt) {
    mesh = original;
    mesh.update_face_normals();
    LockFeatureCorners(mesh);
    bool initialised = false;
    Decimate(mesh, tolerance, initialised);
    if (!initialised) return E_FAIL;
    const double distance =
        std::max(SurfaceGrid(mesh, m_Deviation).LargestDistanceFrom(original), originalGrid.LargestDistanceFrom(mesh));
    kept = distance <= m_Deviation;
    if (!kept) tolerance *= std::min(0.9, std::max(0.3, 0.95 * m_Deviation / distance));
  }
  if (!kept) mesh = original;
  // The input's vertex indices no longer name the survivors; the map (optional) is
  // left empty rather than wrong.
  if (vertexMap) vertexMap->clear();
  output = result.Detach();
  return S_OK;
}
