#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXPointBasedPolyhedron.h"

class KIVIPolyMesh;

// Writes the polygons of a point-based polyhedron into a host mesh as fan triangles, each
// point a vertex with its first triangle. A null mesh is a broken precondition
// (KIVFatalError); a point index out of range gives 15 with nothing added, a refused
// addition 47 with the triangles added before taken back.
class KIVDUXPointBasedPolyhedronExporterIntoMesh : public KIVDUXPointBasedPolyhedron::KIVDUXPointBasedPolyhedronExporter {
public:
  // The mesh stays the caller's.
  explicit KIVDUXPointBasedPolyhedronExporterIntoMesh(KIVIPolyMesh* mesh) : m_Mesh(mesh) {}
  KIVDUXPointBasedPolyhedronExporterIntoMesh(const KIVDUXPointBasedPolyhedronExporterIntoMesh&) = default;
  KIVDUXPointBasedPolyhedronExporterIntoMesh& operator=(const KIVDUXPointBasedPolyhedronExporterIntoMesh&) = default;
  ~KIVDUXPointBasedPolyhedronExporterIntoMesh() override { m_Mesh = nullptr; }

  KIVDUXErrorTypes Run(const std::vector<KIVMathPoint>& points,
           const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) override;

private:
  KIVIPolyMesh* m_Mesh;
};
KIVDUX_EXPORTED_END
