#include "KIVDUXBSPPlane.h"

#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXAllocator.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

inline uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Proportional equations of either orientation have equal quotients by their pivot:
// the quotients are the same real numbers, and correct rounding maps them to the same
// doubles. Truncation to 32 mantissa bits only makes the key coarser.
uint64_t SharingHash(const double* e) {
  const int k = KIVDUXBSPExactKernel::PivotOf(e);
  uint64_t h = Mix(static_cast<uint64_t>(k));
  for (int j = 0; j < 4; ++j) {
    const double q = e[j] / e[k] + 0.0;  // + 0.0 folds -0 into 0
    uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    bits &= ~((uint64_t(1) << 20) - 1);
    h = Mix(h ^ bits);
  }
  return h;
}

}  // namespace

KIVDUXBSPPlane::KIVDUXBSPPlane(double a, double b, double c, double d) : m_Coefficients{a, b, c, d} {
  m_Exponent = KIVDUXBSPExactKernel::MagnitudeExponent(m_Coefficients, 4);
  m_Valid = IsValidEquation(m_Coefficients);
  m_Hash = m_Valid ? SharingHash(m_Coefficients) : 0;
}

// A non-finite coefficient has no exact meaning: such a plane is as invalid as a zero normal.
bool KIVDUXBSPPlane::IsValidEquation(const double e[4]) {
  return KIVDUXBSPExactKernel::MagnitudeExponent(e, 4) != KIVDUXBSPExactKernel::kNotFinite &&
         (e[0] != 0.0 || e[1] != 0.0 || e[2] != 0.0);
}

uint64_t KIVDUXBSPPlane::ComputeSharingHash(const double e[4]) { return IsValidEquation(e) ? SharingHash(e) : 0; }

KIVDUXBSPPlane::~KIVDUXBSPPlane() = default;

KIVMathVector KIVDUXBSPPlane::GetNormal() const {
  return {m_Coefficients[0], m_Coefficients[1], m_Coefficients[2]};
}

double KIVDUXBSPPlane::EvaluateApproximately(const KIVMathPoint& p) const {
  return m_Coefficients[0] * p.x + m_Coefficients[1] * p.y + m_Coefficients[2] * p.z + m_Coefficients[3];
}

double KIVDUXBSPPlane::GetSquareDistanceTo(const KIVMathPoint& p) const {
  if (!m_Valid) return std::numeric_limits<double>::infinity();
  const double v = EvaluateApproximately(p);
  return v * v / GetNormal().SquareNorm();
}


namespace KIVDUXBSPPlaneNS {

void CreatePlaneEquation(const KIVMathPoint& point, const KIVMathVector& normal, double equation[4]) {
  equation[0] = normal.x;
  equation[1] = normal.y;
  equation[2] = normal.z;
  equation[3] = -(normal.x * point.x + normal.y * point.y + normal.z * point.z);
}

KIVDUXBSPPlane* CreateCartesianPlane(const double equation[4]) {
  return new KIVDUXBSPPlane(equation[0], equation[1], equation[2], equation[3]);
}

KIVDUXBSPPlane* Create3PointsPlane(const KIVMathPoint& p0, const KIVMathPoint& p1, const KIVMathPoint& p2) {
  const KIVMathVector n = (p1 - p0).Cross(p2 - p0);
  double e[4];
  CreatePlaneEquation(p0, n, e);
  return CreateCartesianPlane(e);
}

}  // namespace KIVDUXBSPPlaneNS
