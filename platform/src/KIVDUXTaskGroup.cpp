#include "KIVDUXTaskGroup.h"
#include "KIVDUXParallel.h"

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

struct KIVDUXTaskGroup::Impl {
  oneapi::tbb::task_group group;
};

KIVDUXTaskGroup::KIVDUXTaskGroup(bool honourSerialSwitch)
    : m_Impl(new Impl), m_Inline(honourSerialSwitch && IsParallelismDisabled()) {}

KIVDUXTaskGroup::~KIVDUXTaskGroup() { Wait(); }

void KIVDUXTaskGroup::Run(std::function<void()> task) {
  if (m_Inline) {
    task();
    return;
  }
  m_Impl->group.run(std::move(task));
}

void KIVDUXTaskGroup::Wait() {
  if (m_Inline) return;
  // The waiting thread runs the group's tasks itself rather than blocking.
  m_Impl->group.wait();
}

void KIVDUXTaskGroup::RunAllAndWait(std::vector<std::function<void()>>& tasks, bool honourSerialSwitch) {
  if (tasks.empty()) return;
  if (honourSerialSwitch && IsParallelismDisabled()) {
    for (auto& t : tasks) t();
    return;
  }
  // Spawning and waiting inside one isolated region: the waiter helps with these
  // tasks only, never with outer work that might in turn wait on this thread.
  oneapi::tbb::this_task_arena::isolate([&tasks] {
    oneapi::tbb::task_group group;
    for (auto& t : tasks) group.run([&t] { t(); });
    group.wait();
  });
}
