/*
 * Forwards to the vector header, which defines the point types.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"
KIVDUX_EXPORTED_END
