/*
 * Lets code ask whether parallel work is off, through one switch for the process and a separate
 * flag for each thread.
 */
#include "KIVDUXParallel.h"
#include "KIVGetEnv.h"

namespace {
KIVDUXOnceEnvSwitch& ParallelismSwitch() {
  static KIVDUXOnceEnvSwitch* s = new KIVDUXOnceEnvSwitch("DUX_DISABLE_PPL");
  return *s;
}
thread_local bool t_SerialScope = false;
}  // namespace

bool IsParallelismDisabled() { return ParallelismSwitch().IsSet(); }
void KIVDUXResetParallelismSwitch() { ParallelismSwitch().Reset(); }

KIVDUXSerialScope::KIVDUXSerialScope() : m_Previous(t_SerialScope) { t_SerialScope = true; }
// Putting back the saved value keeps an outer scope in force.
KIVDUXSerialScope::~KIVDUXSerialScope() { t_SerialScope = m_Previous; }
bool KIVDUXInSerialScope() { return t_SerialScope; }
