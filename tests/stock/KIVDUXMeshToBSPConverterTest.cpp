#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedronChecker.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXCoplanarTriangleMerger.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestMeshShapes.h"
#include "KIVDUXTestMeshWrapper.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshCopier.h"
#include <gtest/gtest.h>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

struct Conversion {
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter;
  PolyhedronRef polyhedron;
  KIVDUXErrorTypes code = KIVDUXFailure;
  std::string trace;
};

Conversion Convert(const KIVIPolyMesh* mesh) {
  Conversion c;
  KIVPYXScopedRecording recording;
  c.converter.reset(KIVCreateInstanceOfBrepToBSPConverter(mesh, nullptr));
  if (c.converter) {
    KIVDUXBSPPolyhedron* result = nullptr;
    c.code = c.converter->Run(result);
    c.polyhedron = PolyhedronRef::Adopt(result);
  }
  c.trace = recording.sink.Text();
  return c;
}

// Independent closure test: every side, as a pair of point objects, is run by exactly two
// polygons, once in each direction (orientations taken into account).
bool IsClosedWithSharedVertices(const KIVDUXBSPPolyhedron& polyhedron) {
  std::map<std::pair<const KIVDUXBSPPoint*, const KIVDUXBSPPoint*>, int> runs;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    std::vector<KIVDUXBSPPoint*> points = polyhedron.GetPolygon(k)->GetPoints();
    if (polyhedron.GetPolygonOrientation(k) < 0) std::reverse(points.begin(), points.end());
    for (size_t i = 0; i < points.size(); ++i) ++runs[{points[i], points[(i + 1) % points.size()]}];
  }
  for (const auto& run : runs) {
    if (run.second != 1) return false;
    const auto back = runs.find({run.first.second, run.first.first});
    if (back == runs.end() || back->second != 1) return false;
  }
  return !runs.empty();
}

std::set<const KIVDUXBSPPlane*> EdgePlanes(const KIVDUXBSPPolyhedron& polyhedron) {
  std::set<const KIVDUXBSPPlane*> planes;
  for (const KIVDUXBSPPolygon* polygon : polyhedron.GetPolygons())
    for (int e = 0; e < polygon->GetNbEdges(); ++e) planes.insert(polygon->GetEdgePlane(e));
  return planes;
}

}  // namespace

// Closed meshes become closed polyhedra of the same volume: one polygon per triangle, one
// point object per mesh vertex, one edge plane per mesh edge.
TEST(KIVDUXMeshToBSPConverterTest, ClosedMeshesGiveClosedPolyhedraOfTheirVolume) {
  struct Case {
    const char* name;
    std::function<KIVIPolyMesh*()> make;
    double volume;
  };
  const std::vector<Case> cases = {
      {"unit cube", [] { return KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}); }, 1.0},
      {"shifted box", [] { return KIVDUXTestHostMeshes::MakeBox({-1.5, 0.25, 2}, {2, 3.125, 4.5}); }, 3.5 * 2.875 * 2.5},
      {"tetrahedron", [] { return KIVDUXTestMeshShapes::MakeTetrahedron(); }, 1.0 / 6.0},
      {"L of voxels", [] {
         return KIVDUXTestHostMeshes::MakeVoxelSurface(2, 1, 2, [](int i, int, int k) { return i == 0 || k == 0; });
       }, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshRef mesh = MeshRef::Adopt(c.make());
    Conversion conversion = Convert(mesh.Get());
    ASSERT_TRUE(conversion.converter);
    ASSERT_EQ(conversion.code, KIVDUXNoError) << conversion.trace;
    const KIVDUXBSPPolyhedron& polyhedron = *conversion.polyhedron;
    ASSERT_EQ(polyhedron.GetNbPolygons(), mesh->GetNbTriangles());
    for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) EXPECT_EQ(polyhedron.GetPolygonOrientation(k), 1);
    EXPECT_EQ(int(polyhedron.GetAllPoints().size()), mesh->GetNbVertices());
    EXPECT_EQ(int(EdgePlanes(polyhedron).size()), 3 * mesh->GetNbTriangles() / 2);
    EXPECT_TRUE(IsClosedWithSharedVertices(polyhedron));
    KIVDUXBSPPolyhedronChecker checker(polyhedron);
    EXPECT_EQ(checker.CheckClosure(), KIVDUXNoError);
    EXPECT_EQ(checker.CheckManifoldness(), KIVDUXNoError);
    KIVDUXBSPPolyhedronVolumeOpe volume(polyhedron);
    EXPECT_NEAR(volume.ComputeGeometricProperties().m_Volume, c.volume, 1e-12 * c.volume);
    // Every exact corner sits on its mesh vertex.
    for (const auto& entry : static_cast<KIVDUXCoplanarTriangleMerger&>(*conversion.converter).GetVertexPointMap()) {
      KIVMathPoint position;
      ASSERT_GE(mesh->GetVertexPosition(entry.first, position), 0);
      EXPECT_LT((entry.second->GetApproximatedPoint() - position).Norm(), 1e-13);
    }
    EXPECT_NE(conversion.trace.find("[i] KIVDUXCoplanarTriangleMerger::ComputeAllTrianglePlanes took "), std::string::npos);
    EXPECT_NE(conversion.trace.find("[i] KIVDUXCoplanarTriangleMerger::RunOnlyTriangles took "), std::string::npos);
  }
}

// On the unit cube every plane is exact, so the corners are exactly the mesh's vertices.
TEST(KIVDUXMeshToBSPConverterTest, UnitCubeCornersAreExact) {
  MeshRef mesh = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  Conversion conversion = Convert(mesh.Get());
  ASSERT_EQ(conversion.code, KIVDUXNoError);
  for (const auto& entry : static_cast<KIVDUXCoplanarTriangleMerger&>(*conversion.converter).GetVertexPointMap()) {
    KIVMathPoint p;
    mesh->GetVertexPosition(entry.first, p);
    for (int axis = 0; axis < 3; ++axis) {
      double e[4] = {0, 0, 0, -p[axis]};
      e[axis] = 1;
      KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
      EXPECT_EQ(KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane.Get(), entry.second), KIVDUXOnPlane);
    }
  }
}

// Random unions of voxels: an edge-manifold surface converts to a closed polyhedron of the
// voxel count; a surface with an edge shared by four triangles is refused.
TEST(KIVDUXMeshToBSPConverterTest, RandomVoxelSurfaces) {
  std::mt19937 random(20261231);
  int manifold = 0, refused = 0;
  for (int trial = 0; trial < 24; ++trial) {
    std::vector<char> cells(18);
    int count = 0;
    for (char& cell : cells) count += (cell = char(random() % 2));
    if (count == 0) continue;
    MeshRef mesh = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeVoxelSurface(3, 3, 2, cells));
    Conversion conversion = Convert(mesh.Get());
    ASSERT_TRUE(conversion.converter);
    if (KIVDUXTestMeshShapes::IsEdgeManifold(mesh.Get())) {
      ++manifold;
      ASSERT_EQ(conversion.code, KIVDUXNoError) << conversion.trace;
      EXPECT_TRUE(IsClosedWithSharedVertices(*conversion.polyhedron));
      KIVDUXBSPPolyhedronVolumeOpe volume(*conversion.polyhedron);
      EXPECT_NEAR(volume.ComputeGeometricProperties().m_Volume, count, 1e-11);
    } else {
      ++refused;
      EXPECT_EQ(conversion.code, KIVDUXImpossibleCase);
      EXPECT_NE(conversion.trace.find("the mesh is not manifold"), std::string::npos) << conversion.trace;
    }
  }
  EXPECT_GT(manifold, 0);
  EXPECT_GT(refused, 0);
}

// Coplanar neighbours stay two polygons on one plane object; the plane of every edge is
// the same object for its two polygons and stands across both, each on its own side of it.
TEST(KIVDUXMeshToBSPConverterTest, CoplanarTrianglesShareTheirPlaneAndEdgePlanesStandAcross) {
  MeshRef mesh = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({-1.5, 0.25, 2}, {2, 3.125, 4.5}));
  Conversion conversion = Convert(mesh.Get());
  ASSERT_EQ(conversion.code, KIVDUXNoError) << conversion.trace;
  const KIVDUXBSPPolyhedron& polyhedron = *conversion.polyhedron;
  std::set<const KIVDUXBSPPlane*> supports;
  for (const KIVDUXBSPPolygon* polygon : polyhedron.GetPolygons()) supports.insert(polygon->GetSupportingPlane());
  EXPECT_EQ(supports.size(), 6u);
  std::map<const KIVDUXBSPPlane*, std::vector<std::pair<const KIVDUXBSPPolygon*, int>>> uses;
  for (const KIVDUXBSPPolygon* polygon : polyhedron.GetPolygons())
    for (int e = 0; e < polygon->GetNbEdges(); ++e) uses[polygon->GetEdgePlane(e)].push_back({polygon, e});
  EXPECT_EQ(uses.size(), 18u);
  for (const auto& entry : uses) {
    ASSERT_EQ(entry.second.size(), 2u);
    for (const auto& use : entry.second) {
      // The corner off the edge is strictly on the side the orientation says.
      const KIVDUXBSPPoint* opposite = use.first->GetPoints()[size_t((use.second + 1) % 3)];
      const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(entry.first, opposite);
      EXPECT_EQ(side, use.first->GetEdgeOrientation(use.second) > 0 ? KIVDUXBehind : KIVDUXInFront);
    }
  }
}

// Meshes that bound no solid once snapped: a code and a line that says what is wrong and
// names the first faulty edge or triangle, and no polyhedron at all.
TEST(KIVDUXMeshToBSPConverterTest, BadMeshesAreRefusedWithAReason) {
  const std::vector<KIVMathPoint> tetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  struct Case {
    const char* name;
    std::vector<KIVMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    const char* message;
    bool polyhedronMade;
  };
  const std::vector<Case> cases = {
      {"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}},
       "ComputeAllTrianglePlanes : 1 degenerate triangles without a plane (first: triangle 0) !!!", false},
      {"zero-length edge", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "degenerate triangles", false},
      {"open tetrahedron", tetrahedron, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}},
       "3 border edges: the mesh is not closed (first: edge 1-2)", false},
      {"flipped face", tetrahedron, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 3, 2}},
       "3 edges run twice in one direction: the triangles disagree on the orientation (first: edge 1-2)", false},
      {"two faces back to back", tetrahedron, {{0, 1, 2}, {0, 2, 1}},
       "3 edges where two triangles fold onto each other: the mesh meets itself (first: edge 0-1)", false},
      // Closer than the grid step: the two vertices become one and the triangles collapse.
      {"vertices closer than the grid", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1e-9, 0, 0}},
       {{0, 2, 1}, {4, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 3}, {0, 1, 4}}, "degenerate triangles", false},
      // Two tetrahedra on one edge (the second the first turned half a turn about it).
      {"edge of four triangles",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}},
       {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 1}, {0, 1, 5}, {0, 5, 4}, {1, 4, 5}},
       "1 edges with more than two triangles: the mesh is not manifold (first: edge 0-1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshRef mesh = MeshRef::Adopt(KIVDUXTestMeshShapes::MakeMesh(c.points, c.triangles));
    ASSERT_TRUE(mesh);
    Conversion conversion = Convert(mesh.Get());
    ASSERT_TRUE(conversion.converter);
    EXPECT_EQ(conversion.code, KIVDUXImpossibleCase);
    EXPECT_NE(conversion.trace.find(c.message), std::string::npos) << conversion.trace;
    EXPECT_EQ(bool(conversion.polyhedron), c.polyhedronMade);
    if (!conversion.polyhedron) continue;
    // What was made is sound: every polygon has its support and its three exact corners.
    for (const KIVDUXBSPPolygon* polygon : conversion.polyhedron->GetPolygons()) {
      ASSERT_NE(polygon->GetSupportingPlane(), nullptr);
      for (const KIVDUXBSPPoint* point : polygon->GetPoints()) EXPECT_TRUE(point && point->IsValid());
    }
  }
}

// A mesh the converter cannot copy (a vertex at no finite place, a triangle it cannot read)
// gives no converter; the factory says why and catches what construction throws.
TEST(KIVDUXMeshToBSPConverterTest, UncopyableMeshesGiveNoConverter) {
  for (int fault = 0; fault < 2; ++fault) {
    KIVDUXScopedRef<KIVDUXTestMeshWrapper> mesh = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
    MeshRef tetrahedron = MeshRef::Adopt(KIVDUXTestMeshShapes::MakeTetrahedron());
    ASSERT_GE(KIVPolyMeshCopier::Copy(tetrahedron.Get(), mesh.Get()), 0);
    if (fault == 0) mesh->m_NotFiniteVertex = 2;
    else mesh->m_FailingTriangles.insert(1);
    KIVPYXScopedRecording recording;
    EXPECT_EQ(KIVCreateInstanceOfBrepToBSPConverter(mesh.Get(), nullptr), nullptr);
    EXPECT_NE(recording.sink.Text().find("KIVDUXCoplanarTriangleMerger::KIVDUXCoplanarTriangleMerger : error in copying the mesh !!!\n"
                                         "KIVCreateInstanceOfBrepToBSPConverter : @@@@@ Exception caught\n"),
              std::string::npos)
        << recording.sink.Text();
  }
}

// A null mesh gives a converter of an empty mesh, whose run yields an empty polyhedron.
TEST(KIVDUXMeshToBSPConverterTest, NullMeshGivesAnEmptyPolyhedron) {
  Conversion conversion = Convert(nullptr);
  ASSERT_TRUE(conversion.converter);
  EXPECT_EQ(conversion.code, KIVDUXNoError);
  ASSERT_TRUE(conversion.polyhedron);
  EXPECT_EQ(conversion.polyhedron->GetNbPolygons(), 0);
}

// A second run reuses the vertex points; the converter and the polyhedra hold exactly their
// own references, so once they are gone the points are only the test's.
TEST(KIVDUXMeshToBSPConverterTest, SecondRunSharesPointsAndReferencesBalance) {
  MeshRef mesh = MeshRef::Adopt(KIVDUXTestMeshShapes::MakeTetrahedron());
  Conversion first = Convert(mesh.Get());
  ASSERT_EQ(first.code, KIVDUXNoError);
  KIVDUXBSPPolyhedron* raw = nullptr;
  EXPECT_EQ(first.converter->Run(raw), KIVDUXNoError);
  PolyhedronRef second = PolyhedronRef::Adopt(raw);
  EXPECT_EQ(first.converter->GetTrianglePlaneMap().size(), 4u);
  std::vector<KIVDUXBSPPoint*> points = first.polyhedron->GetAllPoints();
  std::vector<KIVDUXBSPPoint*> again = second->GetAllPoints();
  std::sort(points.begin(), points.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(points, again);
  KIVDUXBSPPlane* support = first.polyhedron->GetPolygon(0)->GetSupportingPlane();
  support->AddRef();
  for (KIVDUXBSPPoint* point : points) point->AddRef();
  first.converter.reset();
  first.polyhedron.Reset();
  second.Reset();
  for (KIVDUXBSPPoint* point : points) {
    EXPECT_EQ(point->GetRefCount(), 0);
    point->Release();
  }
  EXPECT_EQ(support->GetRefCount(), 0);
  support->Release();
}

// The edge hash is the Cantor pairing in wrapping 32-bit arithmetic, on ordered keys.
TEST(KIVDUXMeshToBSPConverterTest, EdgeKeyHash) {
  typedef KIVDUXCoplanarTriangleMerger::EdgeKeyHash Hash;
  typedef KIVDUXCoplanarTriangleMerger::EdgeKey Key;
  EXPECT_EQ(Hash::Hash(1, 2), 8u);
  EXPECT_EQ(Hash::Hash(2, 1), 7u);
  EXPECT_EQ(Hash()(Key(2, 1)), 8u);
  EXPECT_TRUE(Key(2, 1) == Key(1, 2));
  // Oracle in 64-bit arithmetic reduced modulo 2^32.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int a = trial < 2 ? INT_MAX : int(random()), b = trial < 1 ? INT_MAX : int(random());
    const uint64_t s = (uint64_t(uint32_t(a)) + uint32_t(b)) & 0xFFFFFFFFu;
    const uint32_t product = uint32_t(((s + 1) * s) & 0xFFFFFFFFu);
    const int64_t signedProduct = product >= 0x80000000u ? int64_t(product) - (int64_t(1) << 32) : int64_t(product);
    const uint32_t expected = uint32_t(uint64_t(signedProduct / 2 + int64_t(uint32_t(b))) & 0xFFFFFFFFu);
    EXPECT_EQ(Hash::Hash(a, b), expected) << a << " " << b;
  }
}

// The converted polyhedron is a sound operand for the tree conversion the stock runs next:
// the tree of a non-convex voxel solid puts every cell centre where the voxels say.
TEST(KIVDUXMeshToBSPConverterTest, ConvertedSolidBecomesATreeOfTheSameCells) {
  const int nx = 3, ny = 2, nz = 2;
  auto filled = [](int i, int j, int k) { return k == 0 || (i != 1 && j == 0); };
  MeshRef mesh = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeVoxelSurface(nx, ny, nz, filled));
  Conversion conversion = Convert(mesh.Get());
  ASSERT_EQ(conversion.code, KIVDUXNoError);
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVDUXBSPConvertPolyhedronToTreeOperator op(*conversion.polyhedron, nullptr);
  op.m_ObjectFactory = factory.get();
  ASSERT_EQ(op.Run(), KIVDUXNoError);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(op.GetTree());
  ASSERT_TRUE(tree);
  for (int k = -1; k <= nz; ++k)
    for (int j = -1; j <= ny; ++j)
      for (int i = -1; i <= nx; ++i) {
        const bool inside = i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && filled(i, j, k);
        EXPECT_EQ(tree->ClassifyPoint(KIVMathPoint(i + 0.5, j + 0.5, k + 0.5), false), inside ? KIVDUXTrue : KIVDUXFalse)
            << i << " " << j << " " << k;
      }
}
