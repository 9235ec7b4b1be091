#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathBox.h"
#include "KIVMathVector.h"
#include <cstddef>
#include <vector>

class KIVMathOBBBase {
public:
  KIVMathPoint center;
  KIVMathVector axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit, right-handed
  double halfExtent[3] = {0, 0, 0};
  bool set = false;
};

// Oriented box: centre, three unit axes, half extents. Default-constructed empty.
class KIVMathOBB : public KIVMathOBBBase {
public:
  KIVMathOBB() = default;
  explicit KIVMathOBB(const KIVMathBox& box);
  KIVMathOBB(const KIVMathPoint& c, const KIVMathVector axes[3], const double half[3]);

  bool IsSet() const { return set; }
  bool IsEmpty() const { return !set; }
  const KIVMathPoint& GetCenter() const { return center; }
  const KIVMathVector& GetAxis(int i) const { return axis[i]; }
  double GetHalfExtent(int i) const { return halfExtent[i]; }

  // Corner k+1 (k = 0..7) lies on the high side of axis i exactly when bit i of k is set.
  void GetCorners(KIVMathPoint corners[8]) const;
  std::vector<KIVMathPoint> GetCorners() const;
  // The enclosing axis-aligned box (unset for an empty box).
  KIVMathBox GetBox() const;
  // Grows, in this box's own frame, until it contains the other box.
  void Absorb(const KIVMathOBB& other);
  // Every corner of the other box lies within the extents plus tol.
  bool IsContaining(const KIVMathOBB& other, double tol = 0.0) const;
  bool IsContaining(const KIVMathPoint& p, double tol = 0.0) const;
  // 1 when the boxes meet (touching counts), 0 when a separating axis exists, -1 for an empty box.
  int IsIntersecting(const KIVMathOBB& other) const;
  // The smallest box found that encloses the points, with a margin that covers the
  // rounding of the projections and of the later evaluation of the corners.
  void DefineElements(const KIVMathPoint* points, size_t count);
  void DefineElements(const std::vector<KIVMathPoint>& points) { DefineElements(points.data(), points.size()); }
  // Grows by d on every side of every axis.
  void Inflate(double d);
  double GetVolume() const;
};
KIVDUX_EXPORTED_END
