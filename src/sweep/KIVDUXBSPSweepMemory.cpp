#include "KIVDUXBSPSweepMemory.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPredicates.h"

KIVDUXBSPSweepMemory::KIVDUXBSPSweepMemory(KIVDUXBSPObjectFactory* factory) : m_Factory(factory) {}

KIVDUXBSPSweepMemory::~KIVDUXBSPSweepMemory() {
  KillData();
  m_Factory = nullptr;
}

void KIVDUXBSPSweepMemory::KillData() {
  for (auto& normalEntry : m_PlaneCache)
    for (auto& pointEntry : normalEntry.second) KIVDUXBSPPlane::ReleaseObject(pointEntry.second);
  m_PlaneCache.clear();
}

KIVDUXBSPPlane* KIVDUXBSPSweepMemory::CreatePlane(const KIVMathVector& normal, const KIVMathPoint& point) const {
  double equation[4];
  KIVDUXBSPPlaneNS::CreatePlaneEquation(point, normal, equation);
  if (!m_Factory) return KIVDUXBSPPlaneNS::CreateCartesianPlane(equation);
  bool flipped = false;
  // Mode 2 never hands back an opposite plane, so the caller may take the plane as
  // facing the normal it asked for.
  return m_Factory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped,
                                KIVDUXBSPObjectFactory::ModeNoFlip);
}

KIVDUXBSPPlane* KIVDUXBSPSweepMemory::GetOrCreateBottomPlane(const KIVMathVector& normal, const KIVMathPoint& point) {
  // Normals are matched by their cross product and by facing: an opposite cached normal
  // would hand the caller a plane whose outside is its inside.
  auto normalEntry = m_PlaneCache.begin();
  for (; normalEntry != m_PlaneCache.end(); ++normalEntry) {
    const KIVMathVector& cached = normalEntry->first;
    if (cached.Cross(normal).SquareNorm() < m_NormalTolerance &&
        KIVDUXBSPPredicates::SignOf3DimDotProduct(cached, normal) > 0)
      break;
  }
  if (normalEntry != m_PlaneCache.end()) {
    for (auto& pointEntry : normalEntry->second) {
      KIVDUXBSPPlane* plane = pointEntry.second;
      if (plane->GetSquareDistanceTo(point) < m_DistanceTolerance) {
        plane->AddRef();
        return plane;
      }
    }
  }
  KIVDUXBSPPlane* plane = CreatePlane(normal, point);
  // A failed creation is not cached: a later look-up would find a null plane.
  if (!plane) return nullptr;
  auto& points = normalEntry != m_PlaneCache.end() ? normalEntry->second : m_PlaneCache[normal];
  // A point already keyed here has a plane that did not match it (a degenerate normal):
  // the new plane then stays uncached and its creation reference goes to the caller.
  if (!points.emplace(point, plane).second) return plane;
  plane->AddRef();
  return plane;
}
