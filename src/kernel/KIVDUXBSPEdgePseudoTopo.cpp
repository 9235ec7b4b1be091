/*
 * Groups polygons by edge, so that those sharing an edge can be read as one ring. The constructors
 * all end in AddPolygon, which appends in input order and does not filter out a polygon added
 * twice; null input is skipped.
 */
#include "KIVDUXBSPEdgePseudoTopo.h"

KIVDUXBSPEdgePseudoTopo::KIVDUXBSPEdgePseudoTopo(const KIVDUXBSPPolyhedron* polyhedron) { AddPolyhedron(polyhedron); }

KIVDUXBSPEdgePseudoTopo::KIVDUXBSPEdgePseudoTopo(const KIVDUXBSPPolygon* polygon) { AddPolygon(polygon); }

KIVDUXBSPEdgePseudoTopo::KIVDUXBSPEdgePseudoTopo(const std::vector<const KIVDUXBSPPolyhedron*>& polyhedra) {
  for (const KIVDUXBSPPolyhedron* polyhedron : polyhedra) AddPolyhedron(polyhedron);
}

const std::vector<const KIVDUXBSPPolygon*>& KIVDUXBSPEdgePseudoTopo::GetEdgeRing(const KIVDUXBSPPolygonEdge& edge) {
  // An edge not met before gets an empty ring inserted here, so a lookup can grow the map.
  return m_Rings[edge];
}

void KIVDUXBSPEdgePseudoTopo::AddPolygon(const KIVDUXBSPPolygon* polygon) {
  if (!polygon) return;
  for (const KIVDUXBSPPolygonEdge& edge : polygon->GetAllPolygonEdges()) m_Rings[edge].push_back(polygon);
}

void KIVDUXBSPEdgePseudoTopo::AddPolyhedron(const KIVDUXBSPPolyhedron* polyhedron) {
  if (!polyhedron) return;
  for (const KIVDUXBSPPolygon* polygon : polyhedron->GetPolygons()) AddPolygon(polygon);
}
