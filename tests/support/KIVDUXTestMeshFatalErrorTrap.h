#pragma once
#include "KIVFatalError.h"
#include <stdexcept>
#include <string>

// Turns KIVFatalError into an exception for the lifetime of the object, so that a test can
// see a broken precondition being reported.
class KIVDUXTestMeshFatalErrorTrap {
public:
  struct Raised : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  KIVDUXTestMeshFatalErrorTrap() : m_Previous(KIVSetFatalErrorHandler(&Throw)) {}
  ~KIVDUXTestMeshFatalErrorTrap() { KIVSetFatalErrorHandler(m_Previous); }
  KIVDUXTestMeshFatalErrorTrap(const KIVDUXTestMeshFatalErrorTrap&) = delete;
  KIVDUXTestMeshFatalErrorTrap& operator=(const KIVDUXTestMeshFatalErrorTrap&) = delete;

  // The message of the fatal error the call raised, empty when it raised none.
  template <class F> static std::string MessageOf(F&& call) {
    try {
      call();
    } catch (const Raised& raised) {
      return raised.what();
    }
    return "";
  }

private:
  static void Throw(const std::string& message) { throw Raised(message); }
  KIVFatalErrorHandler m_Previous;
};
