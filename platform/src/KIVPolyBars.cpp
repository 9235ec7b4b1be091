/*
 * Keeps undirected edges as (smaller, larger) pairs in a sorted vector without duplicates, so
 * Add(7, 3) after Add(3, 7) changes nothing and Contains can use a binary search.
 */
#include "KIVPolyBars.h"
#include <algorithm>

void KIVPolyBars::Add(int a, int b) {
  const std::pair<int, int> bar = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  auto it = std::lower_bound(m_Bars.begin(), m_Bars.end(), bar);
  if (it == m_Bars.end() || *it != bar) m_Bars.insert(it, bar);
}

bool KIVPolyBars::Contains(int a, int b) const {
  const std::pair<int, int> bar = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  return std::binary_search(m_Bars.begin(), m_Bars.end(), bar);
}
