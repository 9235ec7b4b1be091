#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXBSPPolyhedron.h"
#include <map>
#include <vector>

// The edge rings of a set of polygons: for every side (the pair of points a polygon gives for
// it, lower address first), the polygons that have it, once per occurrence, in the order in
// which the polygons were added. Polygons are borrowed, not counted.
class KIVDUXBSPEdgePseudoTopo {
public:
  typedef std::map<KIVDUXBSPPolygonEdge, std::vector<const KIVDUXBSPPolygon*>> EdgeMap;

  // Each filler adds every edge of every polygon, skipping null polyhedra and null polygons.
  explicit KIVDUXBSPEdgePseudoTopo(const KIVDUXBSPPolyhedron* polyhedron);
  explicit KIVDUXBSPEdgePseudoTopo(const KIVDUXBSPPolygon* polygon);
  explicit KIVDUXBSPEdgePseudoTopo(const std::vector<const KIVDUXBSPPolyhedron*>& polyhedra);
  KIVDUXBSPEdgePseudoTopo(const KIVDUXBSPEdgePseudoTopo&) = default;
  KIVDUXBSPEdgePseudoTopo& operator=(const KIVDUXBSPEdgePseudoTopo&) = default;
  ~KIVDUXBSPEdgePseudoTopo() = default;

  // An edge not yet known is added with an empty ring, which is returned.
  const std::vector<const KIVDUXBSPPolygon*>& GetEdgeRing(const KIVDUXBSPPolygonEdge& edge);

  EdgeMap::const_iterator begin() const { return m_Rings.begin(); }
  EdgeMap::const_iterator end() const { return m_Rings.end(); }
  size_t GetNbEdges() const { return m_Rings.size(); }

private:
  void AddPolygon(const KIVDUXBSPPolygon* polygon);
  void AddPolyhedron(const KIVDUXBSPPolyhedron* polyhedron);

  EdgeMap m_Rings;
};
KIVDUX_EXPORTED_END
