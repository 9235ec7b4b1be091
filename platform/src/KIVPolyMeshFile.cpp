/*
 * Reads and writes STL, OBJ and OFF files, with a message for each refusal. Read checks the file's
 * size and takes a census of its contents before the OpenMesh reader runs, then compares what the
 * importer received with that census. Write loads the mesh into an exporter, then produces OBJ and
 * OFF text itself and leaves STL to the library. Library calls in both directions share one mutex.
 */
#include "KIVPolyMeshFile.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXTrace.h"
#include "KIVPolyMeshFileCensus.h"
#include "KIVPolyMeshFileExporter.h"
#include "KIVPolyMeshFileImporter.h"
#include "KIVPolyMeshImpl.h"
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {
// The readers and writers are process-wide objects of the library, and their own
// complaints go to a shared stream: one file at a time, with that stream silenced
// (our messages say what went wrong).
std::mutex& FileMutex() {
  // A function-local static is initialised once, on first use, even when several threads arrive
  // together.
  static std::mutex m;
  return m;
}

// The destructor enables both streams whatever their earlier state, so two overlapping instances
// would end the silence early. Create one only while holding FileMutex.
class SilencedLibraryErrors {
public:
  SilencedLibraryErrors() { omerr().disable(); omlog().disable(); }
  ~SilencedLibraryErrors() { omerr().enable(); omlog().enable(); }
};

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a directory: "dir.v2/mesh" has no extension, while
  // "dir.v2/mesh.STL" gives "stl".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Returns the code it is given, so a caller can log, fill the message and return in one statement;
// line is the caller's own.
HRESULT Refuse(HRESULT code, const std::string& path, const std::string& fault, std::string& message, int line) {
  message = "mesh file " + path + " : " + fault;
  KIVDUXLogError(KIVDUXHostFailure, message, "KIVPolyMeshFile", KIVDUX_SOURCE, line);
  return code;
}

// A binary STL announces its triangle count in its header; a file shorter than the
// count says is truncated. Returns false with the fault for such a file.
bool CheckStlLength(std::ifstream& file, uint64_t size, std::string& fault, bool& ascii) {
  char head[84] = {};
  file.read(head, sizeof head);
  const bool looksAscii = size >= 5 && std::strncmp(head, "solid", 5) == 0;
  ascii = looksAscii;
  // Below 84 bytes there is no complete count to read, so only a file beginning with "solid"
  // passes, as text.
  if (size < 84) {
    if (looksAscii) return true;
    fault = "truncated binary STL (shorter than its 84-byte header)";
    return false;
  }
  uint32_t count = 0;
  std::memcpy(&count, head + 80, 4);  // little-endian, as the format says and the targets are
  // Each triangle takes 50 bytes, so 12 triangles need 84 + 600 = 684 bytes. The 64-bit constants
  // keep a huge count from wrapping around.
  const uint64_t expected = 84ull + 50ull * count;
  if (size == expected) {
    ascii = false;  // some binary files also begin with "solid"
    return true;
  }
  // For a text file the four "count" bytes are just characters, so a size mismatch means nothing
  // here.
  if (looksAscii) return true;
  if (size < expected) {
    fault = "truncated binary STL (the header announces " + std::to_string(count) + " triangles, " +
            std::to_string(expected) + " bytes, the file has " + std::to_string(size) + ")";
    return false;
  }
  // A binary file longer than announced is accepted.
  return true;
}
bool WriteText(const std::string& path, const KIVPolyMeshFileExporter& exporter, bool obj) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  char line[128];
  // The OFF header gives vertex, face and edge counts; the edge count is written as 0.
  if (!obj) file << "OFF\n" << exporter.GetPoints().size() << ' ' << exporter.GetTriangles().size() << " 0\n";
  for (const OpenMesh::Vec3d& p : exporter.GetPoints()) {
    // Seventeen significant digits bring a finite double back exactly: 0.1 is written as
    // 0.10000000000000001. A number takes at most 24 characters, so three of them with prefix and
    // separators fit in 128.
    std::snprintf(line, sizeof line, "%s%.17g %.17g %.17g\n", obj ? "v " : "", p[0], p[1], p[2]);
    file << line;
  }
  // OBJ numbers vertices from 1 and OFF from 0: triangle (0, 1, 2) becomes "f 1 2 3" or "3 0 1 2".
  const int base = obj ? 1 : 0;
  for (const auto& t : exporter.GetTriangles())
    file << (obj ? "f " : "3 ") << t[0] + base << ' ' << t[1] + base << ' ' << t[2] + base << '\n';
  return static_cast<bool>(file);
}
}  // namespace

KIVPolyMeshFile::Format KIVPolyMeshFile::FormatOfPath(const std::string& path) {
  const std::string ext = LowerExtension(path);
  // An extension cannot tell the two STL forms apart: Read decides from the content, and Write
  // uses text only when StlAscii is asked for.
  if (ext == "stl") return StlBinary;
  if (ext == "obj") return Obj;
  if (ext == "off") return Off;
  return Unknown;
}

// On failure mesh stays null and message holds the reason; on success the caller receives the
// reference.
HRESULT KIVPolyMeshFile::Read(const std::string& path, KIVIPolyMesh*& mesh, std::string& message) {
  mesh = nullptr;
  message.clear();
  const Format format = FormatOfPath(path);
  if (format == Unknown) return Refuse(E_INVALIDARG, path, "unknown mesh format (expected .stl, .obj or .off)", message, __LINE__);
  // Opened at the end so that tellg() gives the size; the seek back to 0 must come before the
  // header is read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return Refuse(KIVHOST_E_FILE, path, "cannot be opened", message, __LINE__);
  const uint64_t size = static_cast<uint64_t>(file.tellg());
  if (size == 0) return Refuse(KIVHOST_E_BADFORMAT, path, "empty file", message, __LINE__);
  file.seekg(0);
  std::string fault;
  bool ascii = format != StlBinary;
  if (format == StlBinary && !CheckStlLength(file, size, fault, ascii)) return Refuse(KIVHOST_E_BADFORMAT, path, fault, message, __LINE__);
  file.close();
  KIVPolyMeshFileCensus census;
  const KIVPolyMeshFileCensus::Kind kind = format == Obj   ? KIVPolyMeshFileCensus::ObjText
                                           : format == Off ? KIVPolyMeshFileCensus::OffText
                                           : ascii         ? KIVPolyMeshFileCensus::StlText
                                                           : KIVPolyMeshFileCensus::BinaryFile;
  // Must run before the library reader, which would otherwise reserve room for whatever counts an
  // OFF header claims.
  if (!census.Take(path, kind, fault)) return Refuse(KIVHOST_E_BADFORMAT, path, fault, message, __LINE__);

  KIVDUXScopedRef<KIVIPolyMesh> result = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  if (!result) return Refuse(E_OUTOFMEMORY, path, "no memory for the mesh", message, __LINE__);
  // The census holds the coordinates in double precision, for the importer to use in place of the
  // reader's single-precision values.
  KIVPolyMeshFileImporter importer(result.Get(), census.HasVertexList() ? &census.GetVertices() : nullptr);
  bool read = false;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    // Declared after the lock, so it is destroyed first and the streams come back on while the
    // mutex is still held.
    SilencedLibraryErrors silence;
    OpenMesh::IO::Options options;
    try {
      read = OpenMesh::IO::IOManager().read(path, importer, options);
    } catch (const std::exception& e) {
      fault = std::string("reader failure: ") + e.what();
    }
  }
  // The census succeeded, so a fault here comes from the catch above.
  if (!fault.empty()) return Refuse(KIVHOST_E_BADFORMAT, path, fault, message, __LINE__);
  if (importer.HasFailed()) return Refuse(KIVHOST_E_BADFORMAT, path, importer.GetFault(), message, __LINE__);
  if (!read) return Refuse(KIVHOST_E_BADFORMAT, path, "not a readable mesh of its format", message, __LINE__);
  if (census.HasVertexList() && static_cast<size_t>(importer.n_vertices()) != census.GetVertices().size())
    return Refuse(KIVHOST_E_BADFORMAT, path,
                  "the reader took " + std::to_string(importer.n_vertices()) + " of the " +
                      std::to_string(census.GetVertices().size()) + " vertices",
                  message, __LINE__);
  // A count of -1, as for binary OFF, skips this test. With 12 faces announced and 10 imported,
  // the message says 2 of 12 were refused.
  if (census.GetNbFaces() >= 0 && static_cast<long>(importer.GetNbFaces()) < census.GetNbFaces())
    return Refuse(KIVHOST_E_BADFORMAT, path,
                  std::to_string(census.GetNbFaces() - importer.GetNbFaces()) + " of the " +
                      std::to_string(census.GetNbFaces()) + " faces were refused (a repeated or missing vertex)",
                  message, __LINE__);
  if (result->GetNbTriangles() == 0) return Refuse(KIVHOST_E_BADFORMAT, path, "no triangle", message, __LINE__);
  // Earlier returns leave the unfinished mesh to the scoped reference, which releases it.
  mesh = result.Detach();
  return S_OK;
}

HRESULT KIVPolyMeshFile::Write(const std::string& path, const KIVIPolyMesh* mesh, Format format, std::string& message) {
  message.clear();
  if (!mesh) return Refuse(E_POINTER, path, "no mesh to write", message, __LINE__);
  const Format byPath = FormatOfPath(path);
  if (format == Unknown) format = byPath;
  const bool stlPath = byPath == StlBinary;
  // Both STL forms need an .stl path, and any other format must match its extension exactly: Obj
  // with "a.off" is refused, StlAscii with "a.stl" is accepted.
  if (format == Unknown || (stlPath != (format == StlBinary || format == StlAscii)) ||
      (!stlPath && format != byPath))
    return Refuse(E_INVALIDARG, path, "the extension does not name the format asked for", message, __LINE__);
  KIVPolyMeshFileExporter exporter;
  switch (exporter.Load(mesh, format == StlBinary || format == StlAscii)) {
    case KIVPolyMeshFileExporter::Loaded: break;
    case KIVPolyMeshFileExporter::Unreadable: return Refuse(E_FAIL, path, "the mesh cannot be read whole", message, __LINE__);
    case KIVPolyMeshFileExporter::FlatTriangle:
      return Refuse(E_FAIL, path, "a triangle is flat in the precision of the file and cannot be repaired", message, __LINE__);
  }
  OpenMesh::IO::Options options;
  if (format == StlBinary) options += OpenMesh::IO::Options::Binary;
  bool written = false;
  if (format == Obj || format == Off) {
    // The library's text writers go through single precision; these two formats are
    // written here so that every coordinate reads back as the same double.
    written = WriteText(path, exporter, format == Obj);
  } else {
    std::lock_guard<std::mutex> lock(FileMutex());
    SilencedLibraryErrors silence;
    try {
      written = OpenMesh::IO::IOManager().write(path, exporter, options, 17);
    } catch (const std::exception&) {
      written = false;
    }
    // The library's STL writer reports success even when the file cannot be created.
    std::error_code error;
    // The error_code overload does not throw for a missing file, so that case also ends in the
    // refusal below.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) written = false;
  }
  if (!written) return Refuse(KIVHOST_E_FILE, path, "cannot be written", message, __LINE__);
  return S_OK;
}
