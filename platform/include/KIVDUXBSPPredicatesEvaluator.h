#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN

// Per-call context of exact evaluations (scratch storage of one caller).
class KIVDUXBSPPredicatesEvaluator {
public:
  KIVDUXBSPPredicatesEvaluator();
  ~KIVDUXBSPPredicatesEvaluator();
  KIVDUXBSPPredicatesEvaluator(const KIVDUXBSPPredicatesEvaluator&) = delete;
  KIVDUXBSPPredicatesEvaluator& operator=(const KIVDUXBSPPredicatesEvaluator&) = delete;
  struct Scratch;
  Scratch& GetScratch() { return *m_Scratch; }

private:
  Scratch* m_Scratch;
};
KIVDUX_EXPORTED_END
