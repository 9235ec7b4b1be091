#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXTypes.h"
#include "KIVMathOBB.h"
#include "KIVMathVector.h"
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

class KIVIPolyMesh;
class KIVDUXBSPPolygonAttribute;

// An indexed polygon soup with approximate coordinates, for inspection and debugging
// output: plane-based polygons and polyhedra, oriented boxes and host meshes gathered as
// points and polygons of point indices, then written by an exporter. It only grows, and
// every insertion appends its own points.
class KIVDUXPointBasedPolyhedron {
public:
  struct PolygonIndices_t {
    std::vector<uint64_t> indices;  // into the points, one per vertex
    KIVDUXTypes::Color color;
    int32_t id = -1;
  };

  class KIVDUXPointBasedPolyhedronExporter {
  public:
    virtual ~KIVDUXPointBasedPolyhedronExporter() = default;
    // 0 when everything was written, else the code of what failed.
    virtual KIVDUXErrorTypes Run(const std::vector<KIVMathPoint>& points,
                                 const std::vector<PolygonIndices_t>& polygons) = 0;
  };

  // Colours come from a generator of the object's own, with a fixed seed: the host's random
  // generator is neither reseeded nor drawn from, and the same insertions give the same
  // colours.
  KIVDUXPointBasedPolyhedron();
  virtual ~KIVDUXPointBasedPolyhedron();

  // A null polygon is a broken precondition (KIVFatalError). All polygons of one
  // supporting plane get one colour; reverse inverts the vertex order. A polygon that lacks
  // a vertex (not built yet, or null) is left out whole: a loop without it would be another
  // polygon. The map is not used.
  void InsertBSPPolygon(KIVDUXBSPPolygon* polygon, bool reverse, std::map<int, KIVDUXBSPPolygonAttribute*>* attributes);
  // A null polyhedron is a broken precondition. Polygons of orientation -1 are reversed.
  void InsertBSPPolyhedron(KIVDUXBSPPolyhedron* polyhedron, std::map<int, KIVDUXBSPPolygonAttribute*>* attributes);
  // 8 points and 6 quadrilaterals facing out of the box, colour (0, 0, 0, 0), identifier -1.
  void InsertCube(const KIVMathOBB& box);
  // One triangle per mesh triangle; mesh vertices are shared within one call.
  void InsertPolyMesh(const KIVIPolyMesh* mesh);
  // Hands both lists to the exporter and gives its code (0 and nothing for null).
  KIVDUXErrorTypes FillOutput(KIVDUXPointBasedPolyhedronExporter* exporter);

  const std::vector<KIVMathPoint>& GetPoints() const { return m_Points; }
  const std::vector<PolygonIndices_t>& GetPolygons() const { return m_Polygons; }

private:
  KIVDUXTypes::Color GenerateNewColor();

  std::vector<KIVMathPoint> m_Points;
  std::vector<PolygonIndices_t> m_Polygons;
  std::unordered_map<const KIVDUXBSPPlane*, KIVDUXTypes::Color> m_PlaneColors;
  std::minstd_rand m_ColourGenerator;
};
KIVDUX_EXPORTED_END
