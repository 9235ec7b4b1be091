/*
 * Appends the polyhedron to m_Text in OFF form: the counts, then the points, then one line per
 * polygon with its size, point indices and colour without alpha.
 */
#include "KIVDUXPointBasedPolyhedronExporterIntoOffFile.h"

#include "KIVDUXTextNumberFormat.h"

KIVDUXErrorTypes KIVDUXPointBasedPolyhedronExporterIntoOffFile::Run(
    const std::vector<KIVMathPoint>& points, const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) {
  std::string& text = *m_Text;
  text += "OFF\n";
  KIVDUXAppendUnsigned(text, points.size());
  text += ' ';
  KIVDUXAppendUnsigned(text, polygons.size());
  text += " 0\n";
  for (const KIVMathPoint& p : points) {
    KIVDUXAppendPointCoordinates(text, p);
    text += '\n';
  }
  for (const KIVDUXPointBasedPolyhedron::PolygonIndices_t& polygon : polygons) {
    KIVDUXAppendUnsigned(text, polygon.indices.size());
    text += ' ';
    for (uint64_t index : polygon.indices) {
      KIVDUXAppendUnsigned(text, index);
      text += ' ';
    }
    for (uint8_t channel : {polygon.color.r, polygon.color.g, polygon.color.b}) {
      KIVDUXAppendUnsigned(text, channel);
      text += ' ';
    }
    text += '\n';
  }
  return KIVDUXNoError;
}
