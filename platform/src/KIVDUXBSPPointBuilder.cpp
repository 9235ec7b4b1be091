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
  const KIVDUXBSPPoint::ExactBlock* block = m_Point.GetExactBlock();
  mpq_class q;
  double worst = 0.0;
  for (int i = 0; i < 3; ++i) {
    mpz_set(mpq_numref(q.get_mpq_t()), block->cofactors[i].get_mpz_t());
    mpz_set(mpq_denref(q.get_mpq_t()), block->cofactors[3].get_mpz_t());
    mpq_canonicalize(q.get_mpq_t());
    m_Result[i] = mpq_get_d(q.get_mpq_t());
    worst = std::max(worst, std::fabs(m_Result[i]) * 0x1p-52 + 0x1p-1074);
  }
  withinTolerance = worst <= m_Tolerance;
}
