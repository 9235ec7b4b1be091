#pragma once
// Exact arithmetic shared by the primitives: integer scaling of double rows, exact
// cofactors, exact signs of sums of products, and the constants of the floating filter.
#include "KIVDUXBSPPoint.h"
#include <gmpxx.h>
#include <cstdint>
#include <cstring>

// The integer cofactors of a point. Every row is scaled by its own positive power of
// two, so the cofactors share one positive factor: ratios and signs are exact.
struct KIVDUXBSPPoint::ExactBlock {
  mpz_class cofactors[4];
  int signOfD = 0;

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
};

namespace KIVDUXBSPExactKernel {

// Above this exponent (or for a non-finite value) the filter is skipped: degree-4
// products would come too close to overflow.
constexpr int kFilterLimitExponent = 250;
constexpr int16_t kNotFinite = INT16_MAX;

// e with |v[i]| < 2^e for every i (INT16_MIN + 1 when all are zero), kNotFinite when one is not finite.
int16_t MagnitudeExponent(const double* v, int n);

// Absolute error caused by gradual underflow in a filtered expression of degree <= 4
// whose inputs are below 2^exponent. Each underflowing product errs by at most 2^-1075,
// amplified by at most two more factors below 2^e and summed over fewer than 2^9 sites:
// 2^(-1066 + 2e) with e >= 1 for (1 + M)^2. Never below the smallest normal, which only
// costs filter hits on answers that are themselves below 2^-1022.
inline double UnderflowGuard(int exponent) {
  const int e = exponent < 0 ? 0 : exponent;
  int biased = -1064 + 2 * e + 1023;
  if (biased < 1) biased = 1;
  if (biased > 2046) biased = 2046;
  const uint64_t bits = static_cast<uint64_t>(biased) << 52;
  double guard;
  std::memcpy(&guard, &bits, sizeof guard);
  return guard;
}

// Floating cofactors of the last row of [r1; r2; r3; q] and their permanents.
void ComputeFloatingCofactors(const double* r1, const double* r2, const double* r3, double cofactors[4],
                              double permanents[4]);
// The same cofactors, exactly, from the rows scaled to integers.
void ComputeExactCofactors(const double* r1, const double* r2, const double* r3, mpz_class cofactors[4]);
// Exact sign of sum q[j] * c[j] (q doubles, c integers).
int SignOfRowAgainstCofactors(const double* q, const mpz_class c[4]);
// Exact sign of sum x[i] * y[i].
int SignOfSumOfProducts(const double* x, const double* y, int n);
// The same sign (n <= 7), from the floating sum when it is clear of its rounding error.
int SignOfSumOfProductsFiltered(const double* x, const double* y, int n);
// The point's coordinates, each the exact rational truncated to a double (less than one
// unit in the last place off).
void RoundCofactors(const KIVDUXBSPPoint::ExactBlock& block, double coordinates[3]);
// Exact sign of the determinant of three rows of three doubles.
int SignOf3x3Determinant(const double* r0, const double* r1, const double* r2);
// Exactly x * y == z * w.
bool AreProductsEqual(double x, double y, double z, double w);
// The proportional-equation test: the planes are the same point set, whatever their
// orientation. Both equations must have a non-zero finite normal.
bool AreEquationsProportional(const double* p, const double* q);
// Index of the largest |normal component| (the first one on ties).
int PivotOf(const double* equation);

}  // namespace KIVDUXBSPExactKernel
