#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPExtraAttribute.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTypes.h"
#include <map>
#include <oneapi/tbb/concurrent_vector.h>
#include <string>
#include <unordered_map>
#include <vector>

class KIVIPolyMesh;

// Writes the boundary of a set of plane-based polyhedra for display or storage. A polygon
// belongs to the boundary when its orientations, summed over every polyhedron of the set
// that holds it, do not cancel: a face shared by two neighbours with opposite orientations
// is dropped. Each operation builds its own tables.
class KIVDUXBSPExporter {
public:
  // A copy of the list (none for null); the polyhedra stay the caller's.
  explicit KIVDUXBSPExporter(oneapi::tbb::concurrent_vector<KIVDUXBSPPolyhedron*>* polyhedra);
  // One new polyhedron holding every polygon with orientation +1 (a null slot for null).
  explicit KIVDUXBSPExporter(std::vector<KIVDUXBSPPolygon*>* polygons);
  // The caller's list itself.
  explicit KIVDUXBSPExporter(std::vector<KIVDUXBSPPolyhedron*>* polyhedra);
  // One new polyhedron holding the polygon with orientation +1.
  explicit KIVDUXBSPExporter(KIVDUXBSPPolygon* polygon);
  // A list of that one polyhedron (borrowed).
  explicit KIVDUXBSPExporter(KIVDUXBSPPolyhedron* polyhedron);
  ~KIVDUXBSPExporter();
  KIVDUXBSPExporter(const KIVDUXBSPExporter&) = delete;
  KIVDUXBSPExporter& operator=(const KIVDUXBSPExporter&) = delete;

  std::vector<KIVDUXBSPPolygon*> GetBoundaryPolygons();
  // Fills the record; the caller sets its polygon mode first. Polygons without supporting
  // plane are left out. A polygon with a null vertex stops the operation (trace line, the
  // counts left as they were) and gives 1.
  KIVDUXErrorTypes WriteIntoGraphicData(KIVDUXTypes::FaceGPData_t& data);
  // Adds the boundary polygons as a triangle mesh whose vertices are unique by their
  // coordinates (the exact points rounded), triangulated without zero-area triangles
  // (KIVDUXMeshUtilities::WeldAndTriangulate). 1 for a null mesh or a polygon with a
  // missing or invalid vertex, 47 when the mesh refuses an addition: the mesh is then left
  // as it was. The attribute map is not used.
  KIVDUXErrorTypes WriteMesh(KIVIPolyMesh* mesh, std::map<int, KIVDUXBSPExtraAttribute>* attributes);
  // The same mesh as two lists, which it replaces: the vertex coordinates (x, y, z per
  // vertex) and the triangles (three vertex numbers from 0 per triangle). On failure both
  // lists are left as they were.
  KIVDUXErrorTypes WriteMesh(std::vector<double>& coordinates, std::vector<double>& triangles);
  // The same into a new host mesh, written as an OBJ file at path.
  KIVDUXErrorTypes WriteMesh(const std::string& path);

private:
  // Polygon -> summed orientation over the set (a wide integer: no wrap-around however many
  // polyhedra hold a polygon).
  typedef std::unordered_map<KIVDUXBSPPolygon*, int32_t> BoundaryTable;
  void BuildBoundaryTable(BoundaryTable& table, size_t& nbPolygons) const;
  struct ExportTimes {
    double multiplicity = 0.0, buildPoints = 0.0, triangulation = 0.0;
  };
  KIVDUXErrorTypes BuildWeldedMesh(KIVDUXMeshUtilities::WeldedMesh& welded, size_t& nbPolygons,
                                   ExportTimes& times) const;

  std::vector<KIVDUXBSPPolyhedron*>* m_Polyhedra = nullptr;
  bool m_OwnsList = false;
  bool m_OwnsPolyhedra = false;
};
KIVDUX_EXPORTED_END
