/*
 * Formats the progress line and limits how often it goes to the console. Updates that come too
 * early are dropped, not queued.
 */
#include "BspStockProgress.h"
#include "BspStockConsole.h"

#include <cstdio>

BspStockProgress::BspStockProgress(BspStockConsole& console, int total, bool shown)
    : m_Console(console), m_Total(total), m_Shown(shown), m_Start(Clock::now()) {}

// 30 moves of 120 after 2 seconds give 25%, 2.0 s and 15.0 moves/s. A zero total counts as 100%
// and a zero time as rate 0, which avoids both divisions by zero.
std::string BspStockProgress::FormatLine(int played, int total, double seconds) {
  char text[160];
  const double percent = total > 0 ? 100.0 * played / total : 100.0;
  const double rate = seconds > 0.0 ? played / seconds : 0.0;
  std::snprintf(text, sizeof text, "bspstock: moves %d of %d (%.0f%%), %.1f s, %.1f moves/s", played, total, percent,
                seconds, rate);
  return text;
}

void BspStockProgress::Update(int played) {
  if (!m_Shown) return;
  const Clock::time_point now = Clock::now();
  if (m_Drawn && std::chrono::duration<double>(now - m_LastDraw).count() < kMinimalInterval) return;
  m_Drawn = true;
  m_LastDraw = now;
  m_Console.SetProgress(FormatLine(played, m_Total, std::chrono::duration<double>(now - m_Start).count()));
}

void BspStockProgress::Finish() {
  if (m_Shown && m_Drawn) m_Console.SetProgress("");
}
