#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMath3x3Matrix.h"
#include "KIVMathBox.h"

namespace KIVDUXMathUtilities {
// The eight corners of an axis-aligned box, numbered as KIVMathOBB::GetCorners.
void VisitBoxVertices(const KIVMathBox& box, KIVMathPoint corners[8]);
// A right-handed orthonormal basis whose third column is the (normalised) axis.
// Returns false for a zero axis.
bool CompleteOrthogonalBasis(const KIVMathVector& axis, KIVMath3x3Matrix& basis);
}  // namespace KIVDUXMathUtilities
KIVDUX_EXPORTED_END
