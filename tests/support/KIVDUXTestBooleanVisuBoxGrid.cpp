/*
 * Cuts space into cells along the sorted coordinates of a set of boxes, keeps one matter flag per
 * cell, and measures where matter meets void. The constructor fixes the grid with every cell void;
 * Apply and the operations behind it only change flags, and Faces turns the flags into exact areas
 * per oriented plane, which Area sums. The grid never grows, so a box used later is represented
 * exactly only if its bounds were among the constructor's coordinates.
 */
#include "KIVDUXTestBooleanVisuBoxGrid.h"

#include <algorithm>

KIVDUXTestBooleanVisuBoxGrid::KIVDUXTestBooleanVisuBoxGrid(const std::vector<KIVMathBox>& boxes) {
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double>& c = m_Coordinates[axis];
    for (const KIVMathBox& box : boxes) {
      c.push_back(box.low[axis]);
      c.push_back(box.high[axis]);
    }
    // Sorted and without duplicates, so that neighbours bound a cell of non-zero width: spans 0..2
    // and 1..2 give 0, 1, 2, hence two cells.
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
  }
  // Needs at least one box, as size() - 1 wraps around on an empty list.
  const size_t cells = (m_Coordinates[0].size() - 1) * (m_Coordinates[1].size() - 1) * (m_Coordinates[2].size() - 1);
  m_Matter.assign(cells, 0);
}

bool KIVDUXTestBooleanVisuBoxGrid::IsMatter(int i, int j, int k) const {
  const int n[3] = {static_cast<int>(m_Coordinates[0].size()) - 1, static_cast<int>(m_Coordinates[1].size()) - 1,
                    static_cast<int>(m_Coordinates[2].size()) - 1};
  // Outside the grid is void, which lets Faces ask for the cells beyond the outer walls.
  if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2]) return false;
  // k runs fastest: in a 2 x 3 x 4 grid, cell (1, 2, 3) is (1 * 3 + 2) * 4 + 3 = 23, the last one.
  return m_Matter[(static_cast<size_t>(i) * n[1] + j) * n[2] + k] != 0;
}

void KIVDUXTestBooleanVisuBoxGrid::Set(const KIVMathBox& box, bool matter) {
  const int n1 = static_cast<int>(m_Coordinates[1].size()) - 1;
  const int n2 = static_cast<int>(m_Coordinates[2].size()) - 1;
  int lo[3], hi[3];
  for (int axis = 0; axis < 3; ++axis) {
    const std::vector<double>& c = m_Coordinates[axis];
    // The index of a coordinate is also that of the cell starting there, so hi is one past the
    // last cell. With coordinates 0, 1, 2, 5, a span 1..5 gives lo 1 and hi 3: cells 1 and 2.
    lo[axis] = static_cast<int>(std::lower_bound(c.begin(), c.end(), box.low[axis]) - c.begin());
    hi[axis] = static_cast<int>(std::lower_bound(c.begin(), c.end(), box.high[axis]) - c.begin());
  }
  for (int i = lo[0]; i < hi[0]; ++i)
    for (int j = lo[1]; j < hi[1]; ++j)
      for (int k = lo[2]; k < hi[2]; ++k) m_Matter[(static_cast<size_t>(i) * n1 + j) * n2 + k] = matter ? 1 : 0;
}

void KIVDUXTestBooleanVisuBoxGrid::Intersect(const KIVMathBox& box) {
  const int n[3] = {static_cast<int>(m_Coordinates[0].size()) - 1, static_cast<int>(m_Coordinates[1].size()) - 1,
                    static_cast<int>(m_Coordinates[2].size()) - 1};
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k) {
        const int index[3] = {i, j, k};
        bool inside = true;
        // A cell stays only if it lies wholly within the box, shared bounds included.
        for (int axis = 0; axis < 3; ++axis)
          inside = inside && m_Coordinates[axis][index[axis]] >= box.low[axis] &&
                   m_Coordinates[axis][index[axis] + 1] <= box.high[axis];
        if (!inside) m_Matter[(static_cast<size_t>(i) * n[1] + j) * n[2] + k] = 0;
      }
}

void KIVDUXTestBooleanVisuBoxGrid::Apply(KIVDUXBSPBooleanOperationType operation, const KIVMathBox& box) {
  if (operation == KIVDUXBSPBooleanUnion)
    Unite(box);
  else if (operation == KIVDUXBSPBooleanDifference)
    Subtract(box);
  else if (operation == KIVDUXBSPBooleanIntersection)
    Intersect(box);
}

KIVDUXTestBooleanVisuFaces KIVDUXTestBooleanVisuBoxGrid::Faces() const {
  KIVDUXTestBooleanVisuFaces faces;
  const int n[3] = {static_cast<int>(m_Coordinates[0].size()) - 1, static_cast<int>(m_Coordinates[1].size()) - 1,
                    static_cast<int>(m_Coordinates[2].size()) - 1};
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    // Every cell wall across the axis, the grid's outer walls included.
    for (int a = 0; a <= n[axis]; ++a)
      for (int b = 0; b < n[u]; ++b)
        for (int c = 0; c < n[w]; ++c) {
          // Wall a separates cell a - 1 from cell a along the axis.
          int before[3], after[3];
          before[axis] = a - 1;
          after[axis] = a;
          before[u] = after[u] = b;
          before[w] = after[w] = c;
          const bool matterBefore = IsMatter(before[0], before[1], before[2]);
          const bool matterAfter = IsMatter(after[0], after[1], after[2]);
          if (matterBefore == matterAfter) continue;
          // Doubles convert to rationals without rounding, so the areas can be compared with ==.
          const mpq_class area = (mpq_class(m_Coordinates[u][b + 1]) - mpq_class(m_Coordinates[u][b])) *
                                 (mpq_class(m_Coordinates[w][c + 1]) - mpq_class(m_Coordinates[w][c]));
          // Matter before the wall faces up the axis, hence 1. Opposite faces on one plane keep
          // separate entries and do not cancel.
          faces[{axis, mpq_class(m_Coordinates[axis][a]), matterBefore ? 1 : -1}] += area;
        }
  }
  return faces;
}

mpq_class KIVDUXTestBooleanVisuBoxGrid::Area() const {
  mpq_class area = 0;
  for (const auto& face : Faces()) area += face.second;
  return area;
}
