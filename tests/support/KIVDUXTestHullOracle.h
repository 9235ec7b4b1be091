#pragma once
#include "KIVMathVector.h"

#include <gmpxx.h>
#include <vector>

// The exact convex hull of a point set, in rational arithmetic: the doubles of the points
// are taken as exact and every orientation is decided exactly. Independent of the kernel.
class KIVDUXTestExactHull {
public:
  // Points of a full-dimensional set (at least four not coplanar).
  explicit KIVDUXTestExactHull(const std::vector<KIVMathPoint>& points);
  bool IsValid() const { return m_Valid; }
  // The exact volume and its nearest double.
  const mpq_class& ExactVolume() const { return m_Volume; }
  double Volume() const { return m_Volume.get_d(); }
  // The largest distance by which p lies outside one of the hull's face planes (0 or
  // less when p is inside).
  double DistanceOutside(const KIVMathPoint& p) const;
  size_t GetNbFaces() const { return m_Faces.size(); }

private:
  struct Face {
    int a, b, c;
  };
  std::vector<KIVMathPoint> m_Points;
  std::vector<Face> m_Faces;
  mpq_class m_Volume;
  bool m_Valid = false;
};
