#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPRefCounted.h"

#include <cstddef>
#include <deque>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_arena.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Fork-join edges for ThreadSanitizer. TBB's scheduler is not instrumented, so the
// hand-off of a loop's data to its tasks and back is invisible to it; these marks
// state exactly that edge (caller -> every task -> caller) and nothing more, so races
// between the tasks themselves are still reported. Each fork has marks of its own: a
// task entering acquires only the forks of its own loop or group, never another
// thread's fork elsewhere, which would order unrelated tasks. A task finds its marks
// through its captures; reading those is TBB's own hand-off of the task object, which
// the suppressions cover. They compile to nothing otherwise.
class KIVDUXForkJoinMarks {
public:
#if defined(__SANITIZE_THREAD__)
  void Fork() { __tsan_release(&m_Fork); }
  void EnterTask() { __tsan_acquire(&m_Fork); }
  void LeaveTask() { __tsan_release(&m_Join); }
  void Join() { __tsan_acquire(&m_Join); }
#else
  void Fork() {}
  void EnterTask() {}
  void LeaveTask() {}
  void Join() {}
#endif
private:
  // Only their addresses are used, as the synchronisation objects of the two edges.
  char m_Fork = 0;
  char m_Join = 0;
};

// Whether a loop may run in parallel when the serial switch is set: nearly every loop
// honours DUX_DISABLE_PPL; a few stay parallel by design.
enum class KIVDUXSerialSwitch { Honour, Ignore };

// True when DUX_DISABLE_PPL is present; read once per process.
bool IsParallelismDisabled();
// Test hook: forgets the cached answer so that the next call reads the environment again.
void KIVDUXResetParallelismSwitch();

// While one lives, the calling thread runs every loop and task group of this layer in
// order itself: work too small to pay for tasks is done faster alone. Scopes nest.
class KIVDUXSerialScope {
public:
  KIVDUXSerialScope();
  ~KIVDUXSerialScope();
  KIVDUXSerialScope(const KIVDUXSerialScope&) = delete;
  KIVDUXSerialScope& operator=(const KIVDUXSerialScope&) = delete;

private:
  bool m_Previous;
};
bool KIVDUXInSerialScope();

// Whether a loop of `count` items should run in parallel.
inline bool KIVDUXUseParallelLoop(size_t count, size_t threshold,
                                  KIVDUXSerialSwitch serialSwitch = KIVDUXSerialSwitch::Honour) {
  return count >= threshold && count > 1 &&
         (serialSwitch == KIVDUXSerialSwitch::Ignore || !IsParallelismDisabled()) && !KIVDUXInSerialScope();
}

namespace KIVDUXParallelDetail {
// Both forms below: in order in the calling thread under the threshold or the serial
// switch, else a TBB loop with the fork-join marks and each task's count scope.
template <class F, class Partitioner>
void RunLoop(size_t count, size_t threshold, F& f, KIVDUXSerialSwitch serialSwitch, const Partitioner& partitioner) {
  if (!KIVDUXUseParallelLoop(count, threshold, serialSwitch)) {
    for (size_t i = 0; i < count; ++i) f(i);
    return;
  }
  KIVDUXForkJoinMarks marks;
  marks.Fork();
  oneapi::tbb::parallel_for(
      oneapi::tbb::blocked_range<size_t>(0, count),
      [&f, &marks](const oneapi::tbb::blocked_range<size_t>& r) {
        marks.EnterTask();
        {
          KIVDUXDeferredCountScope counts;
          for (size_t i = r.begin(); i != r.end(); ++i) f(i);
        }
        marks.LeaveTask();
      },
      partitioner);
  marks.Join();
}
}  // namespace KIVDUXParallelDetail

// Calls f(i) for i in [0, count): a TBB loop when the switch is off (or ignored) and
// count reaches the threshold, else in order in the calling thread.
template <class F>
void KIVDUXParallelFor(size_t count, size_t threshold, F&& f,
                       KIVDUXSerialSwitch serialSwitch = KIVDUXSerialSwitch::Honour) {
  KIVDUXParallelDetail::RunLoop(count, threshold, f, serialSwitch, oneapi::tbb::auto_partitioner());
}

// As KIVDUXParallelFor, with every item a task of its own: for a few dozen items of
// uneven, sizeable work (a leaf's growth, a child's decision), which the automatic
// chunks would leave several to one thread while the others wait at the loop's end.
template <class F>
void KIVDUXParallelForEachItem(size_t count, size_t threshold, F&& f,
                               KIVDUXSerialSwitch serialSwitch = KIVDUXSerialSwitch::Honour) {
  KIVDUXParallelDetail::RunLoop(count, threshold, f, serialSwitch, oneapi::tbb::simple_partitioner());
}

// Runs f so that a thread waiting inside it for one of its loops takes no unrelated
// task meanwhile: such a task would hold up the loop's caller, and everything that
// waits for it, until the task ends. For loops on a critical path.
template <class F> void KIVDUXIsolate(F&& f) { oneapi::tbb::this_task_arena::isolate(std::forward<F>(f)); }

// Calls f(item) for each element of a random-access container, same rule.
template <class Container, class F>
void KIVDUXParallelForEach(Container& items, size_t threshold, F&& f,
                           KIVDUXSerialSwitch serialSwitch = KIVDUXSerialSwitch::Honour) {
  const size_t n = static_cast<size_t>(std::size(items));
  KIVDUXParallelFor(n, threshold, [&](size_t i) { f(items[i]); }, serialSwitch);
}

// Work list whose items may add further items (TBB's feeder on the parallel road).
template <class T> class KIVDUXFeeder {
public:
  virtual ~KIVDUXFeeder() = default;
  virtual void Add(const T& item) = 0;
};

// Runs f(item, feeder) over the initial items and every item fed while running.
// The serial road treats items first-in-first-out in the calling thread.
template <class T, class F> void KIVDUXParallelDo(const std::vector<T>& initial, size_t threshold, F&& f) {
  if (!KIVDUXUseParallelLoop(initial.size(), threshold)) {
    struct SerialFeeder : KIVDUXFeeder<T> {
      std::deque<T> pending;
      void Add(const T& item) override { pending.push_back(item); }
    } feeder;
    feeder.pending.assign(initial.begin(), initial.end());
    while (!feeder.pending.empty()) {
      T item = feeder.pending.front();
      feeder.pending.pop_front();
      f(item, feeder);
    }
    return;
  }
  KIVDUXForkJoinMarks marks;
  marks.Fork();
  oneapi::tbb::parallel_for_each(initial.begin(), initial.end(),
                                 [&f, &marks](const T& item, oneapi::tbb::feeder<T>& tbbFeeder) {
                                   marks.EnterTask();
                                   struct Adapter : KIVDUXFeeder<T> {
                                     oneapi::tbb::feeder<T>* inner;
                                     KIVDUXForkJoinMarks* marks;
                                     // A fed item is handed to another task: mark the edge.
                                     void Add(const T& x) override { marks->Fork(); inner->add(x); }
                                   } adapter;
                                   adapter.inner = &tbbFeeder;
                                   adapter.marks = &marks;
                                   {
                                     KIVDUXDeferredCountScope counts;
                                     f(item, adapter);
                                   }
                                   marks.LeaveTask();
                                 });
  marks.Join();
}
KIVDUX_EXPORTED_END
