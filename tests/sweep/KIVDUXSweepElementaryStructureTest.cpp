#include "KIVDUXSweepElementaryStructure.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"

#include <gtest/gtest.h>
#include <utility>

namespace {
struct Held {
  // The creation references are the test's own.
  Held() : polyhedron(new KIVDUXBSPPolyhedron()), tree(new KIVDUXBSPTree()), plane(new KIVDUXBSPPlane(0, 0, 1, 0)) {}
  ~Held() {
    polyhedron->Release();
    tree->Release();
    plane->Release();
  }
  // A structure that holds one reference to each, handed over.
  KIVDUXSweepElementaryStructure Filled() {
    KIVDUXSweepElementaryStructure s;
    polyhedron->AddRef();
    tree->AddRef();
    s.SetPolyhedron(polyhedron, false);
    s.SetBSPTree(tree);
    s.GetBoundingPlanes().push_back(plane);
    s.SetSweepConvexity(true);
    s.SetSweepComputationState(true);
    return s;
  }
  KIVDUXBSPPolyhedron* polyhedron;
  KIVDUXBSPTree* tree;
  KIVDUXBSPPlane* plane;
};
}  // namespace

// Counts: the test's watch reference plus the held ones (a count of n means n + 1 holders).
TEST(KIVDUXSweepElementaryStructure, CopiesMovesAndAssignmentsBalanceTheirReferences) {
  Held held;
  const int base = held.polyhedron->GetRefCount();  // the test's reference alone
  {
    KIVDUXSweepElementaryStructure first = held.Filled();
    EXPECT_EQ(base + 1, held.polyhedron->GetRefCount());
    EXPECT_EQ(base + 1, held.tree->GetRefCount());
    {
      KIVDUXSweepElementaryStructure copy(first);
      KIVDUXSweepElementaryStructure assigned;
      assigned = first;
      assigned = assigned;
      EXPECT_EQ(base + 3, held.polyhedron->GetRefCount());
      EXPECT_EQ(base + 3, held.tree->GetRefCount());
      EXPECT_TRUE(copy.IsSweepConvex() && copy.HasSweepAsBeenComputed());
      EXPECT_EQ(1u, assigned.GetBoundingPlanes().size());
    }
    EXPECT_EQ(base + 1, held.polyhedron->GetRefCount());
    KIVDUXSweepElementaryStructure moved(std::move(first));
    EXPECT_EQ(nullptr, first.GetPolyhedron());
    EXPECT_TRUE(first.GetBoundingPlanes().empty());
    KIVDUXSweepElementaryStructure target = held.Filled();
    target = std::move(moved);
    EXPECT_EQ(base + 1, held.polyhedron->GetRefCount());
    EXPECT_EQ(held.tree, target.GetBSPTree());
  }
  EXPECT_EQ(base, held.polyhedron->GetRefCount());
  EXPECT_EQ(base, held.tree->GetRefCount());
  // The planes are never counted by the structures.
  EXPECT_EQ(0, held.plane->GetRefCount());
}

TEST(KIVDUXSweepElementaryStructure, SetPolyhedronReleasesOnlyWhenAsked) {
  Held held;
  const int base = held.polyhedron->GetRefCount();
  KIVDUXSweepElementaryStructure s = held.Filled();
  KIVDUXBSPPolyhedron* other = new KIVDUXBSPPolyhedron();
  s.SetPolyhedron(other, false);  // the old pointer is overwritten, its reference kept by nobody
  EXPECT_EQ(base + 1, held.polyhedron->GetRefCount());
  held.polyhedron->Release();     // the reference the structure dropped, released here
  s.SetPolyhedron(nullptr, true);  // releases other, which dies
  EXPECT_EQ(nullptr, s.GetPolyhedron());
  EXPECT_EQ(base, held.polyhedron->GetRefCount());
  // Handing the held polyhedron back in keeps exactly the reference handed over.
  held.polyhedron->AddRef();
  s.SetPolyhedron(held.polyhedron, true);
  held.polyhedron->AddRef();
  s.SetPolyhedron(held.polyhedron, true);
  EXPECT_EQ(base + 1, held.polyhedron->GetRefCount());
}

TEST(KIVDUXSweepElementaryStructure, EmptyStructureAndNewRecord) {
  KIVDUXSweepElementaryStructure empty;
  KIVDUXSweepElementaryStructure copy(empty);
  EXPECT_EQ(nullptr, copy.GetPolyhedron());
  EXPECT_EQ(nullptr, copy.GetBSPTree());
  EXPECT_FALSE(copy.HasSweepAsBeenComputed() || copy.IsSweepConvex());
  EXPECT_TRUE(copy.GetSweepOBB().IsEmpty());
  const KIVDUXBSPComputedSweepInfo info;
  EXPECT_EQ(2, info.m_MoveKind);
  EXPECT_EQ(nullptr, info.m_BottomPlane);
  EXPECT_FALSE(info.m_SameOrientation);
}
