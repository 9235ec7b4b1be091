#include "KIVDUXPointBasedPolyhedron.h"
#include "KIVDUXPointBasedPolyhedronExporterIntoMesh.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestMeshFatalErrorTrap.h"
#include "KIVDUXTestMeshShapes.h"
#include "KIVDUXTestMeshWrapper.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshCopier.h"
#include "KIVPolyMeshImpl.h"
#include <cmath>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef std::vector<uint64_t> Indices;

const double kGround[4] = {0, 0, 1, 0};
const double kWall[4] = {1, 0, 0, -3};
PolygonRef TriangleOn(const double plane[4], double shift) {
  if (plane == kGround)
    return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(plane, {{shift, 0, 0}, {shift + 1, 0, 0}, {shift, 1, 0}}));
  return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(plane, {{3, shift, 0}, {3, shift + 1, 0}, {3, shift, 1}}));
}
// The same loop on another supporting plane object.
PolygonRef OnSupport(KIVDUXBSPPlane* support, const KIVDUXBSPPolygon& loop) {
  std::vector<KIVDUXBSPPlane*> edges;
  for (int e = 0; e < loop.GetNbEdges(); ++e) edges.push_back(loop.GetEdgePlane(e));
  return PolygonRef::Adopt(new KIVDUXBSPPolygon(support, edges, loop.GetPoints()));
}
}  // namespace

// A null polygon or polyhedron is a broken precondition, reported through KIVFatalError.
TEST(KIVDUXPointBasedPolyhedronTest, NullInputsAreBrokenPreconditions) {
  KIVDUXTestMeshFatalErrorTrap trap;
  KIVDUXPointBasedPolyhedron soup;
  EXPECT_EQ(KIVDUXTestMeshFatalErrorTrap::MessageOf([&] { soup.InsertBSPPolygon(nullptr, false, nullptr); }),
            "AssertionFailed:iPolygon != NULL");
  EXPECT_EQ(KIVDUXTestMeshFatalErrorTrap::MessageOf([&] { soup.InsertBSPPolyhedron(nullptr, nullptr); }),
            "AssertionFailed:iPolyhedron != NULL");
  EXPECT_TRUE(soup.GetPoints().empty());
}

// Polygons of a polyhedron: a reversed orientation reverses the indices; one plane, one colour;
// the identifier is the polygon's; every insertion appends its own points.
TEST(KIVDUXPointBasedPolyhedronTest, PolygonsOfAPolyhedron) {
  PolygonRef first = TriangleOn(kGround, 0), wall = TriangleOn(kWall, 0);
  PolygonRef second = OnSupport(first->GetSupportingPlane(), *TriangleOn(kGround, 5));
  first->SetAttribute(KIVDUXBSPExtraAttribute(1, 2, 3, 4, 42));
  PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  polyhedron->AddAPolygon(first.Get(), -1);
  polyhedron->AddAPolygon(second.Get(), 1);
  polyhedron->AddAPolygon(wall.Get(), 1);
  KIVDUXPointBasedPolyhedron soup;
  soup.InsertBSPPolyhedron(polyhedron.Get(), nullptr);
  ASSERT_EQ(soup.GetPoints().size(), 9u);
  ASSERT_EQ(soup.GetPolygons().size(), 3u);
  const auto& polygons = soup.GetPolygons();
  EXPECT_EQ(polygons[0].indices, (Indices{2, 1, 0}));
  EXPECT_EQ(polygons[1].indices, (Indices{3, 4, 5}));
  EXPECT_EQ(polygons[0].id, 42);
  EXPECT_EQ(polygons[1].id, -1);
  EXPECT_EQ(polygons[0].color, polygons[1].color);
  EXPECT_NE(polygons[0].color, polygons[2].color);
  EXPECT_EQ(polygons[0].color.a, 255);
  for (int k = 0; k < 3; ++k) {
    const KIVMathPoint exact = first->GetCachedPoint(k)->GetApproximatedPoint();
    EXPECT_LT((soup.GetPoints()[size_t(k)] - exact).Norm(), 0.01);
  }
  // Inserted again, the same polygon appends three new points; its plane keeps its colour.
  soup.InsertBSPPolygon(first.Get(), false, nullptr);
  EXPECT_EQ(soup.GetPoints().size(), 12u);
  EXPECT_EQ(soup.GetPolygons().back().indices, (Indices{9, 10, 11}));
  EXPECT_EQ(soup.GetPolygons().back().color, polygons[0].color);

  // A polygon whose points are not built has no vertex to index: it is left out.
  PolygonRef bare = PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kGround, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false));
  soup.InsertBSPPolygon(bare.Get(), false, nullptr);
  EXPECT_EQ(soup.GetPolygons().size(), 4u);
  // One vertex missing: the polygon is left out whole, none of its points added.
  PolygonRef holed = PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kGround, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const size_t nbPoints = soup.GetPoints().size();
  holed->ResizePoints(4);
  soup.InsertBSPPolygon(holed.Get(), false, nullptr);
  EXPECT_EQ(soup.GetPolygons().size(), 4u);
  EXPECT_EQ(soup.GetPoints().size(), nbPoints);
}

// The host's random generator is neither reseeded nor drawn from, and colours repeat from
// one object to the next.
TEST(KIVDUXPointBasedPolyhedronTest, ColoursLeaveTheHostGeneratorAlone) {
  std::srand(1234);
  const int expected = std::rand();
  std::srand(1234);
  std::vector<KIVDUXTypes::Color> colours;
  for (int k = 0; k < 2; ++k) {
    KIVDUXPointBasedPolyhedron soup;
    PolygonRef polygon = PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kGround, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    soup.InsertBSPPolygon(polygon.Get(), false, nullptr);
    colours.push_back(soup.GetPolygons().front().color);
  }
  EXPECT_EQ(std::rand(), expected);
  EXPECT_EQ(colours[0], colours[1]);
}

// A box: 8 points, 6 black quadrilaterals of identifier -1 forming a closed mesh whose faces
// face out of the box, for a right-handed frame and a left-handed one.
TEST(KIVDUXPointBasedPolyhedronTest, CubeIsAClosedQuadMesh) {
  const double c = std::cos(1.0), s = std::sin(1.0);
  const KIVMathVector axes[3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
  const double half[3] = {1, 0.5, 1.5};
  KIVDUXPointBasedPolyhedron soup;
  soup.InsertCube(KIVMathOBB(KIVMathPoint(1, 2, 3), axes, half));
  ASSERT_EQ(soup.GetPoints().size(), 8u);
  ASSERT_EQ(soup.GetPolygons().size(), 6u);
  for (const auto& face : soup.GetPolygons()) {
    EXPECT_EQ(face.indices.size(), 4u);
    EXPECT_EQ(face.color, KIVDUXTypes::Color());
    EXPECT_EQ(face.id, -1);
  }
  MeshRef mesh = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  KIVDUXPointBasedPolyhedronExporterIntoMesh exporter(mesh.Get());
  EXPECT_EQ(soup.FillOutput(&exporter), KIVDUXNoError);
  EXPECT_EQ(mesh->GetNbTriangles(), 12);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.Get()), 6.0, 1e-12);
  const KIVMathVector mirrored[3] = {axes[0], axes[2], axes[1]};
  KIVDUXPointBasedPolyhedron other;
  other.InsertCube(KIVMathOBB(KIVMathPoint(1, 2, 3), mirrored, half));
  MeshRef otherMesh = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  KIVDUXPointBasedPolyhedronExporterIntoMesh otherExporter(otherMesh.Get());
  EXPECT_EQ(other.FillOutput(&otherExporter), KIVDUXNoError);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(otherMesh.Get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(otherMesh.Get()), 6.0, 1e-12);
}

// Host meshes: vertices shared within one call only; failures end the insertion with a line.
TEST(KIVDUXPointBasedPolyhedronTest, HostMeshes) {
  MeshRef square = MeshRef::Adopt(
      KIVDUXTestMeshShapes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}));
  KIVDUXPointBasedPolyhedron soup;
  soup.InsertPolyMesh(square.Get());
  ASSERT_EQ(soup.GetPoints().size(), 4u);
  ASSERT_EQ(soup.GetPolygons().size(), 2u);
  EXPECT_EQ(soup.GetPolygons()[1].indices, (Indices{0, 2, 3}));
  EXPECT_EQ(soup.GetPolygons()[1].id, -1);
  soup.InsertPolyMesh(square.Get());
  EXPECT_EQ(soup.GetPoints().size(), 8u);

  KIVDUXScopedRef<KIVDUXTestMeshWrapper> faulty = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
  KIVPolyMeshCopier::Copy(square.Get(), faulty.Get());
  KIVPYXScopedRecording recording;
  soup.InsertPolyMesh(nullptr);
  faulty->m_FailingTriangles.insert(1);
  soup.InsertPolyMesh(faulty.Get());
  faulty->m_FailTriangleIterator = true;
  soup.InsertPolyMesh(faulty.Get());
  EXPECT_EQ(recording.sink.Text(),
            "KIVDUXPointBasedPolyhedron::InsertPolyMesh : no iMesh !!!\n"
            "KIVDUXPointBasedPolyhedron::InsertPolyMesh : error in GetTriangle!!!\n"
            "KIVDUXPointBasedPolyhedron::InsertPolyMesh : unable to get triangle iterator !!!\n");
  // The first triangle before the failure stays.
  EXPECT_EQ(soup.GetPolygons().size(), 5u);
  EXPECT_EQ(soup.GetPoints().size(), 11u);
}
