/*
 * Provides the small value types for 3D directions, 3D positions and 2D profile points. Vectors
 * and positions are separate types: subtracting two points gives a vector, and adding a vector to
 * a point gives a point. Coordinates start at zero, and comparisons are exact, without any
 * tolerance. Lengths, dot products and normalisation belong to the vector, so point distances are
 * computed through a point difference.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cmath>

// Double-precision maths types of the platform. Coordinates are public.
class KIVMathVector {
public:
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr KIVMathVector() = default;
  constexpr KIVMathVector(double ix, double iy, double iz) : x(ix), y(iy), z(iz) {}

  // Index 0 gives x, 1 gives y and any other value gives z, so callers keep to 0..2.
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double GetX() const { return x; }
  double GetY() const { return y; }
  double GetZ() const { return z; }
  void SetCoord(double ix, double iy, double iz) { x = ix; y = iy; z = iz; }

  KIVMathVector operator+(const KIVMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  KIVMathVector operator-(const KIVMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  KIVMathVector operator-() const { return {-x, -y, -z}; }
  KIVMathVector operator*(double s) const { return {x * s, y * s, z * s}; }
  KIVMathVector operator/(double s) const { return {x / s, y / s, z / s}; }
  KIVMathVector& operator+=(const KIVMathVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  KIVMathVector& operator-=(const KIVMathVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  KIVMathVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  // Exact comparison: rounding differences make vectors unequal, and a NaN coordinate makes a
  // vector unequal even to itself.
  bool operator==(const KIVMathVector& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const KIVMathVector& v) const { return !(*this == v); }
  // Lexicographic order: y counts only when x ties, and z only when both tie, so (1, 9, 9) comes
  // before (2, 0, 0). NaN coordinates break the ordering that sorted containers need.
  bool operator<(const KIVMathVector& v) const {
    return x < v.x || (x == v.x && (y < v.y || (y == v.y && z < v.z)));
  }

  double Dot(const KIVMathVector& v) const { return x * v.x + y * v.y + z * v.z; }
  // Right-handed product: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1). Swapping the operands
  // flips the sign.
  KIVMathVector Cross(const KIVMathVector& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  double SquareNorm() const { return x * x + y * y + z * z; }
  double Norm() const { return std::sqrt(SquareNorm()); }
  // Makes the vector unit; a zero (or non-finite) vector stays as it is and gives false.
  bool Normalize() {
    // The length is taken once, before any coordinate changes. It can be infinite for finite
    // coordinates whose squares overflow.
    const double n = Norm();
    // The negated comparison also catches a NaN length, which a plain n <= 0 test would let
    // through.
    if (!(n > 0.0) || !std::isfinite(n)) return false;
    x /= n; y /= n; z /= n;
    return true;
  }
};

inline KIVMathVector operator*(double s, const KIVMathVector& v) { return v * s; }
inline double operator*(const KIVMathVector& a, const KIVMathVector& b) { return a.Dot(b); }
// In C++ ^ binds more loosely than +, * and ==, so a cross product inside a larger expression
// needs its own parentheses.
inline KIVMathVector operator^(const KIVMathVector& a, const KIVMathVector& b) { return a.Cross(b); }

class KIVMathPoint {
public:
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr KIVMathPoint() = default;
  constexpr KIVMathPoint(double ix, double iy, double iz) : x(ix), y(iy), z(iz) {}
  // Explicit, so a direction never turns into a position without the caller asking for it.
  explicit constexpr KIVMathPoint(const KIVMathVector& v) : x(v.x), y(v.y), z(v.z) {}

  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double GetX() const { return x; }
  double GetY() const { return y; }
  double GetZ() const { return z; }
  void SetCoord(double ix, double iy, double iz) { x = ix; y = iy; z = iz; }
  KIVMathVector AsVector() const { return {x, y, z}; }

  KIVMathVector operator-(const KIVMathPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
  KIVMathPoint operator+(const KIVMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  KIVMathPoint operator-(const KIVMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  KIVMathPoint& operator+=(const KIVMathVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  KIVMathPoint& operator-=(const KIVMathVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  bool operator==(const KIVMathPoint& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const KIVMathPoint& p) const { return !(*this == p); }
  // Lexicographic order on the exact coordinates (keys of point maps).
  bool operator<(const KIVMathPoint& p) const {
    return x < p.x || (x == p.x && (y < p.y || (y == p.y && z < p.z)));
  }

  // Avoids the square root, which is enough when distances are only compared with each other.
  double SquareDistanceTo(const KIVMathPoint& p) const { return (*this - p).SquareNorm(); }
  double DistanceTo(const KIVMathPoint& p) const { return (*this - p).Norm(); }
};

// A point of a tool profile: x is the radius, y the height.
class KIVMathPoint2D {
public:
  double x = 0.0, y = 0.0;
  constexpr KIVMathPoint2D() = default;
  constexpr KIVMathPoint2D(double ix, double iy) : x(ix), y(iy) {}
  double GetX() const { return x; }
  double GetY() const { return y; }
  bool operator==(const KIVMathPoint2D& p) const { return x == p.x && y == p.y; }
};
KIVDUX_EXPORTED_END
