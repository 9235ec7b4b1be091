/*
 * Gives a point's coordinates as doubles and tells whether they are within a tolerance, from the
 * point's cached approximation when its bound suffices, otherwise by rounding its exact cofactors.
 */
#include "KIVDUXBSPPointBuilder.h"

#include "KIVDUXBSPExactKernel.h"
#include <algorithm>
#include <cmath>

void KIVDUXBSPPointBuilder::Run(bool& ok, bool& withinTolerance) {
  ok = m_Point.IsValid();
  m_Result = m_Point.GetApproximatedPoint();
  if (!ok) {
    withinTolerance = false;
    return;
  }
  const double* bound = m_Point.GetApproximationErrorBound();
  withinTolerance = std::max({bound[0], bound[1], bound[2]}) <= m_Tolerance;
  if (withinTolerance) return;
  // A tolerance tighter than the cached bound: round the exact rationals.
  double rounded[3];
  KIVDUXBSPExactKernel::RoundCofactors(*m_Point.GetExactBlock(), rounded);
  double worst = 0.0;
  for (int i = 0; i < 3; ++i) {
    m_Result[i] = rounded[i];
    // An infinite rounded coordinate makes worst infinite, so no finite tolerance accepts it.
    worst = std::max(worst, std::fabs(m_Result[i]) * 0x1p-52 + 0x1p-1074);
  }
  withinTolerance = worst <= m_Tolerance;
}
