#pragma once
#include "KIVDUXTestHostScenario.h"
#include <string>

// Reads the test host's scenario text (host/README.md gives the format).
class KIVDUXTestHostScenarioReader {
public:
  // A new scenario (count 1), or null with a negative code and a message
  // "<file>:<line>: <what is wrong>"; the message is also written as an error line.
  static HRESULT Read(const std::string& path, KIVDUXTestHostScenario*& scenario, std::string& message);
  // The same from text; relative mesh paths are taken from folder.
  static HRESULT ReadText(const std::string& text, const std::string& name, const std::string& folder,
                          KIVDUXTestHostScenario*& scenario, std::string& message);
};
