#include "KIVDUXBSPSweepMemory.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"

#include <cstring>
#include <functional>

KIVDUXBSPSweepMemory::KIVDUXBSPSweepMemory(KIVDUXBSPObjectFactory* factory) : m_Factory(factory) {}

KIVDUXBSPSweepMemory::~KIVDUXBSPSweepMemory() {
  KillData();
  m_Factory = nullptr;
}

size_t KIVDUXBSPSweepMemory::EquationHash::operator()(const Equation& e) const {
  size_t h = 0;
  for (double c : e) {
    // -0 and +0 are one coefficient.
    const double v = c == 0.0 ? 0.0 : c;
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= std::hash<uint64_t>()(bits) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

void KIVDUXBSPSweepMemory::KillData() {
  for (auto& entry : m_PlaneCache) KIVDUXBSPPlane::ReleaseObject(entry.second);
  m_PlaneCache.clear();
  m_Order.clear();
}

KIVDUXBSPPlane* KIVDUXBSPSweepMemory::CreatePlane(const Equation& e) const {
  if (!m_Factory) return KIVDUXBSPPlaneNS::CreateCartesianPlane(e.data());
  bool flipped = false;
  // Mode 2 never hands back an opposite plane, so the caller may take the plane as
  // facing the normal it asked for.
  return m_Factory->CreatePlane(e[0], e[1], e[2], e[3], flipped, KIVDUXBSPObjectFactory::ModeNoFlip);
}

KIVDUXBSPPlane* KIVDUXBSPSweepMemory::GetOrCreateBottomPlane(const KIVMathVector& normal, const KIVMathPoint& point) {
  Equation equation;
  KIVDUXBSPPlaneNS::CreatePlaneEquation(point, normal, equation.data());
  const auto found = m_PlaneCache.find(equation);
  if (found != m_PlaneCache.end()) {
    found->second->AddRef();
    return found->second;
  }
  KIVDUXBSPPlane* plane = CreatePlane(equation);
  // A failed creation is not cached: a later look-up would find a null plane.
  if (!plane) return nullptr;
  // The oldest plane leaves the cache; the sweeps that hold it keep it alive.
  if (m_PlaneCache.size() >= kCapacity && !m_Order.empty()) {
    const auto oldest = m_PlaneCache.find(m_Order.front());
    if (oldest != m_PlaneCache.end()) {
      KIVDUXBSPPlane::ReleaseObject(oldest->second);
      m_PlaneCache.erase(oldest);
    }
    m_Order.pop_front();
  }
  m_PlaneCache.emplace(equation, plane);
  m_Order.push_back(equation);
  plane->AddRef();
  return plane;
}
