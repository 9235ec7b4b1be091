/*
 * Serialises writes to one stream: the public calls take the mutex, erase the progress line,
 * write, redraw it and flush, while EraseProgress and DrawProgress expect the mutex to be held
 * already.
 */
#include "BspStockConsole.h"

void BspStockConsole::EraseProgress() {
  if (!m_Progress.empty()) std::fputs("\r\x1b[K", m_To);
}

void BspStockConsole::DrawProgress() {
  if (!m_Progress.empty()) std::fputs(("\r" + m_Progress + "\x1b[K").c_str(), m_To);
}

void BspStockConsole::WriteLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  EraseProgress();
  std::fputs((text + "\n").c_str(), m_To);
  DrawProgress();
  std::fflush(m_To);
}

void BspStockConsole::SetProgress(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  EraseProgress();
  m_Progress = text;
  DrawProgress();
  std::fflush(m_To);
}
