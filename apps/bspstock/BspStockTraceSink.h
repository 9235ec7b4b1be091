#pragma once
#include "KIVPYXOutput.h"
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class BspStockConsole;

// Where the system's trace stream goes for the command: every line to the log file when
// there is one, every line to the console with --verbose, and otherwise only the
// warnings and errors, one line each. While held, the warnings and errors are kept
// instead, for the command to drop when its own message says the same.
class BspStockTraceSink : public KIVPYXSink {
public:
  BspStockTraceSink(BspStockConsole& console, FILE* log, bool verbose)
      : m_Console(console), m_Log(log), m_Verbose(verbose) {}
  // Set before the run's trace begins.
  void SetLog(FILE* log) { m_Log = log; }
  void SetVerbose(bool verbose) { m_Verbose = verbose; }

  void WriteLine(const KIVPYXLine& line) override;

  // An error line begins with "[E] "; a warning with "@@@@ " or "/!\ : ".
  static bool IsWarningOrError(const std::string& text);
  static std::string TextOf(const KIVPYXLine& line);

  // Every line is also handed to the observer (null: none), in the writing thread.
  void SetObserver(std::function<void(const std::string&)> observer) { m_Observer = std::move(observer); }
  void Hold();
  // Writes the kept lines (or drops them) and stops holding.
  void Release(bool write);

private:
  BspStockConsole& m_Console;
  FILE* m_Log;
  bool m_Verbose;
  std::mutex m_HeldMutex;
  bool m_Held = false;
  std::vector<std::string> m_Kept;
  std::function<void(const std::string&)> m_Observer;
};
