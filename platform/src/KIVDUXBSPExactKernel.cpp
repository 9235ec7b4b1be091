/*
 * Finds signs of determinants and sums of products, and tests products for equality, without
 * rounding error. Doubles are split into an integer mantissa and a power of two, then scaled by a
 * common power of two so that GMP integers can hold them. Such a scale is positive, so signs and
 * ratios survive it although sizes do not. Functions using the per-thread Scratch overwrite what
 * the previous one left there, so results are read out before returning. Inputs must be finite, as
 * the split does not recognise infinities or NaNs.
 */
#include "KIVDUXBSPExactKernel.h"

#include <cmath>
#include <cstring>

namespace KIVDUXBSPExactKernel {

namespace {

// x = mantissa * 2^exponent with a signed integer mantissa below 2^53; x finite and
// non-zero. Read from the bits: exact for normal and subnormal numbers alike.
inline void Decompose(double x, int64_t& mantissa, int& exponent) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  int64_t m = static_cast<int64_t>(bits & ((uint64_t(1) << 52) - 1));
  if (field) {
    m |= int64_t(1) << 52;
    // The bias 1023 plus the 52 fraction bits: 1.0 has field 1023, giving mantissa 2^52 and
    // exponent -52.
    exponent = field - 1075;
  } else {
    // Subnormals lack the implicit bit and share the exponent of field 1, which is 1 - 1075.
    exponent = -1074;
  }
  mantissa = (bits >> 63) ? -m : m;
}

// A 53-bit mantissa into an integer; long is 32 bits on some targets.
inline void SetMantissa(mpz_t out, int64_t m) {
  if constexpr (sizeof(long) >= 8) {
    mpz_set_si(out, static_cast<long>(m));
  } else {
    // The shift rounds down and the low 26 bits are added back as a non-negative number, so
    // negatives survive: -1 becomes -1 * 2^26 + (2^26 - 1).
    mpz_set_si(out, static_cast<long>(m >> 26));
    mpz_mul_2exp(out, out, 26);
    mpz_add_ui(out, out, static_cast<unsigned long>(m & ((int64_t(1) << 26) - 1)));
  }
}

// Scratch integers of one thread: the exact stage must not allocate per query once warm.
struct Scratch {
  mpz_class row[4];
  mpz_class sum, term;
};
Scratch& GetScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Multiplies the row by 2^-lowest, the smallest exponent among its non-zero entries; n is at most
// 4. {0.5, 3} has exponents -53 and -51, so it becomes {2^52, 3 * 2^53}, still in the ratio 1 to
// 6.
void SetIntegralRow(const double* row, int n, mpz_class* out) {
  int64_t mantissa[4];
  int exponent[4];
  int lowest = INT32_MAX;
  for (int i = 0; i < n; ++i) {
    // Zeros stay out of the minimum: their exponent of -1074 would shift the other entries far to
    // the left. In an all-zero row lowest keeps its initial value, but no shift uses it.
    if (row[i] == 0.0) { mantissa[i] = 0; exponent[i] = 0; continue; }
    Decompose(row[i], mantissa[i], exponent[i]);
    if (exponent[i] < lowest) lowest = exponent[i];
  }
  for (int i = 0; i < n; ++i) {
    SetMantissa(out[i].get_mpz_t(), mantissa[i]);
    if (mantissa[i] != 0) mpz_mul_2exp(out[i].get_mpz_t(), out[i].get_mpz_t(), static_cast<mp_bitcnt_t>(exponent[i] - lowest));
  }
}

// det of the 3x3 integer matrix m[row][col] over the given columns.
void Determinant3(const mpz_class m[3][4], int c0, int c1, int c2, mpz_class& out) {
  mpz_class t;
  out = m[0][c0] * (m[1][c1] * m[2][c2] - m[1][c2] * m[2][c1]);
  t = m[0][c1] * (m[1][c0] * m[2][c2] - m[1][c2] * m[2][c0]);
  out -= t;
  t = m[0][c2] * (m[1][c0] * m[2][c1] - m[1][c1] * m[2][c0]);
  out += t;
}

inline double Determinant3(const double* x, const double* y, const double* z, int c0, int c1, int c2,
                           double& permanent) {
  const double m0 = y[c1] * z[c2] - y[c2] * z[c1];
  const double m1 = y[c0] * z[c2] - y[c2] * z[c0];
  const double m2 = y[c0] * z[c1] - y[c1] * z[c0];
  // The same expansion with absolute values throughout. Rounding error grows with this sum, not
  // with the determinant, which can cancel to almost nothing.
  permanent = std::fabs(x[c0]) * (std::fabs(y[c1] * z[c2]) + std::fabs(y[c2] * z[c1])) +
              std::fabs(x[c1]) * (std::fabs(y[c0] * z[c2]) + std::fabs(y[c2] * z[c0])) +
              std::fabs(x[c2]) * (std::fabs(y[c0] * z[c1]) + std::fabs(y[c1] * z[c0]));
  return x[c0] * m0 - x[c1] * m1 + x[c2] * m2;
}

// Columns kept by cofactor j, and its sign (-1)^(j+3).
constexpr int kColumns[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
constexpr int kSigns[4] = {-1, 1, -1, 1};

}  // namespace

int16_t MagnitudeExponent(const double* v, int n) {
  int largest = INT16_MIN + 1;
  for (int i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    if (field == 0x7ff) return kNotFinite;
    if ((bits << 1) == 0) continue;  // a zero of either sign
    // |v| < 2^(field - 1022) for a normal number, < 2^-1022 for a subnormal one.
    const int e = field ? field - 1022 : -1022;
    if (e > largest) largest = e;
  }
  return static_cast<int16_t>(largest);
}

void ComputeFloatingCofactors(const double* r1, const double* r2, const double* r3, double cofactors[4],
                              double permanents[4]) {
  for (int j = 0; j < 4; ++j) {
    const double det = Determinant3(r1, r2, r3, kColumns[j][0], kColumns[j][1], kColumns[j][2], permanents[j]);
    cofactors[j] = kSigns[j] > 0 ? det : -det;
  }
}

void ComputeExactCofactors(const double* r1, const double* r2, const double* r3, mpz_class cofactors[4]) {
  mpz_class m[3][4];
  SetIntegralRow(r1, 4, m[0]);
  SetIntegralRow(r2, 4, m[1]);
  SetIntegralRow(r3, 4, m[2]);
  for (int j = 0; j < 4; ++j) {
    Determinant3(m, kColumns[j][0], kColumns[j][1], kColumns[j][2], cofactors[j]);
    if (kSigns[j] < 0) mpz_neg(cofactors[j].get_mpz_t(), cofactors[j].get_mpz_t());
  }
}

int SignOfRowAgainstCofactors(const double* q, const mpz_class c[4]) {
  Scratch& s = GetScratch();
  // Scaling q multiplies the whole sum by one positive factor, leaving its sign alone.
  SetIntegralRow(q, 4, s.row);
  mpz_mul(s.sum.get_mpz_t(), s.row[0].get_mpz_t(), c[0].get_mpz_t());
  for (int j = 1; j < 4; ++j) mpz_addmul(s.sum.get_mpz_t(), s.row[j].get_mpz_t(), c[j].get_mpz_t());
  return mpz_sgn(s.sum.get_mpz_t());
}

// Each term meets at most n roundings (gamma_7 < 2^-50); below that the exact sign.
int SignOfSumOfProductsFiltered(const double* x, const double* y, int n) {
  double s = 0.0, magnitude = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = x[i] * y[i];
    s += t;
    magnitude += std::fabs(t);
  }
  // The first part covers relative rounding, the second what products lose to underflow. For 1*1 +
  // 1*(-1), s is 0 and the bound about 2^-49, so the exact sum decides and returns 0.
  const double bound = magnitude * 0x1p-50 + 0x1p-1022;
  if (std::fabs(s) > bound) return s > 0 ? 1 : -1;  // false for an overflow or a NaN
  return SignOfSumOfProducts(x, y, n);
}

// Each coordinate is a cofactor divided by the fourth one, which must be non-zero. The positive
// scale the cofactors share cancels in the quotient.
void RoundCofactors(const KIVDUXBSPPoint::ExactBlock& block, double coordinates[3]) {
  mpq_class q;
  for (int i = 0; i < 3; ++i) {
    mpz_set(mpq_numref(q.get_mpq_t()), block.cofactors[i].get_mpz_t());
    mpz_set(mpq_denref(q.get_mpq_t()), block.cofactors[3].get_mpz_t());
    // GMP expects rationals in lowest terms with a positive denominator; setting the two parts
    // directly does not ensure that.
    mpq_canonicalize(q.get_mpq_t());
    coordinates[i] = mpq_get_d(q.get_mpq_t());
  }
}

int SignOfSumOfProducts(const double* x, const double* y, int n) {
  Scratch& s = GetScratch();
  // These arrays limit n to 8.
  int64_t mx[8], my[8];
  int exponent[8];
  int lowest = INT32_MAX;
  for (int i = 0; i < n; ++i) {
    // my and exponent stay unset here; the second loop skips the term on mx alone.
    if (x[i] == 0.0 || y[i] == 0.0) { mx[i] = 0; continue; }
    int ex, ey;
    Decompose(x[i], mx[i], ex);
    Decompose(y[i], my[i], ey);
    exponent[i] = ex + ey;
    if (exponent[i] < lowest) lowest = exponent[i];
  }
  s.sum = 0;
  for (int i = 0; i < n; ++i) {
    if (mx[i] == 0) continue;
    SetMantissa(s.term.get_mpz_t(), mx[i]);
    // row[0] serves as a temporary for the second factor.
    SetMantissa(s.row[0].get_mpz_t(), my[i]);
    mpz_mul(s.term.get_mpz_t(), s.term.get_mpz_t(), s.row[0].get_mpz_t());
    mpz_mul_2exp(s.term.get_mpz_t(), s.term.get_mpz_t(), static_cast<mp_bitcnt_t>(exponent[i] - lowest));
    s.sum += s.term;
  }
  return mpz_sgn(s.sum.get_mpz_t());
}

int SignOf3x3Determinant(const double* r0, const double* r1, const double* r2) {
  mpz_class m[3][4];
  SetIntegralRow(r0, 3, m[0]);
  SetIntegralRow(r1, 3, m[1]);
  SetIntegralRow(r2, 3, m[2]);
  mpz_class det;
  Determinant3(m, 0, 1, 2, det);
  return mpz_sgn(det.get_mpz_t());
}

bool AreProductsEqual(double x, double y, double z, double w) {
  // Zeros are settled first because the mantissa comparison below needs non-zero products.
  const bool zero1 = x == 0.0 || y == 0.0, zero2 = z == 0.0 || w == 0.0;
  if (zero1 || zero2) return zero1 && zero2;
  // Equal reals round to equal doubles, so different rounded products differ exactly.
  if (x * y != z * w) return false;
  // Equal rounded products prove nothing yet: 1e-200 * 1e-200 and 2e-200 * 1e-200 both round to 0.
  int64_t mx, my, mz, mw;
  int ex, ey, ez, ew;
  Decompose(x, mx, ex);
  Decompose(y, my, ey);
  Decompose(z, mz, ez);
  Decompose(w, mw, ew);
  if (((mx < 0) != (my < 0)) != ((mz < 0) != (mw < 0))) return false;
#if defined(__SIZEOF_INT128__)
  // Two 53-bit magnitudes give at most 106 bits, so the product cannot overflow.
  unsigned __int128 a = static_cast<unsigned __int128>(mx < 0 ? -mx : mx) * static_cast<uint64_t>(my < 0 ? -my : my);
  unsigned __int128 b = static_cast<unsigned __int128>(mz < 0 ? -mz : mz) * static_cast<uint64_t>(mw < 0 ? -mw : mw);
  int ea = ex + ey, eb = ez + ew;
  // Odd mantissas make the representation unique.
  const auto trailingZeros = [](unsigned __int128 v) {
    const uint64_t low = static_cast<uint64_t>(v);
    return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<uint64_t>(v >> 64));
  };
  const int ta = trailingZeros(a), tb = trailingZeros(b);
  a >>= ta;
  b >>= tb;
  // For 3 * 3 against 9 * 1, a is 9 * 2^102 with ea = -102 and b is 9 * 2^101 with eb = -101; both
  // reduce to 9 with exponent 0.
  return a == b && ea + ta == eb + tb;
#else
  // Without 128-bit integers: both products scaled to the lower exponent, in GMP.
  Scratch& s = GetScratch();
  SetMantissa(s.sum.get_mpz_t(), mx);
  SetMantissa(s.term.get_mpz_t(), my);
  mpz_mul(s.sum.get_mpz_t(), s.sum.get_mpz_t(), s.term.get_mpz_t());
  SetMantissa(s.row[0].get_mpz_t(), mz);
  SetMantissa(s.term.get_mpz_t(), mw);
  mpz_mul(s.row[0].get_mpz_t(), s.row[0].get_mpz_t(), s.term.get_mpz_t());
  const int ea = ex + ey, eb = ez + ew, lowest = ea < eb ? ea : eb;
  mpz_mul_2exp(s.sum.get_mpz_t(), s.sum.get_mpz_t(), static_cast<mp_bitcnt_t>(ea - lowest));
  mpz_mul_2exp(s.row[0].get_mpz_t(), s.row[0].get_mpz_t(), static_cast<mp_bitcnt_t>(eb - lowest));
  return mpz_cmp(s.sum.get_mpz_t(), s.row[0].get_mpz_t()) == 0;
#endif
}

// The fourth coefficient is left out, so the pivot is non-zero whenever the normal is.
int PivotOf(const double* e) {
  int k = 0;
  if (std::fabs(e[1]) > std::fabs(e[k])) k = 1;
  if (std::fabs(e[2]) > std::fabs(e[k])) k = 2;
  return k;
}

// With p[k] and q[k] non-zero, equal cross products mean q = (q[k] / p[k]) * p. The factor may be
// negative: (0, 0, 2, 4) and (0, 0, -1, -2) match, since 2 * -2 == -1 * 4.
bool AreEquationsProportional(const double* p, const double* q) {
  const int k = PivotOf(p);
  if (q[k] == 0.0) return false;
  for (int j = 0; j < 4; ++j) {
    if (j == k) continue;
    if (!AreProductsEqual(p[k], q[j], q[k], p[j])) return false;
  }
  return true;
}

}  // namespace KIVDUXBSPExactKernel
