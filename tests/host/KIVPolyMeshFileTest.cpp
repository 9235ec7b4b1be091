/*
 * Checks the reading and writing of triangle meshes as OBJ, OFF, ASCII STL and binary STL. One
 * cube is spelled out in each format, and the cases write such text to disk, read it back and
 * compare the mesh with what the cube must give. Others write a box and read it again, or feed in
 * damaged files and look for a failure code, a null mesh and a telling message. The fixture gives
 * every test a temporary folder of its own, where all paths lie, and deletes it afterwards.
 */
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshFile.h"
#include "ObjFile.h"
#include <cstring>
#include <filesystem>

namespace {
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;

// OBJ counts vertices from one, so "f 1 5 7" is the triangle {0, 4, 6} of CubeTriangles. The
// vertices stand in the order of Corner(0) to Corner(7), and the faces in the order of that table.
const char* CubeObj =
    "# unit cube\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\n"
    "f 1 5 7\nf 1 7 3\nf 2 4 8\nf 2 8 6\nf 1 2 6\nf 1 6 5\nf 3 7 8\nf 3 8 4\nf 1 3 4\nf 1 4 2\nf 5 6 8\nf 5 8 7\n";

// The cube's faces as quads: the readers fan them into 12 triangles.
const char* CubeOff =
    "OFF\n8 6 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"
    "4 0 4 6 2\n4 1 3 7 5\n4 0 1 5 4\n4 2 6 7 3\n4 0 2 3 1\n4 4 5 7 6\n";

// Zero-based corner numbers for Corner(), wound so that the normals point outward: {0, 4, 6} gives
// (-1, 0, 0) on the face x = 0. Turning one triangle round would break the orientation check in
// ExpectUnitCube.
const int CubeTriangles[12][3] = {{0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                                  {2, 6, 7}, {2, 7, 3}, {0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}};

// The bits of the number are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so corner 6
// (binary 110) is (0, 1, 1).
KIVMathPoint Corner(int c) { return {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)}; }

// STL has no shared vertices, so this writes 36 of them for 12 triangles; the reader has to merge
// equal positions to reach the 8 that ExpectUnitCube wants. The facet normals are left zero, so
// the orientation can come only from the vertex order.
std::string CubeStlAscii() {
  std::string s = "solid cube\n";
  for (const auto& t : CubeTriangles) {
    s += " facet normal 0 0 0\n  outer loop\n";
    for (int k = 0; k < 3; ++k) {
      const KIVMathPoint p = Corner(t[k]);
      s += "   vertex " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    }
    s += "  endloop\n endfacet\n";
  }
  return s + "endsolid cube\n";
}

// Always holds 12 triangles, whatever count is announced: 80 header bytes, 4 for the count and 12
// * 50 for the facets make 684. Announcing 13 would need 734 bytes, which is how a file shorter
// than its header claims is made.
std::string CubeStlBinary(int announced) {
  std::string s(80, ' ');
  const uint32_t count = static_cast<uint32_t>(announced);
  s.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& t : CubeTriangles) {
    // The first three floats are the normal, left zero; corner k starts at 3 + 3 * k, so the last
    // one fills 9 to 11.
    float values[12] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const KIVMathPoint p = Corner(t[k]);
      values[3 + 3 * k] = float(p.x); values[4 + 3 * k] = float(p.y); values[5 + 3 * k] = float(p.z);
    }
    s.append(reinterpret_cast<const char*>(values), sizeof values);
    // The two attribute bytes bring the record from 48 to the 50 bytes that binary STL fixes for a
    // facet; without them each later facet would be read from the wrong offset.
    s.append(2, '\0');
  }
  return s;
}

// The ASSERT on null leaves only this helper, not the calling test, so a loop over several files
// goes on to the next one.
void ExpectUnitCube(const KIVIPolyMesh* mesh, const std::string& what) {
  ASSERT_NE(mesh, nullptr) << what;
  EXPECT_EQ(mesh->GetNbVertices(), 8) << what;
  EXPECT_EQ(mesh->GetNbTriangles(), 12) << what;
  EXPECT_TRUE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(mesh)) << what;
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh)) << what;
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh), 1.0, 1e-12) << what;
}
}  // namespace

class KIVPolyMeshFileTest : public KIVDUXTestHostLeakCheck {
protected:
  void TearDown() override {
    // The folder goes first, then the base class's own TearDown has to be called explicitly, since
    // this override replaces it.
    std::filesystem::remove_all(m_Folder);
    KIVDUXTestHostLeakCheck::TearDown();
  }
  std::string m_Folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  std::string Path(const std::string& name) const { return m_Folder + "/" + name; }
};

TEST_F(KIVPolyMeshFileTest, CubeFromEveryFormat) {
  const std::pair<std::string, std::string> files[] = {
      {"cube.obj", CubeObj}, {"cube.off", CubeOff}, {"ascii.stl", CubeStlAscii()}, {"binary.stl", CubeStlBinary(12)}};
  for (const auto& [name, content] : files) {
    KIVDUXTestHostMeshes::WriteFile(Path(name), content);
    KIVIPolyMesh* raw = nullptr;
    std::string message;
    EXPECT_GE(KIVPolyMeshFile::Read(Path(name), raw, message), 0) << name << ": " << message;
    MeshRef mesh = MeshRef::Adopt(raw);
    ExpectUnitCube(mesh.Get(), name);
  }
}

TEST_F(KIVPolyMeshFileTest, WrittenMeshesReadBackExactly) {
  // A box with awkward coordinates: the text formats must keep every digit.
  MeshRef box = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({-0.1, 1.0 / 3.0, 2e-7}, {12.7, 5.5, 1e3}));
  // Read is given no format, only the path, so the two .stl files must be told apart by what they
  // contain.
  const std::pair<const char*, KIVPolyMeshFile::Format> formats[] = {{"out.obj", KIVPolyMeshFile::Obj},
                                                                      {"out.off", KIVPolyMeshFile::Off},
                                                                      {"outa.stl", KIVPolyMeshFile::StlAscii},
                                                                      {"outb.stl", KIVPolyMeshFile::StlBinary}};
  for (const auto& [name, format] : formats) {
    std::string message;
    ASSERT_GE(KIVPolyMeshFile::Write(Path(name), box.Get(), format, message), 0) << name << ": " << message;
    KIVIPolyMesh* raw = nullptr;
    ASSERT_GE(KIVPolyMeshFile::Read(Path(name), raw, message), 0) << name << ": " << message;
    MeshRef mesh = MeshRef::Adopt(raw);
    EXPECT_EQ(mesh->GetNbVertices(), 8) << name;
    EXPECT_EQ(mesh->GetNbTriangles(), 12) << name;
    // Both STL forms get a tolerance; for OBJ and OFF it is 0.0, which makes EXPECT_NEAR demand
    // the very same double, even for 1/3, which has no finite decimal form.
    const bool single = format == KIVPolyMeshFile::StlAscii || format == KIVPolyMeshFile::StlBinary;
    KIVMathBox read;
    mesh->GetMeshBox(read);
    // STL stores single-precision floats.
    const double tolerance = single ? 1e-4 : 0.0;
    EXPECT_NEAR(read.low[1], 1.0 / 3.0, tolerance) << name;
    EXPECT_NEAR(read.high[2], 1e3, tolerance) << name;
    EXPECT_TRUE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(mesh.Get())) << name;
    EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get())) << name;
  }
  // The debug dumps' writer gives the same OBJ text.
  ASSERT_GE(ObjFile::CreateObjFile(Path("dump.obj").c_str(), box.Get()), 0);
  KIVIPolyMesh* dumped = nullptr;
  std::string message;
  ASSERT_GE(KIVPolyMeshFile::Read(Path("dump.obj"), dumped, message), 0) << message;
  MeshRef dump = MeshRef::Adopt(dumped);
  EXPECT_TRUE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(dump.Get()));
  KIVMathBox dumpBox;
  dump->GetMeshBox(dumpBox);
  EXPECT_EQ(dumpBox.low[1], 1.0 / 3.0);
  EXPECT_LT(ObjFile::CreateObjFile(nullptr, box.Get()), 0);
  // Three refusals before any question of disk access: an extension that contradicts the format,
  // the Unknown format, and a null mesh.
  EXPECT_LT(KIVPolyMeshFile::Write(Path("out.stl"), box.Get(), KIVPolyMeshFile::Obj, message), 0);
  EXPECT_LT(KIVPolyMeshFile::Write(Path("out.txt"), box.Get(), KIVPolyMeshFile::Unknown, message), 0);
  EXPECT_LT(KIVPolyMeshFile::Write(Path("none.obj"), nullptr, KIVPolyMeshFile::Obj, message), 0);
  // A file that cannot be created is a failure in every format.
  for (KIVPolyMeshFile::Format format : {KIVPolyMeshFile::StlBinary, KIVPolyMeshFile::StlAscii})
    EXPECT_LT(KIVPolyMeshFile::Write(Path("missing/out.stl"), box.Get(), format, message), 0) << format;
  // The folder "missing" is never created, so the file cannot be opened for writing.
  EXPECT_LT(KIVPolyMeshFile::Write(Path("missing/out.obj"), box.Get(), KIVPolyMeshFile::Obj, message), 0);
  EXPECT_LT(KIVPolyMeshFile::Write(Path("missing/out.off"), box.Get(), KIVPolyMeshFile::Off, message), 0);
}

TEST_F(KIVPolyMeshFileTest, BadFilesGiveAnErrorAndNoMesh) {
  // The intact 684 bytes from which two cases are cut: dropping 30 leaves the last facet
  // incomplete, while keeping 40 ends inside the header, before the count.
  std::string binary = CubeStlBinary(12);
  const struct {
    const char* name;
    std::string content;
    // Only a part of the expected message, searched for as a substring. Vertex numbers in it count
    // from one for OFF too, so index 2147483647 is reported as 2147483648.
    const char* fault;
  } cases[] = {
      {"empty.obj", "", "empty file"},
      {"empty.stl", "", "empty file"},
      {"nothing.obj", "# only a comment\n", "no triangle"},
      {"truncated.stl", binary.substr(0, binary.size() - 30), "truncated binary STL"},
      {"short.stl", binary.substr(0, 40), "truncated binary STL"},
      {"overcount.stl", CubeStlBinary(13), "truncated binary STL"},
      {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", "not a finite number"},
      {"inf.off", "OFF\n3 1 0\n0 0 0\n1 inf 0\n0 1 0\n3 0 1 2\n", "not a finite number"},
      {"big.off", "OFF\n3 1 0\n0 0 0\n1 0 1e300\n0 1 0\n3 0 1 2\n", "vertex 2 has a coordinate beyond the readable range"},
      {"big.obj", "v 0 0 0\nv 1 0 -4e38\nv 0 1 0\nf 1 2 3\n", "vertex 2 has a coordinate beyond the readable range"},
      {"range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "out of range"},
      {"range.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", "out of range"},
      {"repeat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 2\n", "1 of the 2 faces were refused"},
      {"mesh.ply", "ply\n", "unknown mesh format"},
      {"cut.stl", CubeStlAscii().substr(0, CubeStlAscii().size() / 2), "truncated ASCII STL"},
      {"cut.off", "OFF\n8 12 0\n0 0 0\n1 0 0\n", "truncated"},
      {"comment.off", "OFF\n# a comment\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "comments are not allowed"},
      {"word.obj", "v 0 zero 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "is not a number"},
      // Counts the file cannot hold are refused before anything is allocated for them.
      {"faces.off", "OFF\n4 999999999 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
       "the header announces 999999999 faces, more than a file of"},
      {"vertices.off", "OFF\n99999999999 1 0\n0 0 0\n", "the header announces 99999999999 vertices"},
      {"huge.off", "OFF\n4 99999999999999999999 0\n0 0 0\n", "the vertex and face counts are not numbers"},
      {"binary.off", std::string("OFF BINARY\n") + std::string("\x04\0\0\0\xff\xff\xff\x7f", 8) + std::string(64, '\0'),
       "the header announces 2147483647 faces"},
      // An index of INT_MAX is out of range, and said so without overflow.
      {"intmax.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2147483647\n", "vertex index 2147483648 out of range 1..3"},
  };
  for (const auto& c : cases) {
    KIVDUXTestHostMeshes::WriteFile(Path(c.name), c.content);
    // Made anew for each file and before Read, so that the "[E] " found below belongs to this file
    // and not to an earlier one.
    KIVPYXScopedRecording recording;
    // Starts as a non-null dummy, so the null check after the call proves that Read itself cleared
    // the pointer on failure.
    KIVIPolyMesh* mesh = reinterpret_cast<KIVIPolyMesh*>(1);
    std::string message;
    EXPECT_LT(KIVPolyMeshFile::Read(Path(c.name), mesh, message), 0) << c.name;
    EXPECT_EQ(mesh, nullptr) << c.name;
    MeshRef keep = MeshRef::Adopt(mesh);
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.name << ": " << message;
    // The message must name the file as well as the fault.
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_NE(recording.sink.Text().find("[E] "), std::string::npos) << c.name;
  }
  KIVIPolyMesh* mesh = nullptr;
  std::string message;
  // Nothing was written under this name, so here the opening fails rather than the parsing.
  EXPECT_LT(KIVPolyMeshFile::Read(Path("missing.obj"), mesh, message), 0);
  EXPECT_NE(message.find("cannot be opened"), std::string::npos);
}
