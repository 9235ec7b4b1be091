/*
 * Turns the polygons of a set of polyhedra into display arrays, a triangle mesh or an OBJ file.
 * The orientations of each polygon are summed over the set, so a face shared by two solids with
 * opposite signs cancels and the boundary is left, listed in input order. The display path copies
 * that list into float arrays; the mesh paths go through BuildWeldedMesh, which numbers and rounds
 * the points and triangulates before any output is touched. The constructors differ in what they
 * own, which two flags record for the destructor.
 */
#include "KIVDUXBSPExporter.h"
#include "KIVDUXParallel.h"

#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTrace.h"
#include "KIVIPolyMesh.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshImpl.h"
#include "ObjFile.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <oneapi/tbb/parallel_for_each.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {
const char* const kGraphicDataName = "KIVDUXBSPExporter::WriteIntoGraphicData";
const char* const kWriteMeshName = "KIVDUXBSPExporter::WriteMesh";

typedef std::vector<std::pair<KIVDUXBSPPolygon*, int32_t>> BoundaryList;

class StopWatch {
public:
  StopWatch() : m_Start(std::chrono::steady_clock::now()) {}
  void Stop() { m_Seconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_Start).count() / 1e9; }
  double Seconds() const { return m_Seconds; }

private:
  std::chrono::steady_clock::time_point m_Start;
  double m_Seconds = 0.0;
};

// Every point slot filled: a polygon whose loop lacks a vertex cannot be drawn.
bool HasAllItsPoints(const KIVDUXBSPPolygon& polygon, const std::vector<KIVDUXBSPPoint*>& points) {
  // A closed loop has as many corners as edges, so a differing count means a missing corner even
  // when no slot is null.
  if (static_cast<int>(points.size()) != polygon.GetNbEdges()) return false;
  for (const KIVDUXBSPPoint* point : points)
    if (!point) return false;
  return true;
}

// The boundary in polyhedron order, each polygon once, at its first occurrence, with its
// summed orientation. The table is keyed by address, so its own order changes from run to
// run; it serves only to look the sums up, and the output keeps the order of the input.
template <class Table>
BoundaryList ListBoundaryInPolyhedronOrder(const std::vector<KIVDUXBSPPolyhedron*>& polyhedra, const Table& table) {
  BoundaryList boundary;
  std::unordered_set<const KIVDUXBSPPolygon*> listed;
  listed.reserve(table.size());
  for (const KIVDUXBSPPolyhedron* polyhedron : polyhedra) {
    if (!polyhedron) continue;
    for (int k = 0; k < polyhedron->GetNbPolygons(); ++k) {
      KIVDUXBSPPolygon* polygon = polyhedron->GetPolygon(k);
      if (!polygon) continue;
      const auto sum = table.find(polygon);
      // A face held once with 1 and once with -1 sums to 0 and is dropped as interior; one held
      // twice with 1 sums to 2 and is still listed once.
      if (sum == table.end() || sum->second == 0) continue;
      if (listed.insert(polygon).second) boundary.emplace_back(polygon, sum->second);
    }
  }
  return boundary;
}
}  // namespace

// Copies the pointers, so the concurrent vector may change afterwards, but takes no reference: the
// polyhedra must outlive the exporter's use of them.
KIVDUXBSPExporter::KIVDUXBSPExporter(oneapi::tbb::concurrent_vector<KIVDUXBSPPolyhedron*>* polyhedra) {
  if (!polyhedra) return;
  m_Polyhedra = new std::vector<KIVDUXBSPPolyhedron*>(polyhedra->begin(), polyhedra->end());
  m_OwnsList = true;
}

// Wraps the polygons in one polyhedron made here, each with orientation 1, so the exporter owns
// both the list and its content. A null argument leaves the null slot, which the loops over
// polyhedra skip.
KIVDUXBSPExporter::KIVDUXBSPExporter(std::vector<KIVDUXBSPPolygon*>* polygons)
    : m_Polyhedra(new std::vector<KIVDUXBSPPolyhedron*>(1, nullptr)), m_OwnsList(true), m_OwnsPolyhedra(true) {
  if (!polygons) return;
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  for (KIVDUXBSPPolygon* polygon : *polygons)
    if (polygon) polyhedron->AddAPolygon(polygon, 1);
  (*m_Polyhedra)[0] = polyhedron;
}

// Works on the caller's own list and sets neither ownership flag: the list and its polyhedra must
// stay alive while the exporter is used, and a change to the list shows in the next export.
KIVDUXBSPExporter::KIVDUXBSPExporter(std::vector<KIVDUXBSPPolyhedron*>* polyhedra) : m_Polyhedra(polyhedra) {}

KIVDUXBSPExporter::KIVDUXBSPExporter(KIVDUXBSPPolygon* polygon)
    : m_Polyhedra(new std::vector<KIVDUXBSPPolyhedron*>(1, nullptr)), m_OwnsList(true), m_OwnsPolyhedra(true) {
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  if (polygon) polyhedron->AddAPolygon(polygon, 1);
  (*m_Polyhedra)[0] = polyhedron;
}

// Owns the one-slot list but not the polyhedron, which the caller keeps alive.
KIVDUXBSPExporter::KIVDUXBSPExporter(KIVDUXBSPPolyhedron* polyhedron)
    : m_Polyhedra(new std::vector<KIVDUXBSPPolyhedron*>(1, polyhedron)), m_OwnsList(true) {}

KIVDUXBSPExporter::~KIVDUXBSPExporter() {
  if (m_Polyhedra && m_OwnsPolyhedra) {
    for (KIVDUXBSPPolyhedron*& polyhedron : *m_Polyhedra) {
      KIVDUXBSPRefCounted::ReleaseObject(polyhedron);
      polyhedron = nullptr;
    }
  }
  if (m_OwnsList) delete m_Polyhedra;
  m_Polyhedra = nullptr;
}

// Needs a non-null m_Polyhedra. nbPolygons counts occurrences: two cubes that share one face
// polygon with opposite signs count 12, while the table holds 11 entries and the boundary keeps
// 10.
void KIVDUXBSPExporter::BuildBoundaryTable(BoundaryTable& table, size_t& nbPolygons) const {
  nbPolygons = 0;
  table.reserve(4 * m_Polyhedra->size());
  for (const KIVDUXBSPPolyhedron* polyhedron : *m_Polyhedra) {
    if (!polyhedron) continue;
    const int n = polyhedron->GetNbPolygons();
    nbPolygons += static_cast<size_t>(n);
    for (int k = 0; k < n; ++k) table[polyhedron->GetPolygon(k)] += polyhedron->GetPolygonOrientation(k);
  }
}

std::vector<KIVDUXBSPPolygon*> KIVDUXBSPExporter::GetBoundaryPolygons() {
  std::vector<KIVDUXBSPPolygon*> boundary;
  if (!m_Polyhedra) return boundary;
  BoundaryTable table;
  size_t nbPolygons = 0;
  BuildBoundaryTable(table, nbPolygons);
  boundary.reserve(std::max<size_t>(1024, table.size()));
  for (const auto& entry : ListBoundaryInPolyhedronOrder(*m_Polyhedra, table)) boundary.push_back(entry.first);
  return boundary;
}

// Writes a separate set of vertices for each polygon, with nothing shared between neighbours.
// polygonMode chooses between whole loops and triangles. Unlike the mesh paths, this one ignores
// the sign of the summed orientation.
KIVDUXErrorTypes KIVDUXBSPExporter::WriteIntoGraphicData(KIVDUXTypes::FaceGPData_t& data) {
  if (!m_Polyhedra) return KIVDUXNoError;
  // Only polygons that can be drawn are counted, so the lists hold no unwritten slot.
  std::vector<KIVDUXBSPPolygon*> drawn;
  size_t nbVertices = 0, nbTriangles = 0;
  for (KIVDUXBSPPolygon* polygon : GetBoundaryPolygons()) {
    if (!polygon || !polygon->GetSupportingPlane()) continue;
    drawn.push_back(polygon);
    const size_t n = static_cast<size_t>(polygon->GetNbPoints());
    nbVertices += n;
    // Room for the most triangles a loop can give: 5 points give 3. The test keeps the unsigned
    // difference from wrapping for fewer than 2 points.
    nbTriangles += n > 2 ? n - 2 : 0;
  }
  data.vertices.resize(3 * nbVertices);
  data.normals.resize(3 * nbVertices);
  if (data.polygonMode) {
    data.polygonSizes.resize(drawn.size());
    data.polygons.resize(nbVertices);
  } else {
    data.triangles.resize(3 * nbTriangles);
  }

  size_t vertex = 0, triangle = 0;
  std::vector<std::array<int, 3>> pieces;
  std::vector<KIVMathPoint> loop;
  for (size_t g = 0; g < drawn.size(); ++g) {
    const KIVDUXBSPPolygon* polygon = drawn[g];
    const KIVMathVector normal = polygon->GetSupportingPlane()->GetNormal();
    const std::vector<KIVDUXBSPPoint*> points = polygon->GetPoints();
    const size_t first = vertex;
    for (const KIVDUXBSPPoint* point : points) {
      if (!point) {
        KIVDUXLogPlain(kGraphicDataName, " : null BSP point !!!");
        return KIVDUXFailure;
      }
      double x, y, z;
      point->GetApproximatedXYZ(x, y, z);
      const double coordinates[3] = {x, y, z};
      // One flat normal serves all corners of the polygon, written at 100 times its length: (0, 0,
      // 1) goes out as (0, 0, 100).
      const double scaled[3] = {normal.x * 100.0, normal.y * 100.0, normal.z * 100.0};
      for (int c = 0; c < 3; ++c) {
        data.vertices[3 * vertex + static_cast<size_t>(c)] = static_cast<float>(coordinates[c]);
        data.normals[3 * vertex + static_cast<size_t>(c)] = static_cast<float>(scaled[c]);
      }
      ++vertex;
    }
    const size_t n = points.size();
    if (data.polygonMode) {
      data.polygonSizes[g] = static_cast<int32_t>(n);
      // Entries are offsets into the float array, not vertex numbers: with first at 4, corner 1 is
      // vertex 5 and is written as 15.
      for (size_t i = 0; i < n; ++i) data.polygons[first + i] = static_cast<int32_t>((first + i) * 3);
    } else {
      // The same triangles whatever the polygon's orientation (the display decides the
      // side), made on the floats written, so that none has zero area there: the fan of a
      // convex polygon, ear clipping where collinear points would flatten it.
      loop.resize(n);
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) loop[i][c] = data.vertices[3 * (first + i) + static_cast<size_t>(c)];
      KIVDUXMeshUtilities::TriangulateLoop(loop, pieces);
      for (const auto& piece : pieces) {
        // Pieces number the corners from 0 within their own loop: with first at 4, the piece 0, 2,
        // 3 becomes the offsets 12, 18, 21.
        for (size_t k = 0; k < 3; ++k)
          data.triangles[3 * triangle + k] = static_cast<int32_t>((first + static_cast<size_t>(piece[k])) * 3);
        ++triangle;
      }
    }
  }
  // A polygon flat in single precision gives fewer triangles than its points minus two.
  if (!data.polygonMode) data.triangles.resize(3 * triangle);
  data.nbVertices = static_cast<uint32_t>(vertex);
  if (data.polygonMode)
    data.nbPolygons = static_cast<uint32_t>(drawn.size());
  else
    data.nbTriangles = static_cast<uint32_t>(triangle);
  return KIVDUXNoError;
}

// Common part of the mesh exports. It needs a non-null m_Polyhedra, and it works on its own
// structures, so a failure here leaves the caller's mesh or arrays untouched.
KIVDUXErrorTypes KIVDUXBSPExporter::BuildWeldedMesh(KIVDUXMeshUtilities::WeldedMesh& welded, size_t& nbPolygons,
                                                    ExportTimes& times) const {
  StopWatch multiplicity;
  BoundaryTable table;
  BuildBoundaryTable(table, nbPolygons);
  const BoundaryList boundary = ListBoundaryInPolyhedronOrder(*m_Polyhedra, table);
  multiplicity.Stop();
  times.multiplicity = multiplicity.Seconds();

  // Each distinct point object is rounded once, numbered in order of first occurrence along
  // the boundary, so the mesh does not depend on where the objects were allocated. The
  // rounding is of the exact point: two objects of one point give one vertex.
  StopWatch buildPoints;
  std::vector<const KIVDUXBSPPoint*> pointObjects;
  std::unordered_map<const KIVDUXBSPPoint*, int> indexOfPoint;
  std::vector<std::vector<int>> loops;
  loops.reserve(boundary.size());
  for (const auto& entry : boundary) {
    const std::vector<KIVDUXBSPPoint*> points = entry.first->GetPoints();
    if (points.empty()) continue;
    // Checked before anything is added: a missing vertex would leave a hole or a triangle
    // pinned to some arbitrary place.
    if (!HasAllItsPoints(*entry.first, points)) {
      KIVDUXLogPlain(kWriteMeshName, " : null BSP point !!!");
      return KIVDUXFailure;
    }
    std::vector<int> loop;
    loop.reserve(points.size());
    for (const KIVDUXBSPPoint* point : points) {
      // emplace offers the next free number but keeps the old one when the point is known. Loops A
      // B C and C B D thus become 0 1 2 and 2 1 3, with four entries in pointObjects.
      const auto found = indexOfPoint.emplace(point, static_cast<int>(pointObjects.size()));
      if (found.second) pointObjects.push_back(point);
      loop.push_back(found.first->second);
    }
    // Only the sign counts: the loop 0 1 2 of a polygon with sum -1 becomes 2 1 0, so that its
    // triangles face the other way.
    if (entry.second < 0) std::reverse(loop.begin(), loop.end());
    loops.push_back(std::move(loop));
  }
  std::vector<KIVMathPoint> positions(pointObjects.size());
  // Each task writes one slot of its own and the point list no longer grows, so the loop needs no
  // lock.
  KIVDUXParallelFor(
      positions.size(), 64,
      [&](size_t k) { positions[k] = KIVDUXMeshUtilities::RoundExactPoint(*pointObjects[k]); },
      KIVDUXSerialSwitch::Ignore);
  // One NaN or infinite coordinate stops the whole export; leaving out just its polygons would
  // open the surface.
  for (const KIVMathPoint& p : positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      KIVDUXLogPlain(kWriteMeshName, " : invalid BSP point !!!");
      return KIVDUXFailure;
    }
  buildPoints.Stop();
  times.buildPoints = buildPoints.Seconds();

  StopWatch triangulation;
  if (KIVDUXMeshUtilities::WeldAndTriangulate(positions, loops, false, welded) < 0) {
    KIVDUXLogPlain(kWriteMeshName, " : a flat triangle cannot be repaired, nothing is exported !!!");
    return KIVDUXFailure;
  }
  triangulation.Stop();
  times.triangulation = triangulation.Seconds();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPExporter::WriteMesh(KIVIPolyMesh* mesh, std::map<int, KIVDUXBSPExtraAttribute>*) {
  // A null mesh is an error, while an exporter without a list succeeds and leaves the mesh as it
  // is.
  if (!mesh) return KIVDUXFailure;
  StopWatch total;
  if (!m_Polyhedra) return KIVDUXNoError;

  KIVDUXMeshUtilities::WeldedMesh welded;
  size_t nbPolygons = 0;
  ExportTimes times;
  const KIVDUXErrorTypes built = BuildWeldedMesh(welded, nbPolygons, times);
  if (built != KIVDUXNoError) return built;

  // Vertices go in with their first triangle (the point insertion has no time of its own);
  // a refused addition takes back what was added, so the caller's mesh is left as it was.
  StopWatch triangleInsertion;
  if (KIVDUXMeshUtilities::AppendWeldedMesh(welded, *mesh) < 0) {
    KIVDUXLogPlain(kWriteMeshName, " : the mesh refused an addition, nothing is exported !!!");
    return KIVDUXHostFailure;
  }
  triangleInsertion.Stop();
  total.Stop();

  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time TotalTimer = " << total.Seconds() << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time TimerTriangleInsertion = " << triangleInsertion.Seconds() << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time TimerPointInsertion = " << 0.0 << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time TimerBuildPoint = " << times.buildPoints + times.triangulation << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time Timer ComputeMultiplicity = " << times.multiplicity << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Nb Polygons counted : " << static_cast<unsigned long long>(nbPolygons) << KIVPYXEndl;
  return KIVDUXNoError;
}

// Without a polyhedron list this succeeds and both arrays come back empty.
KIVDUXErrorTypes KIVDUXBSPExporter::WriteMesh(std::vector<double>& coordinates, std::vector<double>& triangles) {
  StopWatch total;
  KIVDUXMeshUtilities::WeldedMesh welded;
  size_t nbPolygons = 0;
  if (m_Polyhedra) {
    ExportTimes times;
    const KIVDUXErrorTypes built = BuildWeldedMesh(welded, nbPolygons, times);
    if (built != KIVDUXNoError) return built;
  }
  // Filled aside and swapped in at the end, so the caller's arrays keep their content on failure
  // and are replaced, not extended, on success.
  std::vector<double> newCoordinates, newTriangles;
  newCoordinates.reserve(3 * welded.points.size());
  for (const KIVMathPoint& p : welded.points)
    for (int k = 0; k < 3; ++k) newCoordinates.push_back(p[k]);
  // Plain vertex numbers stored as doubles, not the offsets times 3 of the display arrays.
  newTriangles.reserve(3 * welded.triangles.size());
  for (const auto& t : welded.triangles)
    for (int v : t) newTriangles.push_back(static_cast<double>(v));
  coordinates.swap(newCoordinates);
  triangles.swap(newTriangles);
  total.Stop();
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  out << "[i] KIVDUXBSPExporter::WriteMesh Export time = " << total.Seconds() << KIVPYXEndl;
  out << "[i] KIVDUXBSPExporter::WriteMesh Nb Polygons counted : " << static_cast<unsigned long long>(nbPolygons) << KIVPYXEndl;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPExporter::WriteMesh(const std::string& path) {
  // The reference is adopted, so the temporary mesh is released on each return below.
  KIVDUXScopedRef<KIVIPolyMesh> mesh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  if (!mesh) return KIVDUXFailure;
  const KIVDUXErrorTypes code = WriteMesh(mesh.Get(), nullptr);
  if (code != KIVDUXNoError) return code;
  // Also reached when there was nothing to export: the mesh is then passed on without triangles.
  if (ObjFile::CreateObjFile(path.c_str(), mesh.Get()) < 0) return KIVDUXHostFailure;
  return KIVDUXNoError;
}
