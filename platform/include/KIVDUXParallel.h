#pragma once
#include <cstddef>
#include <deque>
#include <iterator>
#include <type_traits>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>

// True when DUX_DISABLE_PPL is present; read once per process.
bool IsParallelismDisabled();
// Test hook: forgets the cached answer so that the next call reads the environment again.
void KIVDUXResetParallelismSwitch();

// Whether a loop of `count` items should run in parallel.
inline bool KIVDUXUseParallelLoop(size_t count, size_t threshold) {
  return count >= threshold && count > 1 && !IsParallelismDisabled();
}

// Calls f(i) for i in [0, count): a TBB loop when the switch is off and count
// reaches the threshold, else in order in the calling thread.
template <class F> void KIVDUXParallelFor(size_t count, size_t threshold, F&& f) {
  if (!KIVDUXUseParallelLoop(count, threshold)) {
    for (size_t i = 0; i < count; ++i) f(i);
    return;
  }
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<size_t>(0, count),
                            [&f](const oneapi::tbb::blocked_range<size_t>& r) {
                              for (size_t i = r.begin(); i != r.end(); ++i) f(i);
                            });
}

// Calls f(item) for each element of a random-access container, same rule.
template <class Container, class F> void KIVDUXParallelForEach(Container& items, size_t threshold, F&& f) {
  const size_t n = static_cast<size_t>(std::size(items));
  KIVDUXParallelFor(n, threshold, [&](size_t i) { f(items[i]); });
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
  oneapi::tbb::parallel_for_each(initial.begin(), initial.end(),
                                 [&f](const T& item, oneapi::tbb::feeder<T>& tbbFeeder) {
                                   struct Adapter : KIVDUXFeeder<T> {
                                     oneapi::tbb::feeder<T>* inner;
                                     void Add(const T& x) override { inner->add(x); }
                                   } adapter;
                                   adapter.inner = &tbbFeeder;
                                   f(item, adapter);
                                 });
}
