#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathVector.h"
#include <cstdint>

// The plane a x + b y + c z + d = 0. The four stored doubles are the plane:
// exact inputs of every predicate, never normalised, never changed. The
// object's address is its identity (map keys, equality of planes as objects).
class KIVDUXBSPPlane : public KIVDUXBSPRefCounted {
public:
  // An unshared plane; shared planes come from the object factory.
  KIVDUXBSPPlane(double a, double b, double c, double d);

  // The factory's shared planes are the objects whose counts every task writes: their
  // changes may be summed per thread (KIVDUXBSPRefCounted).
  void AddRef() const noexcept { AddRefDeferrable(); }
  void Release() const noexcept { ReleaseDeferrable(); }

  double GetCoefficient(int i) const { return m_Coefficients[i]; }
  double operator[](int i) const { return m_Coefficients[i]; }
  const double* GetEquation() const { return m_Coefficients; }
  virtual KIVMathVector GetNormal() const;
  // Floating (a x + b y + c z + d)^2 / (a^2 + b^2 + c^2).
  double GetSquareDistanceTo(const KIVMathPoint& p) const;
  // Floating value of the equation at p (for output and heuristics, never for a decision).
  double EvaluateApproximately(const KIVMathPoint& p) const;
  // False for a zero normal.
  bool IsValid() const { return m_Valid; }
  // Hash shared by proportional equations of either orientation.
  uint64_t GetSharingHash() const { return m_Hash; }
  // The same hash from an equation (0 for an invalid one), before any plane exists.
  static uint64_t ComputeSharingHash(const double equation[4]);
  // Non-zero finite normal and finite offset.
  static bool IsValidEquation(const double equation[4]);
  // e with |coefficient| < 2^e for all four (INT16_MAX when one is not finite): the filter's scale.
  int GetMagnitudeExponent() const { return m_Exponent; }


protected:
  ~KIVDUXBSPPlane() override;

private:
  // The small members first: they fill the counting base's tail padding.
  int16_t m_Exponent;
  bool m_Valid;
  double m_Coefficients[4];
  uint64_t m_Hash;
};

class KIVDUXBSPObjectFactory;

namespace KIVDUXBSPPlaneNS {
// (nx, ny, nz, -n.p), in floating point.
void CreatePlaneEquation(const KIVMathPoint& point, const KIVMathVector& normal, double equation[4]);
// A new, unshared plane with the given equation.
KIVDUXBSPPlane* CreateCartesianPlane(const double equation[4]);
// Normal (p1 - p0) x (p2 - p0), d = -n.p0: the orientation follows the point order.
KIVDUXBSPPlane* Create3PointsPlane(const KIVMathPoint& p0, const KIVMathPoint& p1, const KIVMathPoint& p2);
}  // namespace KIVDUXBSPPlaneNS
KIVDUX_EXPORTED_END
