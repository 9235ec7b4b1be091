/*
 * Checks the exporters that turn a shared point list plus index polygons into OBJ text, OFF text
 * or mesh triangles. Text tests compare whole strings, so a change of spacing, number format or
 * face order breaks them. Data reaches an exporter either through FillOutput of a filled
 * polyhedron or by calling Run directly with hand-made points and polygons. Mesh tests also cover
 * fan triangulation, merged vertices and what remains in the mesh after an error.
 */
#include "KIVDUXPointBasedPolyhedron.h"
#include "KIVDUXPointBasedPolyhedronExporterIntoMesh.h"
#include "KIVDUXPointBasedPolyhedronExporterIntoObjFile.h"
#include "KIVDUXPointBasedPolyhedronExporterIntoOffFile.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestMeshFatalErrorTrap.h"
#include "KIVDUXTestMeshWrapper.h"
#include "KIVPolyMeshImpl.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {
typedef KIVDUXPointBasedPolyhedron::PolygonIndices_t Polygon;
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;

// The indices are taken by value and moved, so tests can pass a braced list. The default colour is
// a value-initialised one, and the id keeps whatever a new Polygon starts with.
Polygon MakePolygon(std::vector<uint64_t> indices, KIVDUXTypes::Color color = {}) {
  Polygon p;
  p.indices = std::move(indices);
  p.color = color;
  return p;
}

std::string Obj(const std::vector<KIVMathPoint>& points, const std::vector<Polygon>& polygons) {
  std::string text;
  // The exporter writes into the caller's string, so that string has to outlive it; here the
  // temporary is gone before text is returned.
  KIVDUXPointBasedPolyhedronExporterIntoObjFile(text).Run(points, polygons);
  return text;
}

std::string Off(const std::vector<KIVMathPoint>& points, const std::vector<Polygon>& polygons) {
  std::string text;
  KIVDUXPointBasedPolyhedronExporterIntoOffFile(text).Run(points, polygons);
  return text;
}
}  // namespace

// A box of the point-based polyhedron, in OBJ and OFF text.
TEST(KIVDUXPointBasedPolyhedronExporterTest, TextGoldensOfABox) {
  KIVDUXPointBasedPolyhedron soup;
  // Three different extents (1, 2, 0.5) make any swap of axes visible in the expected text.
  soup.InsertCube(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 2, 0.5)));
  std::string obj, off;
  KIVDUXPointBasedPolyhedronExporterIntoObjFile objExporter(obj);
  KIVDUXPointBasedPolyhedronExporterIntoOffFile offExporter(off);
  soup.FillOutput(&objExporter);
  soup.FillOutput(&offExporter);
  const char* const points = "0 0 0\n0 2 0\n1 0 0\n1 2 0\n0 0 0.5\n0 2 0.5\n1 0 0.5\n1 2 0.5\n";
  std::string expectedObj = "g default\n";
  // Puts "v " before each point line. The search for a newline relies on the list ending with one:
  // the last step then lands on the terminating zero and stops the loop.
  for (const char* line = points; *line;) {
    const char* end = strchr(line, '\n') + 1;
    expectedObj += "v " + std::string(line, end);
    line = end;
  }
  // OBJ counts vertices from 1 and OFF from 0, so "f 1 2 4 3" here is the same face as "4 0 1 3 2"
  // below.
  expectedObj += "g face_0\nf 1 2 4 3 \nf 1 3 7 5 \nf 1 5 6 2 \nf 8 6 5 7 \nf 8 7 3 4 \nf 8 4 2 6 \n";
  EXPECT_EQ(obj, expectedObj);
  EXPECT_EQ(off, std::string("OFF\n8 6 0\n") + points +
                     "4 0 1 3 2 0 0 0 \n4 0 2 6 4 0 0 0 \n4 0 4 5 1 0 0 0 \n4 7 5 4 6 0 0 0 \n4 7 6 2 3 0 0 0 \n"
                     "4 7 3 1 5 0 0 0 \n");
}

// Numbers as a stream writes doubles at precision 7; colours without alpha; text appended.
TEST(KIVDUXPointBasedPolyhedronExporterTest, NumberFormatColoursAndAppending) {
  // With seven significant digits, 1234567.8 rounds to 1234568 and stays in fixed form, while 1e7
  // and 123456789 have exponents of at least 7 and switch to scientific form.
  const std::vector<KIVMathPoint> points = {{0.5, 100, 1234567.8}, {123456789, 1e-5, -0.25}, {1.0 / 3.0, -2, 1e7}};
  // The alpha of 17 differs from the other channels, so it would show up in the OFF line if it
  // were written.
  const std::vector<Polygon> triangle = {MakePolygon({0, 1, 2}, {200, 200, 155, 17})};
  const std::string obj = Obj(points, triangle);
  EXPECT_EQ(obj, "g default\nv 0.5 100 1234568\nv 1.234568e+08 1e-05 -0.25\nv 0.3333333 -2 1e+07\ng face_0\nf 1 2 3 \n");
  EXPECT_EQ(Off(points, triangle),
            "OFF\n3 1 0\n0.5 100 1234568\n1.234568e+08 1e-05 -0.25\n0.3333333 -2 1e+07\n3 0 1 2 200 200 155 \n");
  EXPECT_EQ(Obj({}, {}), "g default\ng face_0\n");
  EXPECT_EQ(Off({}, {}), "OFF\n0 0 0\n");
  std::string twice;
  KIVDUXPointBasedPolyhedronExporterIntoObjFile exporter(twice);
  exporter.Run(points, triangle);
  // The copy must append to the same string as its source, hence the text, header included, is
  // expected twice.
  KIVDUXPointBasedPolyhedronExporterIntoObjFile copy(exporter);
  copy.Run(points, triangle);
  EXPECT_EQ(twice, obj + obj);
}

// Into a mesh: fans from the first index; flat fan triangles of merged vertices skipped.
TEST(KIVDUXPointBasedPolyhedronExporterTest, IntoMesh) {
  const std::vector<KIVMathPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  MeshRef mesh = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  // A polygon of n corners gives n - 2 fan triangles: the square gives (0,1,2) and (0,2,3), and
  // the two-index polygon gives none.
  KIVDUXPointBasedPolyhedronExporterIntoMesh(mesh.Get()).Run(square, {MakePolygon({0, 1, 2, 3}), MakePolygon({0, 1})});
  const auto triangles = KIVDUXTestHostMeshes::Triangles(mesh.Get());
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[0], (std::array<KIVMathPoint, 3>{square[0], square[1], square[2]}));
  EXPECT_EQ(triangles[1], (std::array<KIVMathPoint, 3>{square[0], square[2], square[3]}));

  MeshRef empty = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  KIVDUXPointBasedPolyhedronExporterIntoMesh(empty.Get()).Run({}, {});
  EXPECT_EQ(empty->GetNbVertices(), 0);

  // The mesh merges the first two points, which stand at one place.
  KIVDUXScopedRef<KIVDUXTestMeshWrapper> merging = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
  // Points 0 and 1 become one vertex, so fan triangle (0,1,2) has two equal corners and is
  // dropped; only (0,2,3) remains.
  merging->m_MergeEqualPositions = true;
  KIVDUXPointBasedPolyhedronExporterIntoMesh(merging.Get()).Run({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                                                {MakePolygon({0, 1, 2, 3})});
  EXPECT_EQ(merging->GetNbVertices(), 3);
  EXPECT_EQ(merging->GetNbTriangles(), 1);
}

// A null mesh is a broken precondition; a refused addition and an index out of range are
// error codes, with the mesh left without a triangle of the export.
TEST(KIVDUXPointBasedPolyhedronExporterTest, IntoMeshFailures) {
  KIVDUXTestMeshFatalErrorTrap trap;
  const std::vector<KIVMathPoint> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const std::vector<Polygon> square = {MakePolygon({0, 1, 3, 2})};
  EXPECT_EQ(KIVDUXTestMeshFatalErrorTrap::MessageOf(
                [&] { KIVDUXPointBasedPolyhedronExporterIntoMesh(nullptr).Run(points, square); }),
            "AssertionFailed:m_Mesh != NULL");
  // The first pass refuses the fourth vertex, the second the square's second triangle. In the
  // second pass one triangle was already accepted, yet the count must be back at 0.
  for (int refuseTriangles = 0; refuseTriangles < 2; ++refuseTriangles) {
    KIVDUXScopedRef<KIVDUXTestMeshWrapper> mesh = KIVDUXScopedRef<KIVDUXTestMeshWrapper>::Adopt(KIVDUXTestMeshWrapper::New());
    if (refuseTriangles) mesh->m_AcceptedTriangles = 1;
    else mesh->m_AcceptedVertices = 3;
    KIVDUXPointBasedPolyhedron soup;
    EXPECT_EQ(KIVDUXPointBasedPolyhedronExporterIntoMesh(mesh.Get()).Run(points, square), KIVDUXHostFailure);
    EXPECT_EQ(mesh->GetNbTriangles(), 0);
  }
  // Valid indices are 0 to 3, so 4 is the first bad one. Cut to 32 bits, 2 + 2^32 would become 2
  // and pass as a valid vertex.
  for (uint64_t wrong : {uint64_t(4), uint64_t(2 + (1ull << 32))}) {
    // An index beyond 32 bits is out of range too, not another vertex in disguise.
    MeshRef mesh = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
    // The valid square comes first, so the zero vertex count shows that a bad later polygon leaves
    // nothing of the earlier one behind.
    EXPECT_EQ(KIVDUXPointBasedPolyhedronExporterIntoMesh(mesh.Get()).Run(points, {square[0], MakePolygon({0, 1, wrong})}),
              KIVDUXBadIndexRange);
    EXPECT_EQ(mesh->GetNbVertices(), 0);
  }
}
