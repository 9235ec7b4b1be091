#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPoint.h"
#include "KIVMathVector.h"

// Approximation of a three-plane point.
class KIVDUXBSPPointBuilder {
public:
  explicit KIVDUXBSPPointBuilder(const KIVDUXBSPPoint& point) : m_Point(point) {}
  // Absolute tolerance the approximation must meet (the point-based polyhedron uses 0.01).
  void SetTolerance(double tolerance) { m_Tolerance = tolerance; }
  double GetTolerance() const { return m_Tolerance; }
  // ok: the point is valid; withinTolerance: the approximation's error bound meets the tolerance.
  void Run(bool& ok, bool& withinTolerance);
  void GetResult(KIVMathPoint& result) const { result = m_Result; }

private:
  const KIVDUXBSPPoint& m_Point;
  double m_Tolerance = 1e-6;
  KIVMathPoint m_Result;
};
KIVDUX_EXPORTED_END
