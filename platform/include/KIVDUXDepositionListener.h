#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXDepositionRecord.h"

class KIVDUXDepositionListener {
public:
  virtual ~KIVDUXDepositionListener() = default;
  // The record and its polyhedron are only borrowed: a listener that keeps the
  // polyhedron takes its own reference.
  virtual void NotifyDeposition(const KIVDUXDepositionRecord* record) = 0;
};
KIVDUX_EXPORTED_END
