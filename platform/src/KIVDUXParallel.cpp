#include "KIVDUXParallel.h"
#include "KIVGetEnv.h"

namespace {
KIVDUXOnceEnvSwitch& ParallelismSwitch() {
  static KIVDUXOnceEnvSwitch* s = new KIVDUXOnceEnvSwitch("DUX_DISABLE_PPL");
  return *s;
}
}  // namespace

bool IsParallelismDisabled() { return ParallelismSwitch().IsSet(); }
void KIVDUXResetParallelismSwitch() { ParallelismSwitch().Reset(); }
