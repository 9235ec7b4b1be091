/*
 * Gives equal points one shared index, using a grid to keep the number of exact comparisons low.
 * The constructor scans the candidates only to fix the cell size; it records none of them, so each
 * must still go through FindOrAdd. FindOrAdd looks in the point's cell and its neighbours and lets
 * the exact predicate decide. Points with no usable approximation go to a separate list that every
 * later search also checks.
 */
#include "KIVDUXBSPDistinctPointFinder.h"

#include "KIVDUXBSPPredicates.h"
#include <algorithm>
#include <cmath>

namespace {
// Beyond this many cells per unit of the largest coordinate the cell indices would lose
// their meaning; a coarser grid only costs more exact comparisons.
constexpr double kFinestRelativeCell = 0x1p-40;

bool HasFiniteApproximation(const KIVDUXBSPPoint* point) {
  const KIVMathPoint p = point->GetApproximatedPoint();
  const double* bound = point->GetApproximationErrorBound();
  for (int c = 0; c < 3; ++c)
    if (!std::isfinite(p[c]) || !std::isfinite(bound[c])) return false;
  return point->IsValid();
}
}  // namespace

size_t KIVDUXBSPDistinctPointFinder::CellKeyHash::operator()(const CellKey& c) const {
  uint64_t h = static_cast<uint64_t>(c.i) * 0x9E3779B97F4A7C15ULL;
  h ^= static_cast<uint64_t>(c.j) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(c.k) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return static_cast<size_t>(h);
}

KIVDUXBSPDistinctPointFinder::KIVDUXBSPDistinctPointFinder(const std::vector<const KIVDUXBSPPoint*>& candidates) {
  double largestCoordinate = 0.0, largestError = 0.0;
  for (const KIVDUXBSPPoint* point : candidates) {
    if (!point || !HasFiniteApproximation(point)) continue;
    const KIVMathPoint p = point->GetApproximatedPoint();
    const double* bound = point->GetApproximationErrorBound();
    for (int c = 0; c < 3; ++c) {
      largestCoordinate = std::max(largestCoordinate, std::fabs(p[c]));
      largestError = std::max(largestError, bound[c]);
    }
  }
  // Approximations of two equal points differ by at most the sum of their bounds, which is half a
  // cell or less, so their cell indices differ by at most one. With a largest coordinate of 1024
  // and a largest error of 1e-13 the second term wins: 1024 * 2^-40 is about 9.3e-10.
  m_CellSize = std::max(4.0 * largestError, largestCoordinate * kFinestRelativeCell);
  // Happens, for instance, with no usable candidate or with all of them exactly at the origin; a
  // zero size would make CellOf divide by zero.
  if (!(m_CellSize > 0.0) || !std::isfinite(m_CellSize)) m_CellSize = 1.0;
}

bool KIVDUXBSPDistinctPointFinder::IsHashable(const KIVDUXBSPPoint* point) const {
  if (!HasFiniteApproximation(point)) return false;
  const double* bound = point->GetApproximationErrorBound();
  // A point offered without being among the candidates may be less precise than the grid allows.
  for (int c = 0; c < 3; ++c)
    if (4.0 * bound[c] > m_CellSize) return false;
  const KIVMathPoint p = point->GetApproximatedPoint();
  // Keeps the quotients well inside int64_t, so neither the casts in CellOf nor the neighbour
  // offsets can overflow.
  for (int c = 0; c < 3; ++c)
    if (std::fabs(p[c] / m_CellSize) > 0x1p60) return false;
  return true;
}

KIVDUXBSPDistinctPointFinder::CellKey KIVDUXBSPDistinctPointFinder::CellOf(const KIVDUXBSPPoint* point) const {
  const KIVMathPoint p = point->GetApproximatedPoint();
  return {static_cast<int64_t>(std::floor(p.x / m_CellSize)), static_cast<int64_t>(std::floor(p.y / m_CellSize)),
          static_cast<int64_t>(std::floor(p.z / m_CellSize))};
}

int KIVDUXBSPDistinctPointFinder::FindOrAdd(const KIVDUXBSPPoint* point, bool& isNew) {
  isNew = false;
  if (!point) return -1;
  int found = -1;
  auto consider = [&](int index) {
    const KIVDUXBSPPoint* other = m_Distinct[static_cast<size_t>(index)];
    // The lowest matching index wins, so the answer does not depend on the order in which cells
    // are visited. Testing the index first spares exact comparisons.
    if ((found < 0 || index < found) &&
        (other == point || KIVDUXBSPPredicates::ArePointsEqual(other, point) == KIVDUXTrue))
      found = index;
  };
  // These points sit in no cell, so the grid search below would miss them.
  for (int index : m_Unhashable) consider(index);
  const bool hashable = IsHashable(point);
  if (hashable) {
    const CellKey cell = CellOf(point);
    for (int64_t di = -1; di <= 1; ++di)
      for (int64_t dj = -1; dj <= 1; ++dj)
        for (int64_t dk = -1; dk <= 1; ++dk) {
          auto it = m_Cells.find({cell.i + di, cell.j + dj, cell.k + dk});
          if (it == m_Cells.end()) continue;
          for (int index : it->second) consider(index);
        }
  } else {
    // Without a trustworthy approximation the point may equal any recorded point.
    for (int index = 0; index < static_cast<int>(m_Distinct.size()); ++index) consider(index);
  }
  if (found >= 0) return found;
  const int index = static_cast<int>(m_Distinct.size());
  // Only the pointer is kept and later points are compared through it, so the point must stay
  // alive while the finder is in use.
  m_Distinct.push_back(point);
  if (hashable)
    m_Cells[CellOf(point)].push_back(index);
  else
    m_Unhashable.push_back(index);
  isNew = true;
  return index;
}
