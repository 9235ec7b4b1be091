#pragma once
#include <cstdio>
#include <mutex>
#include <string>

// The standard error as the command shares it: whole lines from any thread, and on a
// terminal one progress line kept below them, erased before a line is written and drawn
// again after it.
class BspStockConsole {
public:
  explicit BspStockConsole(FILE* to = stderr) : m_To(to) {}
  void WriteLine(const std::string& text);
  // Replaces the progress line (an empty text erases it).
  void SetProgress(const std::string& text);

private:
  void EraseProgress();
  void DrawProgress();
  FILE* m_To;
  std::mutex m_Mutex;
  std::string m_Progress;
};
