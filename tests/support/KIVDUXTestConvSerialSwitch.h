#pragma once
#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXParallel.h"
#include "KIVGetEnv.h"

// Sets or hides DUX_DISABLE_PPL for the lifetime of the object, whatever the process
// environment holds, so that one test runs both the parallel and the serial road. On the
// parallel road the booleans of small operands take the tasks too.
class KIVDUXTestConvSerialSwitch {
public:
  explicit KIVDUXTestConvSerialSwitch(bool serial) {
    if (serial)
      KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
    else
      KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
    KIVDUXResetParallelismSwitch();
    KIVDUXBSPBooleanOperator::SetSerialOperandPolygons(0);
  }
  ~KIVDUXTestConvSerialSwitch() {
    KIVDUXTestEnvironment::Clear();
    KIVDUXResetParallelismSwitch();
    KIVDUXBSPBooleanOperator::SetSerialOperandPolygons(256);
  }
  KIVDUXTestConvSerialSwitch(const KIVDUXTestConvSerialSwitch&) = delete;
  KIVDUXTestConvSerialSwitch& operator=(const KIVDUXTestConvSerialSwitch&) = delete;
};
