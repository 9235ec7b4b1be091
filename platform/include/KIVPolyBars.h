#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>
#include <utility>
#include <vector>

// Bars of a mesh: edges to keep (border and sharp edges), as vertex index pairs stored
// smaller index first, without repetition.
class KIVPolyBars {
public:
  void Add(int a, int b);
  bool Contains(int a, int b) const;
  int GetNbBars() const { return static_cast<int>(m_Bars.size()); }
  const std::pair<int, int>& GetBar(int i) const { return m_Bars[static_cast<size_t>(i)]; }
  const std::vector<std::pair<int, int>>& GetBars() const { return m_Bars; }
  void Clear() { m_Bars.clear(); }

private:
  std::vector<std::pair<int, int>> m_Bars;  // sorted
};
KIVDUX_EXPORTED_END
