#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBase.h"
#include "KIVDUXParallel.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXUnloadReports.h"
#include "KIVGetEnv.h"
#include "KIVRawCollPV.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Counts live objects so tests can see exactly when destruction happens.
struct Counted : KIVDUXBSPRefCounted {
  static inline int alive = 0;
  std::function<void()> onDestroy;
  Counted() { ++alive; }
  ~Counted() override {
    --alive;
    if (onDestroy) onDestroy();
  }
};

struct HostCounted : KIVDUXBase {
  static inline int alive = 0;
  HostCounted() { ++alive; }
  ~HostCounted() override { --alive; }
};

// Resets the process-once switches around a test that changes the environment.
struct ScopedEnvironment {
  ScopedEnvironment() { Reset(); }
  ~ScopedEnvironment() { KIVDUXTestEnvironment::Clear(); Reset(); }
  static void Reset() { KIVDUXResetEnvironmentCaches(); KIVDUXResetParallelismSwitch(); }
};

}  // namespace

TEST(KIVDUXCounting, ReleaseRule) {
  Counted* a = new Counted;
  EXPECT_EQ(a->GetRefCount(), 0);
  a->AddRef();
  a->AddRef();
  EXPECT_EQ(a->GetRefCount(), 2);
  a->Release();  // count 2: survives with 1
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(a->GetRefCount(), 1);
  a->Release();
  a->Release();  // count 0: destroyed
  EXPECT_EQ(Counted::alive, 0);
  KIVDUXBSPRefCounted::ReleaseObject<Counted>(nullptr);
}

TEST(KIVDUXCounting, ReplaceReferencesNewBeforeReleasingOld) {
  Counted* holder = new Counted;   // its only holder is `ref`
  Counted* ref = holder;
  KIVDUXBSPRefCounted::Replace(ref, ref);  // same pointer: nothing changes
  EXPECT_EQ(ref->GetRefCount(), 0);
  EXPECT_EQ(Counted::alive, 1);

  Counted* p = new Counted;
  int countOfPWhenOldDied = -1;
  Counted* seenInSlot = nullptr;
  holder->onDestroy = [&] { countOfPWhenOldDied = p->GetRefCount(); seenInSlot = ref; };
  KIVDUXBSPRefCounted::Replace(ref, p);
  EXPECT_EQ(countOfPWhenOldDied, 1);  // p was referenced before the old object died
  EXPECT_EQ(seenInSlot, p);           // and the slot already held p
  EXPECT_EQ(Counted::alive, 1);
  p->Release();                       // the creator's hold
  KIVDUXBSPRefCounted::Replace(ref, static_cast<Counted*>(nullptr));
  EXPECT_EQ(Counted::alive, 0);
}

TEST(KIVDUXCounting, ScopedHolderAndHostBase) {
  {
    auto r = KIVDUXScopedRef<Counted>::Adopt(new Counted);
    auto s = KIVDUXScopedRef<Counted>::Share(r.Get());
    EXPECT_EQ(r->GetRefCount(), 1);
    KIVDUXScopedRef<Counted> moved = std::move(s);
    EXPECT_FALSE(s);
    EXPECT_EQ(Counted::alive, 1);
  }
  EXPECT_EQ(Counted::alive, 0);

  HostCounted* h = new HostCounted;
  EXPECT_EQ(h->GetRefCount(), 1);
  h->AddRef();
  h->Release();
  EXPECT_EQ(HostCounted::alive, 1);
  h->Release();
  EXPECT_EQ(HostCounted::alive, 0);
}

TEST(KIVDUXEnvironment, PresenceValueAndOnceCaches) {
  ScopedEnvironment env;
  KIVDUXTestEnvironment::Set("DUX_TEST_SWITCH", "");
  EXPECT_NE(KIVGetEnv("DUX_TEST_SWITCH"), nullptr);  // an empty value counts as present
  KIVDUXTestEnvironment::Unset("DUX_TEST_SWITCH");
  EXPECT_EQ(KIVGetEnv("DUX_TEST_SWITCH"), nullptr);

  static KIVDUXOnceEnvInteger step("DUX_TEST_INTEGER");
  KIVDUXTestEnvironment::Set("DUX_TEST_INTEGER", "12abc");
  EXPECT_TRUE(step.IsPresent());
  EXPECT_EQ(step.Value(), 12);
  KIVDUXTestEnvironment::Set("DUX_TEST_INTEGER", "-4");
  EXPECT_EQ(step.Value(), 12);  // read once per process
  KIVDUXResetEnvironmentCaches();
  EXPECT_EQ(step.Value(), -4);
  KIVDUXTestEnvironment::Set("DUX_TEST_INTEGER", "none");
  KIVDUXResetEnvironmentCaches();
  EXPECT_TRUE(step.IsPresent());
  EXPECT_EQ(step.Value(), 0);

  KIVUnicodeString s("x");
  int v = 5;
  EXPECT_FALSE(s.ConvertToNum(v, "%d"));
  EXPECT_EQ(v, 0);
}

TEST(KIVDUXParallelHelpers, SerialSwitchAndThreshold) {
  ScopedEnvironment env;
  auto threadsUsed = [](size_t count, size_t threshold) {
    std::mutex m;
    std::set<std::thread::id> ids;
    std::atomic<size_t> calls{0};
    KIVDUXParallelFor(count, threshold, [&](size_t) {
      // A little work per item, so several workers get a share.
      volatile double x = 0;
      for (int k = 0; k < 20000; ++k) x = x + k;
      std::lock_guard<std::mutex> lock(m);
      ids.insert(std::this_thread::get_id());
      ++calls;
    });
    EXPECT_EQ(calls.load(), count);
    return ids;
  };
  const auto caller = std::this_thread::get_id();

  KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
  ScopedEnvironment::Reset();
  EXPECT_TRUE(IsParallelismDisabled());
  auto serial = threadsUsed(2000, 8);
  EXPECT_EQ(serial, std::set<std::thread::id>{caller});
  {
    KIVDUXTaskGroup group;
    std::thread::id ran;
    group.Run([&] { ran = std::this_thread::get_id(); });
    group.Wait();
    EXPECT_TRUE(group.RunsInline());
    EXPECT_EQ(ran, caller);
  }
  {
    // Groups that do not honour the switch stay asynchronous.
    KIVDUXTaskGroup group(false);
    EXPECT_FALSE(group.RunsInline());
  }

  KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
  ScopedEnvironment::Reset();
  EXPECT_FALSE(IsParallelismDisabled());
  EXPECT_EQ(threadsUsed(7, 8), std::set<std::thread::id>{caller});  // below the threshold
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(threadsUsed(2000, 8).size(), 1u);
  }
  {
    // A serial scope keeps loops and groups in the caller, nested or not, until it ends.
    KIVDUXSerialScope outer;
    {
      KIVDUXSerialScope inner;
    }
    EXPECT_TRUE(KIVDUXInSerialScope());
    EXPECT_EQ(threadsUsed(2000, 8), std::set<std::thread::id>{caller});
    KIVDUXTaskGroup group;
    EXPECT_TRUE(group.RunsInline());
  }
  EXPECT_FALSE(KIVDUXInSerialScope());
}

TEST(KIVDUXParallelHelpers, FeederRunsEveryItemOnBothRoads) {
  ScopedEnvironment env;
  for (const char* disabled : {"1", static_cast<const char*>(nullptr)}) {
    if (disabled) KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", disabled);
    else KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
    ScopedEnvironment::Reset();
    // Each item n > 1 feeds n/2 and n - n/2: the leaves of the split tree are 1s.
    std::atomic<int> ones{0};
    std::vector<int> initial = {64, 100, 37, 5, 9, 12, 1, 80};
    KIVDUXParallelDo(initial, 4, [&](int n, KIVDUXFeeder<int>& feeder) {
      if (n <= 1) { ones += n; return; }
      feeder.Add(n / 2);
      feeder.Add(n - n / 2);
    });
    EXPECT_EQ(ones.load(), 64 + 100 + 37 + 5 + 9 + 12 + 1 + 80);
  }
}

TEST(KIVDUXTaskGroupTest, NestedWaitsInsideParallelLoops) {
  ScopedEnvironment env;
  std::atomic<int> done{0};
  KIVDUXParallelFor(64, 2, [&](size_t) {
    std::vector<std::function<void()>> tasks;
    for (int k = 0; k < 16; ++k) tasks.push_back([&] { ++done; });
    KIVDUXTaskGroup::RunAllAndWait(tasks);
  });
  EXPECT_EQ(done.load(), 64 * 16);
  KIVDUXTaskFuture<int> f([] { return 41 + 1; });
  EXPECT_EQ(f.Get(), 42);
}

// The marks of one fork order nothing else: a task entering another fork's work is not
// ordered after this fork, so a race between the two threads stays visible. The relaxed
// flag only sequences the two threads; ThreadSanitizer gives it no ordering.
#if defined(__SANITIZE_THREAD__)
namespace {
[[noreturn]] void RaceAcrossTwoForks() {
  static int shared = 0;
  std::atomic<int> forked{0};
  std::thread writer([&] {
    shared = 1;
    KIVDUXForkJoinMarks own;
    own.Fork();
    forked.store(1, std::memory_order_relaxed);
  });
  std::thread reader([&] {
    while (forked.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    KIVDUXForkJoinMarks other;
    other.EnterTask();
    std::printf("%d\n", shared);
  });
  writer.join();
  reader.join();
  std::fflush(stdout);
  std::_Exit(0);
}
}  // namespace
#endif

TEST(KIVDUXForkJoinMarksTest, TasksOfAnotherForkAreNotOrderedAfterThisOne) {
#if defined(__SANITIZE_THREAD__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaceAcrossTwoForks(), ::testing::ExitedWithCode(0), "ThreadSanitizer: data race");
#else
  GTEST_SKIP() << "only ThreadSanitizer reads the marks";
#endif
}

TEST(KIVDUXPerfoTest, NestedTimersCountersAndMemory) {
  KIVDUXPerfo spy;
  spy.StartTimer("MoveTool", "Global", 0);
  spy.StartTimer("MoveTool", "Global", 1);  // nested: same interval
  spy.StopTimer("MoveTool", "Global");
  spy.StopTimer("MoveTool", "Global");
  spy.StopTimer("MoveTool", "Global");      // unmatched stop is ignored
  KIVDUXPerfo::Timer t;
  ASSERT_TRUE(spy.GetTimer("MoveTool", "Global", t));
  EXPECT_EQ(t.calls, 1u);
  EXPECT_EQ(t.depth, 0);
  EXPECT_GE(t.seconds, 0.0);

  spy.UpdateCounterInt("ExportAsMesh", "MaxNbTriangles", 12, KIVDUXPerfoMaximum);
  spy.UpdateCounterInt("ExportAsMesh", "MaxNbTriangles", 7, KIVDUXPerfoMaximum);
  double c = 0;
  ASSERT_TRUE(spy.GetCounter("ExportAsMesh", "MaxNbTriangles", c));
  EXPECT_EQ(c, 12.0);

  spy.UpdateMaxMemUsed("StockInit", 0);
  uint64_t bytes = 0;
  ASSERT_TRUE(spy.GetMaxMemory("StockInit", bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_NE(spy.Dump().find("MaxNbTriangles"), std::string::npos);
}

TEST(KIVDUXUnloadReportsTest, RunOnceInRegistrationOrder) {
  std::string order;
  {
    KIVDUXUnloadReportList list;
    list.Register([&] { order += "boolean;"; });
    list.Register([&] { order += "tree;"; });
    list.Register([&] { order += "node;"; });
  }
  EXPECT_EQ(order, "boolean;tree;node;");
  KIVRawCollPV coll;
  int a = 0, b = 0;
  coll.Append(&a);
  coll.Append(&b);
  EXPECT_EQ(coll.Size(), 2);
  EXPECT_EQ(coll[1], &a);  // 1-based
  EXPECT_EQ(coll[2], &b);
}
