/*
 * Answers interruption questions from two atomics and logs tool changes and progress under a
 * mutex, handing out copies.
 */
#include "KIVDUXTestHostMoveToolSettings.h"

bool KIVDUXTestHostMoveToolSettings::IsInterruptionRequested() {
  // The count before this question decides: with a limit of 2, questions 0 and 1 go on and the
  // third stops.
  const int asked = m_NbChecks.fetch_add(1);
  const int after = m_InterruptAfter.load();
  return after >= 0 && asked >= after;
}

void KIVDUXTestHostMoveToolSettings::NotifyToolChange(KIVDUXTool* tool) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_ToolChanges.push_back(tool);
}

void KIVDUXTestHostMoveToolSettings::NotifyProgress(int progress) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Progress.push_back(progress);
}

std::vector<KIVDUXTool*> KIVDUXTestHostMoveToolSettings::GetToolChanges() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_ToolChanges;
}

std::vector<int> KIVDUXTestHostMoveToolSettings::GetProgress() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Progress;
}
