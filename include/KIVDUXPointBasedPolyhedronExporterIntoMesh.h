#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXPointBasedPolyhedron.h"

class KIVIPolyMesh;

// Writes the polygons of a point-based polyhedron into a host mesh as fan triangles.
// A null mesh, a point index out of range and a refused addition are broken preconditions.
class KIVDUXPointBasedPolyhedronExporterIntoMesh : public KIVDUXPointBasedPolyhedron::KIVDUXPointBasedPolyhedronExporter {
public:
  // The mesh stays the caller's.
  explicit KIVDUXPointBasedPolyhedronExporterIntoMesh(KIVIPolyMesh* mesh) : m_Mesh(mesh) {}
  KIVDUXPointBasedPolyhedronExporterIntoMesh(const KIVDUXPointBasedPolyhedronExporterIntoMesh&) = default;
  KIVDUXPointBasedPolyhedronExporterIntoMesh& operator=(const KIVDUXPointBasedPolyhedronExporterIntoMesh&) = default;
  ~KIVDUXPointBasedPolyhedronExporterIntoMesh() override { m_Mesh = nullptr; }

  void Run(const std::vector<KIVMathPoint>& points,
           const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) override;

private:
  KIVIPolyMesh* m_Mesh;
};
KIVDUX_EXPORTED_END
