/*
 * Lists a box's eight corners and completes a direction into an orthonormal frame.
 */
#include "KIVDUXMathUtilities.h"
#include <cmath>

namespace KIVDUXMathUtilities {

// Bits 0, 1 and 2 of the index select the high x, y and z: corner 5 is high x, low y, high z.
void VisitBoxVertices(const KIVMathBox& box, KIVMathPoint corners[8]) {
  for (int k = 0; k < 8; ++k)
    corners[k] = KIVMathPoint((k & 1) ? box.high[0] : box.low[0], (k & 2) ? box.high[1] : box.low[1],
                              (k & 4) ? box.high[2] : box.low[2]);
}

bool CompleteOrthogonalBasis(const KIVMathVector& axis, KIVMath3x3Matrix& basis) {
  KIVMathVector w = axis;
  if (!w.Normalize()) return false;
  // Start from the world axis least aligned with w, so the cross product is well conditioned.
  const double ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
  KIVMathVector helper = (ax <= ay && ax <= az) ? KIVMathVector(1, 0, 0)
                         : (ay <= az)           ? KIVMathVector(0, 1, 0)
                                                : KIVMathVector(0, 0, 1);
  // This product order makes u x v = w: axis (0,0,2) gives u = (0,-1,0), v = (1,0,0).
  KIVMathVector u = helper.Cross(w);
  u.Normalize();
  KIVMathVector v = w.Cross(u);
  v.Normalize();
  basis = KIVMath3x3Matrix(u, v, w);
  return true;
}

}  // namespace KIVDUXMathUtilities
