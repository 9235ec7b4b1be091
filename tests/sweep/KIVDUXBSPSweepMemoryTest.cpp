#include "KIVDUXBSPSweepMemory.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
struct NullPlaneFactory : public KIVDUXBSPObjectFactory {
  void SetGlobalOBB(const KIVMathOBB&, double) override {}
  KIVDUXBSPPlane* CreatePlane(double, double, double, double, bool&, int) override {
    ++calls;
    return nullptr;
  }
  KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane*, KIVDUXBSPPlane*, KIVDUXBSPPlane*, bool& ok) override {
    ok = false;
    return nullptr;
  }
  void Compact() override {}
  bool NormalizeVector(KIVMathVector& v, bool) override { return v.Normalize(); }
  size_t GetNbSharedPlanes() const override { return 0; }
  const KIVMathOBB& GetGlobalOBB() const override { return box; }
  KIVMathOBB box;
  int calls = 0;
};
}  // namespace

// Which requests share the first request's plane: the plane of (0, 0, -1) through the origin.
// Only the very same plane does: a floor 1e-4 deeper is another floor.
TEST(KIVDUXBSPSweepMemory, MatchesOnlyTheSamePlane) {
  struct Case {
    const char* name;
    KIVMathVector normal;
    KIVMathPoint point;
    bool same;
  };
  const Case cases[] = {
      {"same request", {0, 0, -1}, {0, 0, 0}, true},
      {"elsewhere in the plane", {0, 0, -1}, {40, -7, 0}, true},
      {"1e-4 along the normal", {0, 0, -1}, {0, 0, 1e-4}, false},
      {"0.01 along the normal", {0, 0, -1}, {0, 0, 0.01}, false},
      {"normal off by a cross product of 1e-6", {0, 1e-3, -1}, {0, 0, 0}, false},
      {"normal off by less", {0, 9e-4, -1}, {0, 0, 0}, false},
      {"opposite normal through the plane", {0, 0, 1}, {0, 0, 0}, false},
  };
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXBSPSweepMemory memory(factory.get());
    KIVDUXBSPPlane* first = memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, 0});
    KIVDUXBSPPlane* second = memory.GetOrCreateBottomPlane(c.normal, c.point);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(c.same, first == second);
    // A plane handed out faces the way it was asked for.
    EXPECT_GT(second->GetNormal().Dot(c.normal), 0);
    first->Release();
    second->Release();
  }
}

// Each hit carries one reference for the caller; the cache keeps its own until KillData,
// after which the plane is made again.
TEST(KIVDUXBSPSweepMemory, ReferencesAndKillData) {
  KIVDUXBSPSweepMemory memory(nullptr);
  KIVDUXBSPPlane* plane = memory.GetOrCreateBottomPlane({0, 0, -1}, {1, 2, 3});
  ASSERT_NE(nullptr, plane);
  EXPECT_EQ(1, plane->GetRefCount());  // the cache and the caller
  for (int k = 0; k < 5; ++k) memory.GetOrCreateBottomPlane({0, 0, -1}, {static_cast<double>(k), 0, 3});
  EXPECT_EQ(6, plane->GetRefCount());
  for (int k = 0; k < 5; ++k) plane->Release();
  EXPECT_EQ(1, plane->GetRefCount());
  memory.KillData();
  EXPECT_EQ(0, plane->GetRefCount());  // only the caller now
  EXPECT_EQ(0u, memory.GetNbCachedPlanes());
  KIVDUXBSPPlane* again = memory.GetOrCreateBottomPlane({0, 0, -1}, {1, 2, 3});
  EXPECT_NE(plane, again);
  plane->Release();
  again->Release();
}

// A factory that makes nothing: the request gets null and nothing is cached, so the next
// request asks the factory again instead of reading a null plane.
TEST(KIVDUXBSPSweepMemory, NeverCachesANullPlane) {
  NullPlaneFactory factory;
  KIVDUXBSPSweepMemory memory(&factory);
  EXPECT_EQ(nullptr, memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, 0}));
  EXPECT_EQ(nullptr, memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, 0}));
  EXPECT_EQ(2, factory.calls);
  EXPECT_EQ(0u, memory.GetNbCachedPlanes());
}

// The cache is bounded: the oldest planes leave it, and a caller's plane outlives its entry.
TEST(KIVDUXBSPSweepMemory, BoundedCache) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPSweepMemory memory(factory.get());
  KIVDUXBSPPlane* first = memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, 0});
  const size_t n = KIVDUXBSPSweepMemory::GetCapacity() + 100;
  for (size_t k = 1; k <= n; ++k)
    memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, -0.001 * static_cast<double>(k)})->Release();
  EXPECT_EQ(KIVDUXBSPSweepMemory::GetCapacity(), memory.GetNbCachedPlanes());
  KIVDUXBSPPlane* again = memory.GetOrCreateBottomPlane({0, 0, -1}, {0, 0, 0});
  // Made again by the factory, which still holds the first one: the same object.
  EXPECT_EQ(first, again);
  EXPECT_NEAR(0.0, again->GetSquareDistanceTo({5, 5, 0}), 0.0);
  first->Release();
  again->Release();
}
