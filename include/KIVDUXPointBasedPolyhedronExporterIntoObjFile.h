#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXPointBasedPolyhedron.h"
#include <string>

// Appends the points and polygons of a point-based polyhedron as OBJ text to the caller's
// string; where the text goes is the caller's business.
class KIVDUXPointBasedPolyhedronExporterIntoObjFile : public KIVDUXPointBasedPolyhedron::KIVDUXPointBasedPolyhedronExporter {
public:
  // The string is kept by address and must outlive the exporter.
  explicit KIVDUXPointBasedPolyhedronExporterIntoObjFile(std::string& text) : m_Text(&text) {}
  KIVDUXPointBasedPolyhedronExporterIntoObjFile(const KIVDUXPointBasedPolyhedronExporterIntoObjFile&) = default;
  KIVDUXPointBasedPolyhedronExporterIntoObjFile& operator=(const KIVDUXPointBasedPolyhedronExporterIntoObjFile&) = default;
  ~KIVDUXPointBasedPolyhedronExporterIntoObjFile() override = default;

  KIVDUXErrorTypes Run(const std::vector<KIVMathPoint>& points,
           const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) override;

private:
  std::string* m_Text;
};
KIVDUX_EXPORTED_END
