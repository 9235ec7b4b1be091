#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPrimitivesTestTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* f) const { delete f; }
};
using FactoryPtr = std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter>;

TEST(KIVDUXBSPObjectFactory, ModesShareSameOrientationAndFlipOnlyInMode3) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  bool flipped = true;
  PlaneRef p = PlaneRef::Adopt(factory->CreatePlane(1, 2, 3, 4, flipped, 0));
  EXPECT_FALSE(flipped);
  for (int mode : {0, 2, 3}) {
    PlaneRef q = PlaneRef::Adopt(factory->CreatePlane(0x1p-60, 0x1p-59, 3 * 0x1p-60, 0x1p-58, flipped, mode));
    EXPECT_EQ(q.Get(), p.Get());
    EXPECT_FALSE(flipped);
    PlaneRef r = PlaneRef::Adopt(factory->CreatePlane(3, 6, 9, 12, flipped, mode));
    EXPECT_EQ(r.Get(), p.Get());
  }
  // Opposite equation: a new plane facing the asked way in modes 0 and 2, the shared
  // one with the flag in mode 3.
  PlaneRef n0 = PlaneRef::Adopt(factory->CreatePlane(-1, -2, -3, -4, flipped, 3));
  EXPECT_EQ(n0.Get(), p.Get());
  EXPECT_TRUE(flipped);
  for (int mode : {0, 2}) {
    PlaneRef n = PlaneRef::Adopt(factory->CreatePlane(-1, -2, -3, -4, flipped, mode));
    EXPECT_FALSE(flipped);
    EXPECT_NE(n.Get(), p.Get());
    EXPECT_EQ(KIVDUXBSPPredicates::CoincidentOrientation(n.Get(), p.Get()), KIVDUXFalse);
    EXPECT_EQ((*n)[0], -1.0);  // the coefficients asked for
  }
  // Once both orientations exist, mode 3 returns the same-oriented one.
  PlaneRef n3 = PlaneRef::Adopt(factory->CreatePlane(-2, -4, -6, -8, flipped, 3));
  EXPECT_FALSE(flipped);
  EXPECT_NE(n3.Get(), p.Get());
  EXPECT_EQ(factory->GetNbSharedPlanes(), 2u);
  // Hash neighbours that are not proportional stay apart.
  PlaneRef near = PlaneRef::Adopt(factory->CreatePlane(1, 2, 3, 4 + 0x1p-40, flipped, 3));
  EXPECT_NE(near.Get(), p.Get());
  EXPECT_NE(near.Get(), n3.Get());
}

TEST(KIVDUXBSPObjectFactory, InvalidEquationGivesAnUnsharedInvalidPlane) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  bool flipped = true;
  PlaneRef p = PlaneRef::Adopt(factory->CreatePlane(0, 0, 0, 1, flipped, 3));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->IsValid());
  EXPECT_FALSE(flipped);
  EXPECT_EQ(factory->GetNbSharedPlanes(), 0u);
  PlaneRef q = PlaneRef::Adopt(factory->CreatePlane(INFINITY, 0, 0, 1, flipped, 0));
  EXPECT_FALSE(q->IsValid());
}

TEST(KIVDUXBSPObjectFactory, EightThreadsGetOneObjectPerPlaneAndOrientation) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(true));
  constexpr int kPlanes = 200, kThreads = 8;
  // Plane i: (1, i, i % 3 - 1, -1 - i % 4), pairwise not proportional, with scalings by
  // 2^k and 3, in both orientations.
  auto equation = [](int i, int variant, double e[4]) {
    const double base[4] = {1.0, double(i), double(i % 3 - 1), double(-1 - i % 4)};
    const double scale = (variant % 3 == 0 ? 3.0 : std::ldexp(1.0, variant * 37 % 200 - 100)) * (variant & 1 ? -1 : 1);
    for (int j = 0; j < 4; ++j) e[j] = base[j] * scale;
  };
  std::vector<std::vector<KIVDUXBSPPlane*>> got(kThreads, std::vector<KIVDUXBSPPlane*>(kPlanes * 2));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kPlanes * 2; ++k) {
        const int i = (k / 2 * 7 + t * 13) % kPlanes, sign = (k + t) & 1;
        double e[4];
        equation(i, 2 * (t + k % 5) + sign, e);
        bool flipped = true;
        got[t][2 * i + sign] = factory->CreatePlane(e[0], e[1], e[2], e[3], flipped, t % 2 ? 0 : 2);
        EXPECT_FALSE(flipped);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(factory->GetNbSharedPlanes(), size_t(kPlanes * 2));
  for (int k = 0; k < kPlanes * 2; ++k) {
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][k], got[0][k]);
    EXPECT_EQ(got[0][k]->GetRefCount(), kThreads);  // the table's hold (0) plus one per thread
    double e[4];
    equation(k / 2, k % 2, e);
    PlaneRef asked = MakePlane(e[0], e[1], e[2], e[3]);
    EXPECT_EQ(KIVDUXBSPPredicates::CoincidentOrientation(got[0][k], asked.Get()), KIVDUXTrue);
  }
  for (auto& v : got)
    for (KIVDUXBSPPlane* p : v) p->Release();
  for (int k = 0; k < kPlanes * 2; ++k) EXPECT_EQ(got[0][k]->GetRefCount(), 0);
}

TEST(KIVDUXBSPObjectFactory, TableGrowthUnderConcurrentLookUps) {
  // Enough planes to grow every shard several times while other threads read it.
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  constexpr int kPlanes = 20000, kThreads = 8;
  std::vector<std::vector<KIVDUXBSPPlane*>> got(kThreads, std::vector<KIVDUXBSPPlane*>(kPlanes));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kPlanes; ++k) {
        const int i = t % 2 ? k : kPlanes - 1 - k;  // half the threads meet the other half's new planes
        const double s = std::ldexp(1.0, t - 4) * (t == 3 ? 3 : 1);
        bool flipped = false;
        got[t][i] = factory->CreatePlane(s * 2, s * i, s * 0.5, -s * (i % 17), flipped, 3);
        EXPECT_FALSE(flipped);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(factory->GetNbSharedPlanes(), size_t(kPlanes));
  for (int i = 0; i < kPlanes; ++i)
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(got[t][i], got[0][i]);
      got[t][i]->Release();
    }
  factory->Compact();
  EXPECT_EQ(factory->GetNbSharedPlanes(), 0u);
}

TEST(KIVDUXBSPObjectFactory, CompactionFreesOnlyTableHeldPlanesAndPlanesOutliveTheFactory) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  bool flipped = false;
  std::vector<PlaneRef> kept;
  for (int i = 0; i < 50; ++i) {
    PlaneRef p = PlaneRef::Adopt(factory->CreatePlane(1, double(i), 0, 1, flipped, 0));
    if (i % 3 == 0) kept.push_back(std::move(p));
  }
  // An uncounted pointer stays valid until compaction: the table holds it.
  KIVDUXBSPPlane* borrowed = nullptr;
  {
    PlaneRef p = PlaneRef::Adopt(factory->CreatePlane(5, 6, 7, 8, flipped, 0));
    borrowed = p.Get();
  }
  EXPECT_EQ((*borrowed)[3], 8.0);
  EXPECT_EQ(factory->GetNbSharedPlanes(), 51u);
  factory->Compact();
  EXPECT_EQ(factory->GetNbSharedPlanes(), kept.size());
  for (const PlaneRef& p : kept) EXPECT_EQ(p->GetRefCount(), 1);  // ours and the table's
  PlaneRef again = PlaneRef::Adopt(factory->CreatePlane(2, 6, 0, 2, flipped, 0));  // (1, 3, 0, 1) scaled
  EXPECT_EQ(again.Get(), kept[1].Get());
  again.Reset();
  factory.reset();
  for (const PlaneRef& p : kept) EXPECT_EQ(p->GetRefCount(), 0);  // ours alone
  EXPECT_EQ((*kept[1])[1], 3.0);
}

// Inside parallel tasks the counts of the table's planes are summed per thread and written
// when each task ends: after the loops every count is whole again, points made in one task
// and released in another included, with more planes than a thread's summing table has
// room for, and loops nested in a task group.
TEST(KIVDUXBSPObjectFactory, CountsOfSharedPlanesChangedInParallelTasksAreWholeAfterwards) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  constexpr int kPlanes = 600;
  constexpr size_t kItems = 60000;
  std::vector<KIVDUXBSPPlane*> planes;
  bool flipped = false;
  for (int i = 0; i < kPlanes; ++i) planes.push_back(factory->CreatePlane(1, 0.5 * i, 0.25 * (i % 7), i - 3.0, flipped, 0));
  for (KIVDUXBSPPlane* p : planes) ASSERT_EQ(p->GetRefCount(), 1);  // ours and the table's
  std::vector<KIVDUXBSPPoint*> points(kItems, nullptr);
  std::atomic<int> invalid{0};
  auto plane = [&](size_t i, int k) { return planes[(i * 7 + static_cast<size_t>(k) * 131) % kPlanes]; };
  KIVDUXTaskGroup group(false);
  for (int half = 0; half < 2; ++half)
    group.Run([&, half] {
      KIVDUXParallelFor(kItems / 2, 1, [&](size_t j) {
        const size_t i = j + static_cast<size_t>(half) * (kItems / 2);
        for (int k = 0; k < 3; ++k) plane(i, 0)->AddRef();
        for (int k = 0; k < 2; ++k) plane(i, 0)->Release();
        bool ok = false;
        points[i] = factory->CreatePoint(plane(i, 0), plane(i, 1), plane(i, 2), ok);
        if (!points[i]) invalid.fetch_add(1);
      }, KIVDUXSerialSwitch::Ignore);
    });
  group.Wait();
  std::vector<int> expected(kPlanes, 1);
  for (size_t i = 0; i < kItems; ++i) {
    for (int k = 0; k < 3; ++k) ++expected[(i * 7 + static_cast<size_t>(k) * 131) % kPlanes];
    ++expected[(i * 7) % kPlanes];  // the loop's extra reference
  }
  for (int i = 0; i < kPlanes; ++i) EXPECT_EQ(planes[i]->GetRefCount(), expected[i]) << i;
  ASSERT_EQ(invalid.load(), 0);
  // Released in reverse order, so mostly by other threads than those that made them.
  KIVDUXParallelFor(kItems, 1, [&](size_t j) {
    const size_t i = kItems - 1 - j;
    plane(i, 0)->Release();
    points[i]->Release();
  }, KIVDUXSerialSwitch::Ignore);
  for (KIVDUXBSPPlane* p : planes) EXPECT_EQ(p->GetRefCount(), 1);
  for (KIVDUXBSPPlane* p : planes) p->Release();
  EXPECT_EQ(factory->GetNbSharedPlanes(), size_t(kPlanes));
  factory->Compact();
  EXPECT_EQ(factory->GetNbSharedPlanes(), 0u);
}

// The sums stay in the threads' tables after the loops. Compaction and the factory's end
// write them first: compaction lets go exactly the planes nobody holds, even while another
// thread's loops use another factory's planes (their tables are written between their
// tasks), and the end leaves a plane still held with its exact count (a sum written after
// an unmarked plane's end would land in freed memory, one never written would leak it).
TEST(KIVDUXBSPObjectFactory, SumsHeldByThreadsAreWrittenBeforeTheTableLetsPlanesGo) {
  FactoryPtr other(KIVDUXCreateObjectFactory(false));
  bool flipped = false;
  std::vector<PlaneRef> busy;
  for (int i = 0; i < 64; ++i) busy.push_back(PlaneRef::Adopt(other->CreatePlane(0, 1, 0.5 * i, 1.0 + i, flipped, 0)));
  std::atomic<bool> stop{false};
  std::thread user([&] {
    while (!stop.load())
      KIVDUXParallelFor(busy.size() * 64, 1, [&](size_t i) {
        busy[i % busy.size()]->AddRef();
        busy[i % busy.size()]->Release();
      }, KIVDUXSerialSwitch::Ignore);
  });
  constexpr size_t kPlanes = 20000;  // more than a thread's table holds: some sums are pushed out early
  auto makePlanes = [&](KIVDUXBSPObjectFactory& factory, int round) {
    std::vector<KIVDUXBSPPlane*> planes;
    for (size_t i = 0; i < kPlanes; ++i)
      planes.push_back(factory.CreatePlane(1, 0.25 * static_cast<double>(i), round, 3.0 + static_cast<double>(i), flipped, 0));
    // Odd planes keep one reference more, even ones none.
    KIVDUXParallelFor(kPlanes, 1, [&](size_t i) {
      planes[i]->AddRef();
      planes[i]->AddRef();
      planes[i]->Release();
      if (i % 2 == 0) planes[i]->Release();
    }, KIVDUXSerialSwitch::Ignore);
    for (KIVDUXBSPPlane* p : planes) p->Release();
    return planes;
  };
  for (int round = 0; round < 3; ++round) {
    FactoryPtr factory(KIVDUXCreateObjectFactory(false));
    std::vector<KIVDUXBSPPlane*> planes = makePlanes(*factory, round);
    factory->Compact();
    EXPECT_EQ(factory->GetNbSharedPlanes(), kPlanes / 2);
    for (size_t i = 1; i < kPlanes; i += 2) EXPECT_EQ(planes[i]->GetRefCount(), 1) << i;  // the loop's and the table's
    KIVDUXParallelFor(kPlanes / 2, 1, [&](size_t j) { planes[2 * j + 1]->Release(); }, KIVDUXSerialSwitch::Ignore);
  }
  stop = true;
  user.join();
  for (const PlaneRef& p : busy) EXPECT_EQ(p->GetRefCount(), 1);  // ours and the table's

  // Plane 1's loop reference goes last, in a task, with nothing after it to push its sum out.
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  std::vector<KIVDUXBSPPlane*> planes = makePlanes(*factory, 3);
  EXPECT_EQ(planes[1]->GetRefCount(), 1);  // the loop's and the table's, every sum written
  PlaneRef kept = PlaneRef::Share(planes[1]);
  KIVDUXParallelFor(kPlanes / 2 - 1, 1, [&](size_t j) { planes[2 * j + 3]->Release(); }, KIVDUXSerialSwitch::Ignore);
  KIVDUXParallelFor(2, 1, [&](size_t j) { if (j == 1) planes[1]->Release(); }, KIVDUXSerialSwitch::Ignore);
  factory.reset();
  EXPECT_EQ(kept->GetRefCount(), 0);  // ours alone
}

TEST(KIVDUXBSPObjectFactory, NormalizeVectorSnapsSmallComponents) {
  FactoryPtr factory(KIVDUXCreateObjectFactory(false));
  KIVMathVector v(1e-13, 0, 2);
  EXPECT_TRUE(factory->NormalizeVector(v, true));
  EXPECT_EQ(v, KIVMathVector(0, 0, 1));
  KIVMathVector w(1e-13, 0, 0);
  EXPECT_FALSE(factory->NormalizeVector(w, true));
  KIVMathVector u(1e-13, 0, 0);
  EXPECT_TRUE(factory->NormalizeVector(u, false));
  EXPECT_EQ(u, KIVMathVector(1, 0, 0));
  KIVMathOBB box(KIVMathBox(0, 0, 0, 1, 2, 3));
  factory->SetGlobalOBB(box);
  EXPECT_EQ(factory->GetGlobalOBB().GetHalfExtent(2), 1.5);
}

}  // namespace
