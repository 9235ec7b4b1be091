/*
 * Builds small BSP polygons and polyhedra, exports them with KIVDUXBSPExporter and checks the
 * result as a host mesh, as two number lists, as graphic data and as an OBJ file. The exporter
 * accepts a single object or a pointer to a list; for a list of polyhedra it first sums each
 * polygon's orientations to find the boundary. Meshes are read back either as positions, to check
 * facing and area, or as index lists, to check numbering. Lists given to the exporter hold raw
 * pointers, so the scoped references beside them must live until the export is done.
 */
#include "KIVDUXBSPExporter.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestMeshShapes.h"
#include "KIVDUXTestMeshWrapper.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVDUXMeshUtilities.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <memory>

namespace {
// Adopt takes over the creator's hold without adding a reference. Share adds one, so using it on a
// newly created object would leave the creator's hold unreleased and leak the object.
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;

MeshRef NewMesh() { return MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0)); }

// Coefficients a, b, c, d of the plane a x + b y + c z + d = 0, here z = 0 with its normal along
// +z. The corners below run counter-clockwise seen from above, so their triangles should face +z.
const double kGround[4] = {0, 0, 1, 0};
PolygonRef Triangle() { return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kGround, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}})); }
PolygonRef Square() {
  return PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(kGround, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
}

// The triangles of a mesh as vertex positions, in mesh order.
std::vector<std::array<KIVMathPoint, 3>> TrianglesOf(const KIVIPolyMesh* mesh) { return KIVDUXTestHostMeshes::Triangles(mesh); }

// The result is not normalised: its direction tells which way the triangle faces and its length is
// twice the area. Half of the unit square gives z = 1 for an area of 0.5.
KIVMathVector NormalOf(const std::array<KIVMathPoint, 3>& t) { return (t[1] - t[0]).Cross(t[2] - t[0]); }
// The same faces as new polygon and point objects, allocated in the reverse of the original's
// order, so that the copy's addresses sort the other way.
PolyhedronRef ReallocatedCopy(const KIVDUXBSPPolyhedron& original) {
  const std::vector<KIVDUXBSPPoint*> points = original.GetAllPoints();
  // Maps each original point to its one copy, so faces that shared a corner still share it. With a
  // new point per face the copy would lose its common vertices. The map also keeps the new points
  // alive while the polygons are being built.
  std::map<const KIVDUXBSPPoint*, KIVDUXScopedRef<KIVDUXBSPPoint>> copies;
  // The test comes before the decrement, so the body sees size - 1 down to 0, and an empty list
  // ends at once although k is unsigned.
  for (size_t k = points.size(); k-- > 0;) {
    bool ok = false;
    // A point is defined by three planes, and the copy uses the same three, so its exact position
    // equals the original's.
    copies[points[k]] = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
        KIVDUXBSPPointNS::CreatePoint(points[k]->GetPlane(0), points[k]->GetPlane(1), points[k]->GetPlane(2), ok));
  }
  std::vector<PolygonRef> polygons(static_cast<size_t>(original.GetNbPolygons()));
  for (int f = original.GetNbPolygons(); f-- > 0;) {
    const KIVDUXBSPPolygon* face = original.GetPolygon(f);
    std::vector<KIVDUXBSPPlane*> edges;
    std::vector<KIVDUXOrientation> orientations;
    std::vector<KIVDUXBSPPoint*> corners;
    for (int k = 0; k < face->GetNbEdges(); ++k) {
      edges.push_back(face->GetEdgePlane(k));
      orientations.push_back(face->GetEdgeOrientation(k));
      // The lookup throws if a face uses a point that GetAllPoints did not list, rather than
      // adding an empty entry to the map.
      corners.push_back(copies.at(face->GetCachedPoint(k)).Get());
    }
    polygons[static_cast<size_t>(f)] =
        PolygonRef::Adopt(new KIVDUXBSPPolygon(face->GetSupportingPlane(), edges, corners, &orientations));
  }
  PolyhedronRef copy = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  // The polygons were created last to first but are added first to last. The export follows this
  // order, so the copy must keep it for the meshes to compare equal.
  for (int f = 0; f < original.GetNbPolygons(); ++f)
    copy->AddAPolygon(polygons[static_cast<size_t>(f)].Get(), original.GetPolygonOrientation(f));
  return copy;
}

// Holds a mesh as plain lists. Equality is exact and depends on order: the same solid with its
// vertices numbered differently compares as different.
struct MeshLists {
  std::vector<KIVMathPoint> vertices;
  std::vector<std::array<int, 3>> triangles;
  bool operator==(const MeshLists& other) const { return vertices == other.vertices && triangles == other.triangles; }
};

MeshLists ListsOf(const KIVIPolyMesh* mesh) {
  MeshLists lists;
  for (int v = 0; v < mesh->GetNbVertices(); ++v) {
    KIVMathPoint p;
    // The mesh interface reports failure with a negative code.
    EXPECT_GE(mesh->GetVertexPosition(v, p), 0);
    lists.vertices.push_back(p);
  }
  for (int t = 0; t < mesh->GetNbTriangles(); ++t) {
    std::array<int, 3> corners{};
    EXPECT_GE(mesh->GetTriangle(t, corners.data()), 0);
    lists.triangles.push_back(corners);
  }
  return lists;
}
}  // namespace

// The fans of a box's six faces make a closed mesh with the box's area and volume, each of the
// 8 shared corners added once; the six timing lines follow.
TEST(KIVDUXBSPExporterTest, BoxPolyhedronGivesAClosedMeshOfItsArea) {
  // Half lengths: the full sides are 3, 1 and 4, which gives an area of 2 * (3 + 4 + 12) = 38 and
  // a volume of 12.
  const double half[3] = {1.5, 0.5, 2.0};
  const double c = std::cos(0.3), s = std::sin(0.3);
  const KIVMathVector axes[3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
  const KIVMathOBB box(KIVMathPoint(1, -2, 0.5), axes, half);
  PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(box, nullptr));
  MeshRef mesh = NewMesh();
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXBSPExporter(polyhedron.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  // Six faces of four corners would give 24 vertices if the corners were not shared. Each face
  // gives two triangles, hence 12.
  EXPECT_EQ(mesh->GetNbVertices(), 8);
  EXPECT_EQ(mesh->GetNbTriangles(), 12);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
  const double a = 3, b = 1, h = 4;
  EXPECT_NEAR(KIVDUXTestMeshShapes::Area(mesh.Get()), 2 * (a * b + b * h + h * a), 1e-12);
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.Get()), a * b * h, 1e-12);

  const std::string text = recording.sink.Text();
  const char* const lines[] = {"[i] KIVDUXBSPExporter::WriteMesh Export time TotalTimer = ",
                               "[i] KIVDUXBSPExporter::WriteMesh Export time TimerTriangleInsertion = ",
                               "[i] KIVDUXBSPExporter::WriteMesh Export time TimerPointInsertion = ",
                               "[i] KIVDUXBSPExporter::WriteMesh Export time TimerBuildPoint = ",
                               "[i] KIVDUXBSPExporter::WriteMesh Export time Timer ComputeMultiplicity = ",
                               "[i] KIVDUXBSPExporter::WriteMesh Nb Polygons counted : 6\n"};
  size_t at = 0;
  for (const char* line : lines) {
    // Searching from just after the start of the previous match makes the test check the order of
    // the lines as well as their presence.
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found + 1;
  }
  // These lines also start with [i] but carry no colour marks, unlike those of KIVDUXLogInfo.
  EXPECT_EQ(recording.sink.TextWithColors().find("<c:"), std::string::npos);
}

// A mesh converted and exported again is the same solid, its vertices shared as before.
TEST(KIVDUXBSPExporterTest, ConvertedVoxelSolidRoundTrips) {
  // The solid has 8 unit cells: all 6 of the layer k = 0, and the cells i = 0 and i = 2 with j = 0
  // in the layer k = 1. The gap between those two gives the surface concave edges, which a plain
  // box would not have.
  MeshRef source = MeshRef::Adopt(
      KIVDUXTestHostMeshes::MakeVoxelSurface(3, 2, 2, [](int i, int j, int k) { return k == 0 || (i != 1 && j == 0); }));
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(source.Get(), nullptr));
  KIVDUXBSPPolyhedron* raw = nullptr;
  ASSERT_EQ(converter->Run(raw), KIVDUXNoError);
  // Run hands the new polyhedron back through a raw pointer, and from here the holder is
  // responsible for releasing it.
  PolyhedronRef polyhedron = PolyhedronRef::Adopt(raw);
  MeshRef mesh = NewMesh();
  ASSERT_EQ(KIVDUXBSPExporter(polyhedron.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  EXPECT_EQ(mesh->GetNbVertices(), source->GetNbVertices());
  EXPECT_EQ(mesh->GetNbTriangles(), source->GetNbTriangles());
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.Get()), 8.0, 1e-12);
}

// Orientations summed over the set: opposite ones cancel, equal ones export once, and a
// negative sum reverses the mesh triangles (not the graphic data's fan).
TEST(KIVDUXBSPExporterTest, BoundaryIsTheSumOfOrientations) {
  // The polygons shared and right have the same corners but are separate objects. The sum goes by
  // object, so shared cancels (1 - 1 = 0) while right stays, although it lies in the same place.
  PolygonRef shared = Square(), left = Triangle(), right = Square();
  PolyhedronRef first = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  PolyhedronRef second = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  first->AddAPolygon(shared.Get(), 1);
  first->AddAPolygon(left.Get(), 1);
  second->AddAPolygon(shared.Get(), -1);
  second->AddAPolygon(right.Get(), 1);
  std::vector<KIVDUXBSPPolyhedron*> neighbours = {first.Get(), second.Get()};
  EXPECT_EQ(KIVDUXBSPExporter(&neighbours).GetBoundaryPolygons(),
            (std::vector<KIVDUXBSPPolygon*>{left.Get(), right.Get()}));

  struct Case {
    KIVDUXOrientation orientation;
    int copies;
  };
  // The sums are 2, -1 and -3. Each must give the square's two triangles once, since the sign sets
  // the facing and the size of the sum does not multiply the output.
  for (const Case& c : {Case{1, 2}, Case{-1, 1}, Case{-1, 3}}) {
    SCOPED_TRACE(int(c.orientation) * c.copies);
    // The set holds raw pointers, so the references in holders keep the polyhedra alive through
    // both exports.
    std::vector<PolyhedronRef> holders;
    std::vector<KIVDUXBSPPolyhedron*> set;
    for (int k = 0; k < c.copies; ++k) {
      holders.push_back(PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron()));
      holders.back()->AddAPolygon(shared.Get(), c.orientation);
      set.push_back(holders.back().Get());
    }
    MeshRef mesh = NewMesh();
    KIVDUXBSPExporter exporter(&set);
    ASSERT_EQ(exporter.WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
    const auto triangles = TrianglesOf(mesh.Get());
    ASSERT_EQ(triangles.size(), 2u);
    for (const auto& t : triangles) EXPECT_EQ(NormalOf(t).z > 0, c.orientation > 0);
    KIVDUXTypes::FaceGPData_t data;
    ASSERT_EQ(exporter.WriteIntoGraphicData(data), KIVDUXNoError);
    ASSERT_EQ(data.nbTriangles, 2u);
    // Entries are offsets into the float list, three floats to a vertex: the fan of corners 0, 1,
    // 2 and 0, 2, 3 becomes 0, 3, 6 and 0, 6, 9.
    EXPECT_EQ(data.triangles, (std::vector<int32_t>{0, 3, 6, 0, 6, 9}));
  }
}

// Vertices are numbered by first use and the triangles follow polygon order, so two copies
// of one solid at different addresses export the same mesh; the box's corners are its
// exact points rounded, each once.
TEST(KIVDUXBSPExporterTest, OutputFollowsPolyhedronOrderWhateverTheAddresses) {
  const double half[3] = {1.5, 0.5, 2.0};
  const KIVMathVector axes[3] = {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}};
  PolyhedronRef original = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathPoint(1, -2, 0.5), axes, half), nullptr));
  PolyhedronRef copy = ReallocatedCopy(*original);
  std::vector<MeshLists> lists;
  for (KIVDUXBSPPolyhedron* polyhedron : {original.Get(), copy.Get()}) {
    MeshRef mesh = NewMesh();
    ASSERT_EQ(KIVDUXBSPExporter(polyhedron).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
    EXPECT_EQ(mesh->GetNbVertices(), 8);
    EXPECT_EQ(mesh->GetNbTriangles(), 12);
    EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
    lists.push_back(ListsOf(mesh.Get()));
  }
  EXPECT_TRUE(lists[0] == lists[1]);
  const KIVDUXBSPPoint* corner = original->GetPolygon(0)->GetCachedPoint(0);
  // The search compares without a tolerance, so the exported vertex must be the very value that
  // RoundExactPoint gives for the exact point.
  EXPECT_NE(std::find(lists[0].vertices.begin(), lists[0].vertices.end(), KIVDUXMeshUtilities::RoundExactPoint(*corner)),
            lists[0].vertices.end());
}

// A triangle gives one triangle and a square two, sharing a diagonal, both facing the
// polygon's way.
TEST(KIVDUXBSPExporterTest, TrianglesOfConvexPolygons) {
  PolygonRef square = Square();
  MeshRef mesh = NewMesh();
  ASSERT_EQ(KIVDUXBSPExporter(square.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  const auto triangles = TrianglesOf(mesh.Get());
  ASSERT_EQ(triangles.size(), 2u);
  // Two separate triangles would need six vertices; four shows that the ends of the diagonal are
  // shared.
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  for (const auto& t : triangles) EXPECT_GT(NormalOf(t).z, 0);
  PolygonRef triangle = Triangle();
  MeshRef other = NewMesh();
  ASSERT_EQ(KIVDUXBSPExporter(triangle.Get()).WriteMesh(other.Get(), nullptr), KIVDUXNoError);
  EXPECT_EQ(other->GetNbTriangles(), 1);
}

// The two-list form holds the mesh WriteMesh(mesh) builds: coordinates, then vertex numbers.
TEST(KIVDUXBSPExporterTest, TwoListsHoldTheSameMesh) {
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 2, 1, 3)), nullptr));
  MeshRef mesh = NewMesh();
  ASSERT_EQ(KIVDUXBSPExporter(box.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  // The lists start with a stray value to show that the export replaces their contents. If it
  // appended, the sizes checked below would be one too large.
  std::vector<double> coordinates = {7.0}, triangles = {7.0};
  ASSERT_EQ(KIVDUXBSPExporter(box.Get()).WriteMesh(coordinates, triangles), KIVDUXNoError);
  ASSERT_EQ(coordinates.size(), 3u * static_cast<size_t>(mesh->GetNbVertices()));
  ASSERT_EQ(triangles.size(), 3u * static_cast<size_t>(mesh->GetNbTriangles()));
  const MeshLists lists = ListsOf(mesh.Get());
  for (size_t v = 0; v < lists.vertices.size(); ++v)
    EXPECT_EQ(lists.vertices[v], KIVMathPoint(coordinates[3 * v], coordinates[3 * v + 1], coordinates[3 * v + 2]));
  // Vertex numbers are stored as doubles in the second list, three to a triangle, counted from 0
  // and in the order of the mesh.
  for (size_t t = 0; t < lists.triangles.size(); ++t)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(double(lists.triangles[t][k]), triangles[3 * t + k]);
}

// A square with points inside two of its edges (as the closure leaves a polygon whose
// neighbours have vertices there): no triangle of zero area, in the mesh or the graphic
// data, where the fan from the first corner would make one.
TEST(KIVDUXBSPExporterTest, CollinearPointsGiveNoFlatTriangle) {
  PolygonRef square = Square();
  // The planes x = 0.5 and y = 0.5, which cut the two edges at their middles.
  const double half[4] = {1, 0, 0, -0.5}, upper[4] = {0, 1, 0, -0.5};
  KIVDUXScopedRef<KIVDUXBSPPlane> x = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(half));
  KIVDUXScopedRef<KIVDUXBSPPlane> y = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(upper));
  // Edge 2 (corner 1 to corner 2, x = 1) first, then edge 1 (corner 0 to corner 1, y = 0).
  for (int edge : {2, 1}) {
    bool ok = false;
    // The new point is where three planes meet: the square's own, the edge's and the cutting one.
    // Edge 1 gets (0.5, 0, 0) and edge 2 gets (1, 0.5, 0).
    KIVDUXScopedRef<KIVDUXBSPPoint> point = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(KIVDUXBSPPointNS::CreatePoint(
        square->GetSupportingPlane(), square->GetEdgePlane(edge), edge == 1 ? x.Get() : y.Get(), ok));
    ASSERT_TRUE(ok);
    // An insertion shifts the numbers of the edges after it, so the higher edge goes first. Had
    // edge 1 been split first, number 2 would mean its second half and no longer the side x = 1.
    square->InsertPointOnEdge(edge, point.Get(), square->GetEdgePlane(edge), square->GetEdgeOrientation(edge));
  }
  // The corners are now (0, 0), (0.5, 0), (1, 0), (1, 0.5), (1, 1) and (0, 1). A fan from the
  // first would begin with three points on y = 0. Any triangulation that uses all six corners has
  // 6 - 2 = 4 triangles.
  ASSERT_EQ(square->GetNbPoints(), 6);
  MeshRef mesh = NewMesh();
  ASSERT_EQ(KIVDUXBSPExporter(square.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  double area = 0.0;
  for (const auto& t : TrianglesOf(mesh.Get())) {
    EXPECT_GT(NormalOf(t).z, 0.0);
    area += NormalOf(t).z / 2;
  }
  // Exact equality works because the coordinates are multiples of 0.5 and the products and sums
  // are exact in binary. As the triangles all face up, a total of 1 leaves no room for a missing
  // or doubled part.
  EXPECT_EQ(area, 1.0);
  KIVDUXTypes::FaceGPData_t data;
  ASSERT_EQ(KIVDUXBSPExporter(square.Get()).WriteIntoGraphicData(data), KIVDUXNoError);
  ASSERT_EQ(data.nbTriangles, 4u);
  ASSERT_EQ(data.triangles.size(), 12u);
  for (size_t t = 0; t < 4; ++t) {
    std::array<KIVMathPoint, 3> corners;
    for (size_t k = 0; k < 3; ++k) {
      // The stored value is already an offset into the floats, so it is not multiplied by 3 again.
      const size_t offset = static_cast<size_t>(data.triangles[3 * t + k]);
      corners[k] = KIVMathPoint(data.vertices[offset], data.vertices[offset + 1], data.vertices[offset + 2]);
    }
    EXPECT_GT(NormalOf(corners).z, 0.0);
  }
}

// Graphic data: offsets into the float lists, normals of the plane times 100, in both modes.
TEST(KIVDUXBSPExporterTest, GraphicData) {
  // The plane 0.5 z - 0.25 = 0 is the horizontal z = 0.5. Its normal has length 0.5, so the
  // expected 50 shows that the coefficients are scaled by 100 without being normalised first.
  const double tilted[4] = {0, 0, 0.5, -0.25};
  PolygonRef triangle = PolygonRef::Adopt(KIVDUXTestCheckPolygonFromCorners(tilted, {{0, 0, 0.5}, {2, 0, 0.5}, {0, 1, 0.5}}));
  KIVDUXTypes::FaceGPData_t data;
  ASSERT_EQ(KIVDUXBSPExporter(triangle.Get()).WriteIntoGraphicData(data), KIVDUXNoError);
  EXPECT_EQ(data.nbVertices, 3u);
  EXPECT_EQ(data.nbTriangles, 1u);
  EXPECT_EQ(data.triangles, (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(data.vertices, (std::vector<float>{0, 0, 0.5f, 2, 0, 0.5f, 0, 1, 0.5f}));
  EXPECT_EQ(data.normals, (std::vector<float>{0, 0, 50, 0, 0, 50, 0, 0, 50}));

  PolygonRef square = Square();
  std::vector<KIVDUXBSPPolygon*> polygons = {square.Get(), triangle.Get()};
  KIVDUXTypes::FaceGPData_t polygonData;
  // The mode is an input, set by the caller before the export. It replaces the triangle list with
  // corner offsets and a corner count for each polygon.
  polygonData.polygonMode = true;
  ASSERT_EQ(KIVDUXBSPExporter(&polygons).WriteIntoGraphicData(polygonData), KIVDUXNoError);
  EXPECT_EQ(polygonData.nbPolygons, 2u);
  // The square's 4 corners and the triangle's 3 are written one after another, so the offsets run
  // 0, 3, 6 up to 18.
  EXPECT_EQ(polygonData.nbVertices, 7u);
  EXPECT_EQ(polygonData.nbTriangles, 0u);
  ASSERT_EQ(polygonData.polygons.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(polygonData.polygons[i], int32_t(3 * i));
  std::vector<int32_t> sizes = polygonData.polygonSizes;
  // Sorting makes the check independent of which polygon was written first.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int32_t>{3, 4}));
}

// Nothing to export, or nothing that can be exported soundly: no output, and a code.
TEST(KIVDUXBSPExporterTest, EmptyAndBrokenInput) {
  // The cast picks the constructor, since a bare nullptr would fit several of the pointer
  // overloads.
  KIVDUXBSPExporter none(static_cast<oneapi::tbb::concurrent_vector<KIVDUXBSPPolyhedron*>*>(nullptr));
  EXPECT_TRUE(none.GetBoundaryPolygons().empty());
  MeshRef mesh = NewMesh();
  EXPECT_EQ(none.WriteMesh(mesh.Get(), nullptr), KIVDUXNoError);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
  KIVDUXTypes::FaceGPData_t data;
  // An arbitrary mark: an empty export succeeds without touching the caller's counts, not even to
  // set them to zero.
  data.nbTriangles = 77;
  EXPECT_EQ(none.WriteIntoGraphicData(data), KIVDUXNoError);
  EXPECT_EQ(data.nbTriangles, 77u);
  EXPECT_TRUE(data.vertices.empty());
  EXPECT_EQ(KIVDUXBSPExporter(static_cast<std::vector<KIVDUXBSPPolygon*>*>(nullptr)).WriteMesh(mesh.Get(), nullptr),
            KIVDUXNoError);
  // The temporary square lives until the end of the full expression, so the pointer stays valid
  // during the call. A null mesh is a failure even though an empty input is not.
  EXPECT_EQ(KIVDUXBSPExporter(Square().Get()).WriteMesh(nullptr, nullptr), KIVDUXFailure);

  // A polygon with empty vertex slots: refused before anything is added.
  PolygonRef broken = Square();
  broken->ResizePoints(4);
  PolygonRef sound = Triangle();
  // The sound polygon comes first, so a mesh that stays empty shows that the points of all
  // polygons are checked before the first addition.
  std::vector<KIVDUXBSPPolygon*> polygons = {sound.Get(), broken.Get()};
  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXBSPExporter(&polygons).WriteMesh(mesh.Get(), nullptr), KIVDUXFailure);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
  KIVDUXTypes::FaceGPData_t partial;
  partial.nbVertices = 5;
  EXPECT_EQ(KIVDUXBSPExporter(broken.Get()).WriteIntoGraphicData(partial), KIVDUXFailure);
  EXPECT_EQ(partial.nbVertices, 5u);
  EXPECT_NE(recording.sink.Text().find("KIVDUXBSPExporter::WriteMesh : null BSP point !!!\n"), std::string::npos);
  EXPECT_NE(recording.sink.Text().find("KIVDUXBSPExporter::WriteIntoGraphicData : null BSP point !!!\n"), std::string::npos);
}

// A mesh that refuses an addition stops the export with the host-failure code, and the
// triangles added before are taken back (a vertex added for the refused one may stay:
// the mesh interface cannot remove a vertex).
TEST(KIVDUXBSPExporterTest, RefusedAdditionsStopTheExport) {
  PolygonRef square = Square();
  for (int refuseTriangles = 0; refuseTriangles < 2; ++refuseTriangles) {
    KIVDUXScopedRef<KIVDUXTestMeshWrapper> mesh = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
    // The square needs four vertices and two triangles, so each limit lets the export start and
    // then refuses partway. With one triangle accepted, the final count of 0 shows that it was
    // taken back.
    if (refuseTriangles) mesh->m_AcceptedTriangles = 1;
    else mesh->m_AcceptedVertices = 2;
    EXPECT_EQ(KIVDUXBSPExporter(square.Get()).WriteMesh(mesh.Get(), nullptr), KIVDUXHostFailure);
    EXPECT_LE(mesh->GetNbVertices(), 2);
    EXPECT_EQ(mesh->GetNbTriangles(), 0);
  }
}

// The OBJ file reads back as the same closed box.
TEST(KIVDUXBSPExporterTest, ObjFileOfABox) {
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 2, 1, 3)), nullptr));
  const std::string path = KIVDUXTestHostMeshes::MakeTemporaryFolder() + "/box.obj";
  ASSERT_EQ(KIVDUXBSPExporter(box.Get()).WriteMesh(path), KIVDUXNoError);
  KIVIPolyMesh* raw = nullptr;
  std::string message;
  ASSERT_GE(KIVPolyMeshFile::Read(path, raw, message), 0) << message;
  // Read returns a new mesh through the raw pointer. The assertion above leaves the test on
  // failure, so the holder adopts it only after a successful read.
  MeshRef mesh = MeshRef::Adopt(raw);
  EXPECT_EQ(mesh->GetNbTriangles(), 12);
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.Get()), 6.0, 1e-12);
}
