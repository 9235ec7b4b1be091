/*
 * Holds a counted reference on two planes for its lifetime and derives the line's direction as the
 * cross product of their normals.
 */
#include "KIVDUXBSPLine.h"

KIVDUXBSPLine::KIVDUXBSPLine(KIVDUXBSPPlane* a, KIVDUXBSPPlane* b) : m_Planes{a, b} {
  if (a) a->AddRef();
  if (b) b->AddRef();
}

KIVDUXBSPLine::~KIVDUXBSPLine() {
  KIVDUXBSPRefCounted::ReleaseObject(m_Planes[0]);
  KIVDUXBSPRefCounted::ReleaseObject(m_Planes[1]);
}

KIVMathVector KIVDUXBSPLine::GetDirection() const {
  if (!m_Planes[0] || !m_Planes[1]) return {};
  return m_Planes[0]->GetNormal().Cross(m_Planes[1]->GetNormal());
}
