#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <functional>

class KIVDUXBSPPoint;

// A pair of vertices. The constructor keeps the given order; callers wanting an
// undirected key put the lower address first.
class KIVDUXBSPPolygonEdge {
public:
  KIVDUXBSPPolygonEdge() = default;
  KIVDUXBSPPolygonEdge(KIVDUXBSPPoint* a, KIVDUXBSPPoint* b) : m_Points{a, b} {}

  KIVDUXBSPPoint* operator[](int i) const { return m_Points[i]; }
  KIVDUXBSPPoint*& operator[](int i) { return m_Points[i]; }
  bool IsEmpty() const { return !m_Points[0] && !m_Points[1]; }
  // Both ends are the same vertex object.
  bool IsPonctual() const { return m_Points[0] == m_Points[1]; }
  void SwapPoints() { KIVDUXBSPPoint* t = m_Points[0]; m_Points[0] = m_Points[1]; m_Points[1] = t; }
  // The same edge with its lower address first.
  KIVDUXBSPPolygonEdge Undirected() const {
    return std::less<KIVDUXBSPPoint*>()(m_Points[1], m_Points[0]) ? KIVDUXBSPPolygonEdge(m_Points[1], m_Points[0])
                                                                   : *this;
  }

  bool operator<(const KIVDUXBSPPolygonEdge& o) const {
    std::less<KIVDUXBSPPoint*> less;
    if (less(m_Points[0], o.m_Points[0])) return true;
    if (less(o.m_Points[0], m_Points[0])) return false;
    return less(m_Points[1], o.m_Points[1]);
  }
  bool operator==(const KIVDUXBSPPolygonEdge& o) const {
    return m_Points[0] == o.m_Points[0] && m_Points[1] == o.m_Points[1];
  }
  bool operator!=(const KIVDUXBSPPolygonEdge& o) const { return !(*this == o); }

private:
  KIVDUXBSPPoint* m_Points[2] = {nullptr, nullptr};
};

struct KIVDUXBSPPolygonEdgeHash {
  size_t operator()(const KIVDUXBSPPolygonEdge& e) const {
    const size_t a = std::hash<const void*>()(e[0]), b = std::hash<const void*>()(e[1]);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
KIVDUX_EXPORTED_END
