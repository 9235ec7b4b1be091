#pragma once
// The scratch of an evaluator: exact rationals reused by one caller's comparisons.
#include "KIVDUXBSPPredicatesEvaluator.h"
#include <gmpxx.h>

struct KIVDUXBSPPredicatesEvaluator::Scratch {
  mpq_class direction[3];
  mpq_class coordinate;
  mpq_class parameter;
};
