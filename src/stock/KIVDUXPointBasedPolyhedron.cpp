/*
 * Gathers polygons from several kinds of source into one list of points and one list of index
 * records, which FillOutput passes to an exporter. The insert methods append and leave earlier
 * content in place, so BSP polygons, boxes and meshes can be mixed. A record refers to points by
 * their position in m_Points, so entries there must not be moved or removed once a record names
 * them.
 */
#include "KIVDUXPointBasedPolyhedron.h"

#include "KIVDUXBSPPointBuilder.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrace.h"
#include "KIVFatalError.h"
#include "KIVIPolyMesh.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include <algorithm>
#include <unordered_map>

namespace {
const char* const kInsertPolyMeshName = "KIVDUXPointBasedPolyhedron::InsertPolyMesh";
// Enough for inspection output.
const double kApproximationTolerance = 0.01;
}  // namespace

KIVDUXPointBasedPolyhedron::KIVDUXPointBasedPolyhedron() = default;

KIVDUXPointBasedPolyhedron::~KIVDUXPointBasedPolyhedron() = default;

KIVDUXTypes::Color KIVDUXPointBasedPolyhedron::GenerateNewColor() {
  KIVDUXTypes::Color color;
  color.r = static_cast<uint8_t>(m_ColourGenerator() % 255);
  color.g = static_cast<uint8_t>(m_ColourGenerator() % 255);
  color.b = static_cast<uint8_t>(m_ColourGenerator() % 255);
  color.a = 255;
  return color;
}

// Turns one BSP polygon into fresh points plus a record of their positions. Points are not shared
// between polygons: two squares with a common edge append eight points, not six.
void KIVDUXPointBasedPolyhedron::InsertBSPPolygon(KIVDUXBSPPolygon* polygon, bool reverse,
                                                  std::map<int, KIVDUXBSPPolygonAttribute*>*) {
  if (!polygon) KIVFatalError("AssertionFailed:iPolygon != NULL");
  PolygonIndices_t record;
  const KIVDUXBSPExtraAttribute attribute = polygon->GetAttribute();
  record.id = attribute.id;
  const KIVDUXBSPPlane* support = polygon->GetSupportingPlane();
  // Polygons lying on the same plane object get one colour. It is looked up before the vertex
  // checks, so a polygon that is dropped below can still draw a colour for its plane.
  auto colour = m_PlaneColors.find(support);
  if (colour == m_PlaneColors.end()) colour = m_PlaneColors.emplace(support, GenerateNewColor()).first;
  record.color = colour->second;

  // A polygon that lacks a vertex is left out whole: a placeholder index would name some
  // other polygon's point, and a loop without the vertex is another polygon.
  const std::vector<KIVDUXBSPPoint*> points = polygon->GetPoints();
  const size_t n = static_cast<size_t>(polygon->GetNbEdges());
  if (n == 0 || points.size() != n) return;
  for (const KIVDUXBSPPoint* point : points)
    if (!point) return;
  record.indices.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    KIVDUXBSPPointBuilder builder(*points[i]);
    builder.SetTolerance(kApproximationTolerance);
    bool ok = false, withinTolerance = false;
    builder.Run(ok, withinTolerance);
    KIVMathPoint position;
    builder.GetResult(position);
    record.indices.push_back(m_Points.size());
    m_Points.push_back(position);
  }
  if (record.indices.empty()) return;
  if (reverse) std::reverse(record.indices.begin(), record.indices.end());
  m_Polygons.push_back(std::move(record));
}

void KIVDUXPointBasedPolyhedron::InsertBSPPolyhedron(KIVDUXBSPPolyhedron* polyhedron,
                                                     std::map<int, KIVDUXBSPPolygonAttribute*>* attributes) {
  if (!polyhedron) KIVFatalError("AssertionFailed:iPolyhedron != NULL");
  const int n = polyhedron->GetNbPolygons();
  for (int k = 0; k < n; ++k) {
    const int orientation = polyhedron->GetPolygonOrientation(k);
    // An orientation of 0 leaves the polygon out, 1 keeps its loop as stored, and other values
    // insert it reversed.
    if (orientation == 0) continue;
    InsertBSPPolygon(polyhedron->GetPolygon(k), orientation != 1, attributes);
  }
}

void KIVDUXPointBasedPolyhedron::InsertCube(const KIVMathOBB& box) {
  const std::vector<KIVMathPoint> corners = box.GetCorners();
  // The corners (numbered 1 to 8 as GetCorners gives them: corner k + 1 on the high side of
  // axis i when bit i of k is set) in the order they are appended.
  static const int kAppendOrder[8] = {1, 3, 2, 4, 5, 7, 6, 8};
  // Each face counterclockwise seen from outside a right-handed box; a left-handed one
  // takes them the other way round.
  static const int kFaces[6][4] = {{1, 3, 4, 2}, {1, 2, 6, 5}, {1, 5, 7, 3}, {8, 7, 5, 6}, {8, 6, 2, 4}, {8, 4, 3, 7}};
  const bool leftHanded = box.GetAxis(0).Cross(box.GetAxis(1)).Dot(box.GetAxis(2)) < 0.0;
  const uint64_t first = m_Points.size();
  // Indexed by corner number, so slot 0 stays unused. With 10 points already present, corner 3 is
  // appended second and position[3] becomes 11.
  uint64_t position[9] = {0};
  for (int i = 0; i < 8; ++i) {
    position[kAppendOrder[i]] = first + static_cast<uint64_t>(i);
    m_Points.push_back(corners[static_cast<size_t>(kAppendOrder[i] - 1)]);
  }
  for (const auto& face : kFaces) {
    PolygonIndices_t record;
    record.id = -1;
    for (int corner : face) record.indices.push_back(position[corner]);
    // The first corner stays in place and the other three turn round: 1, 3, 4, 2 becomes 1, 2, 4,
    // 3.
    if (leftHanded) std::reverse(record.indices.begin() + 1, record.indices.end());
    m_Polygons.push_back(std::move(record));
  }
}

void KIVDUXPointBasedPolyhedron::InsertPolyMesh(const KIVIPolyMesh* mesh) {
  if (!mesh) {
    KIVDUXLogPlain(kInsertPolyMeshName, " : no iMesh !!!");
    return;
  }
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0 || !raw) {
    // A pointer may have been filled in even though the call reported failure, so it is released
    // on this path too.
    KIVPolyRefCounted::ReleaseObject(raw);
    KIVDUXLogPlain(kInsertPolyMeshName, " : unable to get triangle iterator !!!");
    return;
  }
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  iterator->Begin();
  // Maps a mesh vertex number to its place in m_Points, so triangles share corners. Starting from
  // no points, triangles 4 7 9 and 7 4 12 give records 0 1 2 and 1 0 3 over four points. The map
  // lasts for one call, so two meshes never share points.
  std::unordered_map<int, uint64_t> pointOfVertex;
  const int bound = mesh->GetTriangleIndexLimit();
  // The visit count bounds the walk by the mesh's index limit, so it ends even if the iterator
  // never reports its end.
  for (int visited = 0; !iterator->IsAtEnd() && visited <= bound; iterator->Next(), ++visited) {
    int v[3];
    if (mesh->GetTriangle(iterator->GetCurrentIndex(), v) < 0) {
      KIVDUXLogPlain(kInsertPolyMeshName, " : error in GetTriangle!!!");
      return;
    }
    PolygonIndices_t record;
    record.id = -1;
    for (int k = 0; k < 3; ++k) {
      auto found = pointOfVertex.find(v[k]);
      if (found == pointOfVertex.end()) {
        KIVMathPoint position;
        if (mesh->GetVertexPosition(v[k], position) < 0) {
          KIVDUXLogPlain(kInsertPolyMeshName, " : error in GetVertexPosition !!!");
          return;
        }
        found = pointOfVertex.emplace(v[k], m_Points.size()).first;
        m_Points.push_back(position);
      }
      record.indices.push_back(found->second);
    }
    m_Polygons.push_back(std::move(record));
  }
}

KIVDUXErrorTypes KIVDUXPointBasedPolyhedron::FillOutput(KIVDUXPointBasedPolyhedronExporter* exporter) {
  // A null exporter counts as nothing to do, not as an error.
  return exporter ? exporter->Run(m_Points, m_Polygons) : KIVDUXNoError;
}
