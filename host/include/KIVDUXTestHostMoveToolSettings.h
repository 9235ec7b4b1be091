#pragma once
#include "KIVDUXMoveToolSettings.h"
#include <atomic>
#include <mutex>
#include <vector>

// A move request whose interruption a test can trigger, and which records the tool
// changes and progress it is told about.
class KIVDUXTestHostMoveToolSettings : public KIVDUXMoveToolSettings {
public:
  KIVDUXTestHostMoveToolSettings() = default;
  explicit KIVDUXTestHostMoveToolSettings(int target) { m_TargetMoveIndex = target; }

  void RequestInterruption() { m_InterruptAfter.store(0); }
  // The first n questions are answered "go on", the later ones "stop"; -1: never stop.
  void InterruptAfterChecks(int n) { m_InterruptAfter.store(n); }

  bool IsInterruptionRequested() override;
  void NotifyToolChange(KIVDUXTool* tool) override;
  void NotifyProgress(int progress) override;
  double GetMinimalPlayableTime() const override { return m_MinimalPlayableTime; }

  int GetNbInterruptionChecks() const { return m_NbChecks.load(); }
  std::vector<KIVDUXTool*> GetToolChanges() const;
  std::vector<int> GetProgress() const;

  double m_MinimalPlayableTime = 0.0;

private:
  std::atomic<int> m_InterruptAfter{-1};
  std::atomic<int> m_NbChecks{0};
  mutable std::mutex m_Mutex;
  std::vector<KIVDUXTool*> m_ToolChanges;
  std::vector<int> m_Progress;
};
