/*
 * Holds small matrices as plain values and applies them to vectors. The general matrix starts as
 * the identity and acts on column vectors, so in a * b the right factor b takes effect first. The
 * symmetric one starts as zero, and no index is range-checked.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"

// Row-major 3x3 matrix.
class KIVMath3x3Matrix {
public:
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  KIVMath3x3Matrix() = default;
  // Columns c0, c1, c2.
  KIVMath3x3Matrix(const KIVMathVector& c0, const KIVMathVector& c1, const KIVMathVector& c2) {
    for (int i = 0; i < 3; ++i) { m[i][0] = c0[i]; m[i][1] = c1[i]; m[i][2] = c2[i]; }
  }
  double operator()(int i, int j) const { return m[i][j]; }
  double& operator()(int i, int j) { return m[i][j]; }
  KIVMathVector GetColumn(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
  KIVMathVector operator*(const KIVMathVector& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  // The product is built in a separate r, so a = a * b never reads an entry already overwritten.
  KIVMath3x3Matrix operator*(const KIVMath3x3Matrix& o) const {
    KIVMath3x3Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
  }
  KIVMath3x3Matrix Transposed() const {
    KIVMath3x3Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
  }
};

// Symmetric 3x3 matrix (inertia), stored as its six distinct terms.
class KIVMath3x3SymMatrix {
public:
  double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
  KIVMath3x3SymMatrix() = default;
  double operator()(int i, int j) const {
    // Ordering the indices makes both halves read one stored term: (2, 0) becomes (0, 2) and gives
    // xz. After this, (1, 2) is the only valid pair left for the last return.
    if (i > j) { int t = i; i = j; j = t; }
    if (i == j) return i == 0 ? xx : (i == 1 ? yy : zz);
    if (i == 0) return j == 1 ? xy : xz;
    return yz;
  }
  KIVMathVector operator*(const KIVMathVector& v) const {
    return {xx * v.x + xy * v.y + xz * v.z, xy * v.x + yy * v.y + yz * v.z, xz * v.x + yz * v.y + zz * v.z};
  }
};
KIVDUX_EXPORTED_END
