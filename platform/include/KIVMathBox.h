/*
 * Grows a box around points or other boxes and answers containment and overlap queries. The set
 * flag, not the coordinates, says whether there is a box: an unset one adds nothing to a union,
 * meets nothing and contains nothing. A single point makes a valid box of zero size.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"
#include <algorithm>

// Axis-aligned box: low and high corner, and whether it has been set.
class KIVMathBox {
public:
  double low[3] = {0, 0, 0};
  double high[3] = {0, 0, 0};
  bool set = false;

  KIVMathBox() = default;
  // Corners are stored as given, not sorted, so each minimum must not exceed its maximum.
  KIVMathBox(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax)
      : low{xmin, ymin, zmin}, high{xmax, ymax, zmax}, set(true) {}
  KIVMathBox(const KIVMathPoint& lo, const KIVMathPoint& hi) : KIVMathBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z) {}

  bool IsSet() const { return set; }
  bool IsEmpty() const { return !set; }
  void Reset() { *this = KIVMathBox(); }
  KIVMathPoint GetLow() const { return {low[0], low[1], low[2]}; }
  KIVMathPoint GetHigh() const { return {high[0], high[1], high[2]}; }
  KIVMathPoint GetCenter() const {
    return {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  }
  double GetSize(int axis) const { return high[axis] - low[axis]; }
  double GetVolume() const { return set ? GetSize(0) * GetSize(1) * GetSize(2) : 0.0; }

  void AddInside(const KIVMathPoint& p) {
    // The first point replaces the zero defaults; merging with them would stretch a box at (5, 5,
    // 5) back to the origin.
    if (!set) { for (int i = 0; i < 3; ++i) low[i] = high[i] = p[i]; set = true; return; }
    for (int i = 0; i < 3; ++i) { low[i] = std::min(low[i], p[i]); high[i] = std::max(high[i], p[i]); }
  }
  // Union with another box.
  void AddInside(const KIVMathBox& b) {
    if (!b.set) return;
    if (!set) { *this = b; return; }
    for (int i = 0; i < 3; ++i) { low[i] = std::min(low[i], b.low[i]); high[i] = std::max(high[i], b.high[i]); }
  }
  // Grows by d on every side of every axis.
  void Inflate(double d) {
    // A negative d shrinks the box; beyond half the size of an axis, low passes high.
    if (!set) return;
    for (int i = 0; i < 3; ++i) { low[i] -= d; high[i] += d; }
  }
  bool IsInside(const KIVMathPoint& p, double tol = 0.0) const {
    if (!set) return false;
    for (int i = 0; i < 3; ++i) if (p[i] < low[i] - tol || p[i] > high[i] + tol) return false;
    return true;
  }
  // Touching counts as meeting.
  bool IsIntersecting(const KIVMathBox& b) const {
    if (!set || !b.set) return false;
    // A gap on one axis is enough to separate the boxes.
    for (int i = 0; i < 3; ++i) if (b.high[i] < low[i] || b.low[i] > high[i]) return false;
    return true;
  }
};
KIVDUX_EXPORTED_END
