#include "KIVDUXBSPPoint.h"

#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXAllocator.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using namespace KIVDUXBSPExactKernel;

namespace {

// A bound on |C~j - Cj|: five roundings per elementary product (gamma_5 < 2^-50 even
// after the permanent's own rounding) plus the underflow guard.
inline double CofactorErrorBound(double permanent, int exponent) {
  // Scaling by 2^-50 rounds only below the normal range, where the guard covers it.
  return permanent * 0x1p-50 + UnderflowGuard(exponent);
}

KIVDUXBSPPoint::ExactBlock* BuildExactBlock(KIVDUXBSPPlane* const planes[3]) {
  auto* block = new KIVDUXBSPPoint::ExactBlock;
  ComputeExactCofactors(planes[0]->GetEquation(), planes[1]->GetEquation(), planes[2]->GetEquation(),
                        block->cofactors);
  block->signOfD = mpz_sgn(block->cofactors[3].get_mpz_t());
  return block;
}

}  // namespace

KIVDUXBSPPoint::KIVDUXBSPPoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3)
    : m_Exponent(kNotFinite), m_SignOfD(0), m_Valid(false), m_Planes{p1, p2, p3} {
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 4; ++i) m_Cofactors[i] = m_Permanents[i] = 0.0;
  for (int i = 0; i < 3; ++i) m_ErrorBound[i] = inf;
  bool planesValid = true;
  int exponent = INT16_MIN + 1;
  for (KIVDUXBSPPlane* p : m_Planes) {
    if (!p) { planesValid = false; continue; }
    p->AddRef();
    if (!p->IsValid()) planesValid = false;
    else exponent = std::max(exponent, p->GetMagnitudeExponent());
  }
  if (!planesValid) return;
  m_Exponent = static_cast<int16_t>(exponent);
  ComputeFloatingCofactors(p1->GetEquation(), p2->GetEquation(), p3->GetEquation(), m_Cofactors, m_Permanents);

  const bool filterable = exponent <= kFilterLimitExponent;
  double bound[4];
  for (int j = 0; j < 4; ++j) bound[j] = CofactorErrorBound(m_Permanents[j], exponent);
  const double d = m_Cofactors[3];
  if (filterable && std::fabs(d) > bound[3]) {
    m_SignOfD = d > 0 ? 1 : -1;
  } else {
    ExactBlock* block = BuildExactBlock(m_Planes);
    m_Exact.store(block, std::memory_order_release);
    m_SignOfD = static_cast<int8_t>(block->signOfD);
  }
  if (m_SignOfD == 0) return;
  m_Valid = true;

  // Floating approximation with a certified bound when D is well away from its error;
  // otherwise (near-degenerate or huge inputs) the exact rationals, rounded.
  bool certified = false;
  if (filterable && std::fabs(d) > 2.0 * bound[3]) {
    certified = true;
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double x = m_Cofactors[i] / d;
      // |c/d - C/D| <= (|c/d| dD + dC) / (|d| - dD), in ratios: products of cofactors
      // would overflow long before the cofactors do.
      const double margin = std::fabs(d) - bound[3];
      const double e = std::fabs(x) * (bound[3] / margin) + bound[i] / margin;
      m_Approx[i] = x;
      m_ErrorBound[i] = e * (1.0 + 0x1p-40) + std::fabs(x) * 0x1p-52 + 0x1p-1070;
      largest = std::max(largest, std::fabs(x));
    }
    // A loose bound is still a bound; the exact rounding only pays off when it is poor.
    for (int i = 0; i < 3; ++i)
      if (!(m_ErrorBound[i] <= largest * 0x1p-30 + 0x1p-1000)) certified = false;
  }
  if (!certified) {
    double rounded[3];
    KIVDUXBSPExactKernel::RoundCofactors(*GetExactBlock(), rounded);
    for (int i = 0; i < 3; ++i) {
      m_Approx[i] = rounded[i];
      m_ErrorBound[i] = std::isfinite(rounded[i]) ? std::fabs(rounded[i]) * 0x1p-52 + 0x1p-1074 : inf;
    }
  }
}

KIVDUXBSPPoint::~KIVDUXBSPPoint() {
  delete m_Exact.load(std::memory_order_acquire);
  for (KIVDUXBSPPlane* p : m_Planes)
    if (p) p->Release();
}

const KIVDUXBSPPoint::ExactBlock* KIVDUXBSPPoint::GetExactBlock() const {
  ExactBlock* block = m_Exact.load(std::memory_order_acquire);
  if (block) return block;
  if (!m_Planes[0] || !m_Planes[1] || !m_Planes[2]) return nullptr;
  ExactBlock* made = BuildExactBlock(m_Planes);
  // Racing builders compute the same integers; the loser deletes its copy.
  if (m_Exact.compare_exchange_strong(block, made, std::memory_order_acq_rel, std::memory_order_acquire))
    return made;
  delete made;
  return block;
}

void* KIVDUXBSPPoint::ExactBlock::operator new(size_t size) {
  void* p = KIVDUXAllocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPPoint::ExactBlock::operator delete(void* p, size_t size) { KIVDUXDeallocate(p, size); }


KIVDUXBSPPoint* KIVDUXBSPCreatePointObject(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok) {
  auto* point = new KIVDUXBSPPoint(p1, p2, p3);
  ok = point->IsValid();
  return point;
}

namespace KIVDUXBSPPointNS {
KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok, bool) {
  return KIVDUXBSPCreatePointObject(p1, p2, p3, ok);
}
}  // namespace KIVDUXBSPPointNS
