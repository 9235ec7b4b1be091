#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXPointBasedPolyhedron.h"
#include <string>

// Appends the points and polygons of a point-based polyhedron as OFF text to the caller's
// string; where the text goes is the caller's business.
class KIVDUXPointBasedPolyhedronExporterIntoOffFile : public KIVDUXPointBasedPolyhedron::KIVDUXPointBasedPolyhedronExporter {
public:
  // The string is kept by address and must outlive the exporter.
  explicit KIVDUXPointBasedPolyhedronExporterIntoOffFile(std::string& text) : m_Text(&text) {}
  KIVDUXPointBasedPolyhedronExporterIntoOffFile(const KIVDUXPointBasedPolyhedronExporterIntoOffFile&) = default;
  KIVDUXPointBasedPolyhedronExporterIntoOffFile& operator=(const KIVDUXPointBasedPolyhedronExporterIntoOffFile&) = default;
  ~KIVDUXPointBasedPolyhedronExporterIntoOffFile() override = default;

  KIVDUXErrorTypes Run(const std::vector<KIVMathPoint>& points,
           const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) override;

private:
  std::string* m_Text;
};
KIVDUX_EXPORTED_END
