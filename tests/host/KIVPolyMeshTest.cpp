/*
 * Exercises a reference-counted triangle mesh: removal during iteration, refusal of bad input, the
 * triangles around a vertex, copying without holes, and recognition of an exact box. Each test
 * starts from its own box mesh of 8 vertices and 12 triangles and may change it freely. Results
 * come back through output arguments, and a negative return value means refusal. Removed triangles
 * leave their index empty instead of shifting the later ones, and the expected indices below
 * depend on that.
 */
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVIPolyMeshVertexNeighbourhood.h"
#include "KIVPolyMeshCopier.h"
#include "KIVPolyMeshImpl.h"
#include <cmath>

namespace {
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
// The edges measure 1, 2 and 3, not 1 each. Tests rely on vertices 0 to 7 and triangles 0 to 11.
MeshRef UnitCube() { return MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 2, 3})); }
}  // namespace

class KIVPolyMeshTest : public KIVDUXTestHostLeakCheck {};

TEST_F(KIVPolyMeshTest, IteratorSurvivesRemovalOfWhatItYields) {
  MeshRef mesh = UnitCube();
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  ASSERT_GE(mesh->GetTriangleIterator(raw), 0);
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> it = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  // The export's road: remove each triangle as it is yielded; also remove one ahead.
  std::vector<int> seen;
  // Next() is called after the current triangle is already gone, so stepping must not depend on
  // that triangle still existing.
  for (it->Begin(); !it->IsAtEnd(); it->Next()) {
    const int t = it->GetCurrentIndex();
    seen.push_back(t);
    // With true the vertices do not outlive the last triangle, which is why the vertex count is 0
    // after the loop.
    ASSERT_GE(mesh->RemoveTriangle(t, true), 0);
    if (t == 3) {
      // Triangle 7 is still four steps ahead here, so the iterator must check what is alive as it
      // advances and not replay a list taken at Begin(). If it yielded 7, the removal above would
      // fail, since a triangle cannot be removed twice.
      ASSERT_GE(mesh->RemoveTriangle(7, true), 0);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}));
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
  EXPECT_EQ(it->GetCurrentIndex(), -1);
  // Emptied, the mesh numbers from 0 again.
  int v = -1;
  ASSERT_GE(mesh->AddVertex({1, 1, 1}, v), 0);
  EXPECT_EQ(v, 0);
  KIVMathBox box;
  // A single vertex without triangles is enough for a box; only a mesh with no vertices is
  // refused, as RefusesBadInput shows.
  EXPECT_GE(mesh->GetMeshBox(box), 0);
}

TEST_F(KIVPolyMeshTest, RefusesBadInput) {
  MeshRef mesh = UnitCube();
  int index = 0;
  EXPECT_LT(mesh->AddVertex({NAN, 0, 0}, index), 0);
  EXPECT_LT(mesh->AddVertex({0, INFINITY, 0}, index), 0);
  // Index 8 is one past the last vertex and -1 is below the first. The corners 0, 1, 1 exist but
  // repeat one, so they span no area.
  EXPECT_LT(mesh->AddTriangle(0, 1, 8, index), 0);
  EXPECT_LT(mesh->AddTriangle(-1, 1, 2, index), 0);
  EXPECT_LT(mesh->AddTriangle(0, 1, 1, index), 0);
  EXPECT_LT(mesh->RemoveTriangle(12, true), 0);
  // Index 0 becomes a hole: a second removal and a read both fail, while the other 11 triangles
  // stay.
  ASSERT_GE(mesh->RemoveTriangle(0, false), 0);
  EXPECT_LT(mesh->RemoveTriangle(0, false), 0);
  int v[3];
  EXPECT_LT(mesh->GetTriangle(0, v), 0);
  KIVMathPoint p;
  EXPECT_LT(mesh->GetVertexPosition(8, p), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 11);
  EXPECT_EQ(mesh->GetNbVertices(), 8);
  MeshRef empty = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  KIVMathBox box;
  EXPECT_LT(empty->GetMeshBox(box), 0);
}

TEST_F(KIVPolyMeshTest, NeighbourhoodFollowsTheMeshAndKeepsItAlive) {
  MeshRef mesh = UnitCube();
  KIVIPolyMeshVertexNeighbourhood* raw = nullptr;
  ASSERT_GE(mesh->GetVertexNeighbourhood(raw), 0);
  KIVDUXScopedRef<KIVIPolyMeshVertexNeighbourhood> around = KIVDUXScopedRef<KIVIPolyMeshVertexNeighbourhood>::Adopt(raw);
  std::vector<int> triangles;
  ASSERT_GE(around->GetTrianglesAroundVertex(0, triangles), 0);
  // The truth: the triangles that list vertex 0.
  std::vector<int> expected;
  // Indices are gathered in ascending order, and vectors compare element by element, so the
  // operator must return ascending order too.
  for (int t = 0; t < 12; ++t) {
    int v[3];
    mesh->GetTriangle(t, v);
    if (v[0] == 0 || v[1] == 0 || v[2] == 0) expected.push_back(t);
  }
  EXPECT_EQ(triangles, expected);
  mesh->RemoveTriangle(expected.front(), false);
  // The same operator is asked again after the removal, so it must follow the mesh's present
  // state. It must also replace the vector's old content, or the comparison below would find
  // leftovers.
  around->GetTrianglesAroundVertex(0, triangles);
  EXPECT_EQ(triangles, std::vector<int>(expected.begin() + 1, expected.end()));
  EXPECT_LT(around->GetTrianglesAroundVertex(99, triangles), 0);
  mesh.Reset();  // the operator still holds the mesh
  // The count covers all live meshes, so it reads 1 only if nothing else still holds one.
  EXPECT_EQ(KIVPolyMeshImpl::s_LiveObjects.GetLive(), 1);
  EXPECT_GE(around->GetTrianglesAroundVertex(0, triangles), 0);
}

TEST_F(KIVPolyMeshTest, CopierSkipsHolesAndRenumbers) {
  MeshRef source = UnitCube();
  source->RemoveTriangle(0, false);
  MeshRef target = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  std::vector<int> map;
  ASSERT_GE(KIVPolyMeshCopier::Copy(source.Get(), target.Get(), &map), 0);
  EXPECT_EQ(target->GetNbTriangles(), 11);
  EXPECT_EQ(target->GetNbVertices(), 8);
  int s[3], t[3];
  // The hole at 0 shifts the numbering by one: source triangle 1 becomes target triangle 0. The
  // map takes a source vertex to its target vertex, and comparing corner by corner also proves
  // that the turn is kept.
  source->GetTriangle(1, s);
  target->GetTriangle(0, t);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(map[s[k]], t[k]);
  EXPECT_LT(KIVPolyMeshCopier::Copy(nullptr, target.Get()), 0);
  EXPECT_LT(KIVPolyMeshCopier::Copy(source.Get(), source.Get()), 0);
}

TEST_F(KIVPolyMeshTest, AlignedBoxIsRecognisedExactly) {
  // The temporary reference lives until the end of the full expression, so the raw pointer stays
  // valid during the call.
  EXPECT_TRUE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(UnitCube().Get()));
  EXPECT_FALSE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(nullptr));

  // Each mutation of a box mesh that stops it being exactly its box.
  struct Mutation {
    const char* name;
    void (*apply)(KIVIPolyMesh*);
  };
  const Mutation mutations[] = {
      {"a triangle turned inward",
       [](KIVIPolyMesh* m) {
         int v[3], t = 0;
         m->GetTriangle(0, v);
         m->RemoveTriangle(0, false);
         // Swapping the last two corners reverses the turn. The counts are still 12 and 8, so
         // counting alone cannot detect it.
         m->AddTriangle(v[0], v[2], v[1], t);
       }},
      {"two triangles of a face overlapping instead of sharing a diagonal",
       [](KIVIPolyMesh* m) {
         // Face x = 0 holds corners 0, 4, 6, 2 as (0, 4, 6) and (0, 6, 2); (0, 4, 2) keeps
         // the outward turn but overlaps the first one.
         int t = 0;
         m->RemoveTriangle(1, false);
         // Each half of this 2 by 3 face has area 3, so the counts, the turn and the total area
         // are all unchanged. Only the way the two triangles meet differs.
         m->AddTriangle(0, 4, 2, t);
       }},
      {"a missing triangle", [](KIVIPolyMesh* m) { m->RemoveTriangle(5, false); }},
      {"an extra vertex", [](KIVIPolyMesh* m) { int v = 0; m->AddVertex({0.5, 0.5, 0.5}, v); }},
  };
  for (const Mutation& mutation : mutations) {
    // A fresh mesh each time keeps the mutations from adding up.
    MeshRef mesh = UnitCube();
    mutation.apply(mesh.Get());
    EXPECT_FALSE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(mesh.Get())) << mutation.name;
  }
  // Finely tiled, the same box is not "the" box mesh.
  MeshRef tiled = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeVoxelSurface(2, 1, 1, [](int, int, int) { return true; }));
  EXPECT_FALSE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(tiled.Get()));
  // A degenerate box (flat) is not one either.
  MeshRef flat = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 0}));
  EXPECT_FALSE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(flat.Get()));
}
