#include "KIVDUXBSPPlaneSelector.h"

KIVDUXBSPPlaneSelector::KIVDUXBSPPlaneSelector(KIVDUXBSPPolyhedron* source) : m_SourcePolyhedron(source) {
  if (m_SourcePolyhedron) m_SourcePolyhedron->AddRef();
}

KIVDUXBSPPlaneSelector::KIVDUXBSPPlaneSelector(const KIVDUXBSPPlaneSelector& other)
    : m_SourcePolyhedron(other.m_SourcePolyhedron) {
  if (m_SourcePolyhedron) m_SourcePolyhedron->AddRef();
}

KIVDUXBSPPlaneSelector& KIVDUXBSPPlaneSelector::operator=(const KIVDUXBSPPlaneSelector& other) {
  // The new polyhedron is referenced before the old one is released: assigning a
  // selector to itself, or to one sharing its polyhedron, never frees it.
  KIVDUXReplaceReference(m_SourcePolyhedron, other.m_SourcePolyhedron);
  return *this;
}

KIVDUXBSPPlaneSelector::~KIVDUXBSPPlaneSelector() {
  KIVDUXBSPPolyhedron* source = m_SourcePolyhedron;
  m_SourcePolyhedron = nullptr;
  if (source) source->Release();
}

std::vector<KIVDUXBSPPolygon*>::const_iterator KIVDUXBSPPlaneSelector::SelectNextPolygonByPlane(
    const std::vector<KIVDUXBSPPolygon*>* polygons) const {
  if (!polygons) return std::vector<KIVDUXBSPPolygon*>::const_iterator();
  return polygons->begin();
}

int KIVDUXBSPPlaneSelector::SelectNextPolygonIndexByPlane(const PolygonAndOrientationList&) const { return 0; }
