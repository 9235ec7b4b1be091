/*
 * Appends the polyhedron to m_Text in OBJ form, all points first and then one face line per
 * polygon, keeping text already there.
 */
#include "KIVDUXPointBasedPolyhedronExporterIntoObjFile.h"

#include "KIVDUXTextNumberFormat.h"

KIVDUXErrorTypes KIVDUXPointBasedPolyhedronExporterIntoObjFile::Run(
    const std::vector<KIVMathPoint>& points, const std::vector<KIVDUXPointBasedPolyhedron::PolygonIndices_t>& polygons) {
  std::string& text = *m_Text;
  text += "g default\n";
  for (const KIVMathPoint& p : points) {
    text += "v ";
    KIVDUXAppendPointCoordinates(text, p);
    text += '\n';
  }
  text += "g face_0\n";
  for (const KIVDUXPointBasedPolyhedron::PolygonIndices_t& polygon : polygons) {
    text += "f ";
    for (uint64_t index : polygon.indices) {
      // OBJ numbers vertices from 1, so point 0 is written as 1.
      KIVDUXAppendUnsigned(text, index + 1);
      text += ' ';
    }
    text += '\n';
  }
  return KIVDUXNoError;
}
