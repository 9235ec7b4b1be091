#pragma once
// Independent truth for unions and differences of axis-aligned boxes: the space is cut
// into the cells of the grid over every box coordinate, and each cell is matter or void.
#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVMathBox.h"

#include <array>
#include <vector>

class KIVDUXTestBooleanVisuBoxGrid {
public:
  // Every box that the solid will ever meet, so that the grid holds all their coordinates.
  explicit KIVDUXTestBooleanVisuBoxGrid(const std::vector<KIVMathBox>& boxes);

  void Unite(const KIVMathBox& box) { Set(box, true); }
  void Subtract(const KIVMathBox& box) { Set(box, false); }
  // Keeps the matter inside the box only.
  void Intersect(const KIVMathBox& box);
  // Union, difference or intersection; any other operation changes nothing.
  void Apply(KIVDUXBSPBooleanOperationType operation, const KIVMathBox& box);

  // The exact area of matter facing void on every oriented plane.
  KIVDUXTestBooleanVisuFaces Faces() const;
  mpq_class Area() const;

private:
  void Set(const KIVMathBox& box, bool matter);
  bool IsMatter(int i, int j, int k) const;

  std::array<std::vector<double>, 3> m_Coordinates;
  std::vector<char> m_Matter;
};
