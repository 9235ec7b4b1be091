// The isolated group keeps a waiting thread to this group's own tasks: it never
// picks up an outer loop's iteration that might wait on it in turn.
#define TBB_PREVIEW_ISOLATED_TASK_GROUP 1
#include "KIVDUXTaskGroup.h"
#include "KIVDUXParallel.h"

#include <memory>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

struct KIVDUXTaskGroup::Impl {
  oneapi::tbb::isolated_task_group group;
  KIVDUXForkJoinMarks marks;
};

KIVDUXTaskGroup::KIVDUXTaskGroup(bool honourSerialSwitch)
    : m_Impl(new Impl), m_Inline((honourSerialSwitch && IsParallelismDisabled()) || KIVDUXInSerialScope()) {}

KIVDUXTaskGroup::~KIVDUXTaskGroup() { Wait(); }

void KIVDUXTaskGroup::Run(std::function<void()> task) {
  if (m_Inline) {
    task();
    return;
  }
  KIVDUXForkJoinMarks* marks = &m_Impl->marks;
  // The task's body, and TBB's task object holding it, are made before the fork mark and
  // spawned after it: the task reads them only after entering, so the hand-off is
  // ordered however late the task starts.
  oneapi::tbb::task_handle handle = m_Impl->group.defer([marks, body = std::move(task)] {
    marks->EnterTask();
    {
      KIVDUXDeferredCountScope counts;
      body();
    }
    marks->LeaveTask();
  });
  marks->Fork();
  m_Impl->group.run(std::move(handle));
}

void KIVDUXTaskGroup::Wait() {
  if (m_Inline) return;
  // The waiting thread runs the group's tasks itself rather than blocking, and only them.
  m_Impl->group.wait();
  m_Impl->marks.Join();
}

void KIVDUXTaskGroup::RunAllAndWait(std::vector<std::function<void()>>& tasks, bool honourSerialSwitch) {
  if (tasks.empty()) return;
  if ((honourSerialSwitch && IsParallelismDisabled()) || KIVDUXInSerialScope()) {
    for (auto& t : tasks) t();
    return;
  }
  // Spawning and waiting inside one isolated region: the waiter helps with these
  // tasks only, never with outer work that might in turn wait on this thread.
  KIVDUXForkJoinMarks marks;
  marks.Fork();
  oneapi::tbb::this_task_arena::isolate([&tasks, &marks] {
    oneapi::tbb::task_group group;
    for (auto& t : tasks)
      group.run([&t, &marks] {
        marks.EnterTask();
        {
          KIVDUXDeferredCountScope counts;
          t();
        }
        marks.LeaveTask();
      });
    group.wait();
  });
  marks.Join();
}
