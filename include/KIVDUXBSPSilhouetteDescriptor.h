#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>
#include <set>

// The identifiers of the tool edges that bounded a sweep as silhouette edges.
class KIVDUXBSPSilhouetteDescriptor {
public:
  void Insert(uint32_t edgeIdentifier) { m_Edges.insert(edgeIdentifier); }
  const std::set<uint32_t>& GetEdges() const { return m_Edges; }

private:
  std::set<uint32_t> m_Edges;
};
KIVDUX_EXPORTED_END
