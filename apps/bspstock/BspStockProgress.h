#pragma once
#include <chrono>
#include <string>

class BspStockConsole;

// The progress line of a run: moves played of the total, elapsed time and rate, redrawn
// at most a few times per second, and only where someone watches it (a terminal).
class BspStockProgress {
public:
  typedef std::chrono::steady_clock Clock;

  BspStockProgress(BspStockConsole& console, int total, bool shown);
  void Update(int played);
  // Erases the line: the summary follows on the standard output.
  void Finish();

  static bool ShouldShow(bool standardErrorIsTerminal) { return standardErrorIsTerminal; }
  static std::string FormatLine(int played, int total, double seconds);
  // A redraw is due when none was drawn yet or the last one is at least this old.
  static constexpr double kMinimalInterval = 0.25;

private:
  BspStockConsole& m_Console;
  int m_Total;
  bool m_Shown;
  bool m_Drawn = false;
  Clock::time_point m_Start, m_LastDraw;
};
