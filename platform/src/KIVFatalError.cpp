/*
 * Prints a fatal message in the error colour, passes it to a replaceable handler and aborts if
 * that handler returns.
 */
#include "KIVFatalError.h"
#include "KIVPYXOutput.h"

#include <atomic>
#include <cstdlib>

namespace {
void AbortHandler(const std::string&) { std::abort(); }
std::atomic<KIVFatalErrorHandler> g_Handler{&AbortHandler};
}  // namespace

// Returns the previous handler so that a caller can put it back. Null selects the aborting
// default.
KIVFatalErrorHandler KIVSetFatalErrorHandler(KIVFatalErrorHandler handler) {
  return g_Handler.exchange(handler ? handler : &AbortHandler);
}

void KIVFatalError(const std::string& message) {
  KIVPYXOutput::GetOut() << KIVPYXTextColor{KIVPYXColorError} << "[E] " << message
                         << KIVPYXTextColor{KIVPYXColorNormal} << KIVPYXEndl;
  g_Handler.load()(message);
  std::abort();  // a handler that returns is a broken handler
}
