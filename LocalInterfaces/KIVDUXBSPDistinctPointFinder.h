#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPPoint.h"
#include <cstdint>
#include <unordered_map>
#include <vector>
KIVDUX_INTERNAL_BEGIN

// Finds the distinct points of space among point objects without comparing all pairs: the
// approximations are hashed into a grid whose cells are wider than four times any
// approximation error, so two equal points always fall in the same or neighbouring cells;
// the exact equality predicate then decides. Points without a finite approximation are kept
// apart and compared with every point.
class KIVDUXBSPDistinctPointFinder {
public:
  // The grid is sized once from every point that will be offered.
  explicit KIVDUXBSPDistinctPointFinder(const std::vector<const KIVDUXBSPPoint*>& candidates);

  // The index of the earlier distinct point equal to point, or, when there is none, the new
  // index under which point is recorded as a distinct point. -1 for a null point.
  int FindOrAdd(const KIVDUXBSPPoint* point, bool& isNew);
  const std::vector<const KIVDUXBSPPoint*>& GetDistinctPoints() const { return m_Distinct; }

private:
  struct CellKey {
    int64_t i, j, k;
    bool operator==(const CellKey& o) const { return i == o.i && j == o.j && k == o.k; }
  };
  struct CellKeyHash {
    size_t operator()(const CellKey& c) const;
  };
  bool IsHashable(const KIVDUXBSPPoint* point) const;
  CellKey CellOf(const KIVDUXBSPPoint* point) const;

  double m_CellSize = 1.0;
  std::vector<const KIVDUXBSPPoint*> m_Distinct;
  std::unordered_map<CellKey, std::vector<int>, CellKeyHash> m_Cells;
  std::vector<int> m_Unhashable;
};
KIVDUX_INTERNAL_END
