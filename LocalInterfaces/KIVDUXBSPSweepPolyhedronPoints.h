#pragma once
#include "KIVDUXVisibility.h"
#include <array>
#include <map>
#include <string>
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPPoint;
class KIVDUXBSPPolyhedron;

// The vertices of a polyhedron built from planes, each the meet of a polygon's support and
// two consecutive edge planes. Vertices are cached by their three planes sorted by
// address, so that the polygons meeting at a vertex, and sweeps sharing planes, share one
// point object.
class KIVDUXBSPSweepPolyhedronPoints {
public:
  typedef std::array<KIVDUXBSPPlane*, 3> PlaneTriple;
  // One reference to each point.
  typedef std::map<PlaneTriple, KIVDUXBSPPoint*> PointCache;

  KIVDUXBSPSweepPolyhedronPoints(KIVDUXBSPObjectFactory* factory, PointCache& cache, std::string qualifiedName)
      : m_Factory(factory), m_Cache(cache), m_QualifiedName(std::move(qualifiedName)) {}
  // Fills every missing point of every polygon; reports, without stopping, a null
  // polyhedron and a point whose planes have no single common point.
  void Run(KIVDUXBSPPolyhedron* polyhedron);
  static void Clear(PointCache& cache);

private:
  KIVDUXBSPObjectFactory* m_Factory;
  PointCache& m_Cache;
  std::string m_QualifiedName;
};
KIVDUX_INTERNAL_END
