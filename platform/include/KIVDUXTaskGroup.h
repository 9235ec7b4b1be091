#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <functional>
#include <memory>
#include <vector>

// Asynchronous tasks over TBB's task group. Waiting helps run the tasks (never a
// thread per task), inside an isolated arena, so a wait issued from a TBB worker
// cannot deadlock on work of an enclosing parallel loop.
class KIVDUXTaskGroup {
public:
  // honourSerialSwitch: when true and DUX_DISABLE_PPL is set, Run executes the task
  // at once in the calling thread; so it does in a serial scope (KIVDUXParallel.h).
  explicit KIVDUXTaskGroup(bool honourSerialSwitch = true);
  ~KIVDUXTaskGroup();   // waits for the tasks still running
  KIVDUXTaskGroup(const KIVDUXTaskGroup&) = delete;
  KIVDUXTaskGroup& operator=(const KIVDUXTaskGroup&) = delete;

  void Run(std::function<void()> task);
  void Wait();
  bool RunsInline() const { return m_Inline; }

  // Runs a batch of tasks (one tree level, say) and waits for all of them.
  static void RunAllAndWait(std::vector<std::function<void()>>& tasks, bool honourSerialSwitch = true);

private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
  bool m_Inline;
};

// A single asynchronous task whose result is awaited later (the future form).
template <class T> class KIVDUXTaskFuture {
public:
  explicit KIVDUXTaskFuture(std::function<T()> task, bool honourSerialSwitch = true)
      : m_Group(honourSerialSwitch), m_Result(std::make_shared<T>()) {
    auto result = m_Result;
    m_Group.Run([result, task = std::move(task)] { *result = task(); });
  }
  T Get() { m_Group.Wait(); return *m_Result; }

private:
  KIVDUXTaskGroup m_Group;
  std::shared_ptr<T> m_Result;
};
KIVDUX_EXPORTED_END
