#include "KIVPolyMeshFileCensus.h"
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace {
// The fewest bytes an OFF file spends on a record: a vertex is three numbers, a face at least
// four ("3 a b c"), each number a digit and a separator.
constexpr uint64_t kSmallestOffVertex = 6, kSmallestOffFace = 8;
// In binary: three 4-byte coordinates per vertex, a count and three 4-byte indices per face.
constexpr uint64_t kSmallestBinaryOffVertex = 12, kSmallestBinaryOffFace = 16;

// A count the file cannot hold is refused before the reader reserves room for it.
bool CheckCountFits(const char* what, uint64_t count, uint64_t smallest, uint64_t others, uint64_t size,
                    std::string& fault) {
  if (count <= size / smallest && count * smallest + others <= size + 1) return true;
  fault = "truncated or corrupt: the header announces " + std::to_string(count) + " " + what + ", more than a file of " +
          std::to_string(size) + " bytes can hold";
  return false;
}

// A decimal count (-1 for any negative one); false for anything else or one of more than 18 digits.
bool ReadCount(const std::string& text, long long& count) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 18) return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  count = negative ? -1 : std::stoll(digits);
  return true;
}

uint32_t ReadUint32(const unsigned char* bytes, bool bigEndian) {
  uint32_t value = 0;
  for (int k = 0; k < 4; ++k) value |= uint32_t(bytes[bigEndian ? 3 - k : k]) << (8 * k);
  return value;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream words(line.substr(0, line.find('#')));
  for (std::string w; words >> w;) tokens.push_back(w);
  return tokens;
}
}  // namespace

bool KIVPolyMeshFileCensus::ReadCoordinates(const std::vector<std::string>& tokens, size_t first, int line,
                                            std::string& fault) {
  double xyz[3];
  for (int k = 0; k < 3; ++k) {
    if (first + static_cast<size_t>(k) >= tokens.size()) {
      fault = "line " + std::to_string(line) + ": a vertex without three coordinates";
      return false;
    }
    const char* text = tokens[first + static_cast<size_t>(k)].c_str();
    char* end = nullptr;
    errno = 0;
    xyz[k] = std::strtod(text, &end);
    if (end == text || *end != '\0') {
      fault = "line " + std::to_string(line) + ": vertex coordinate '" + text + "' is not a number";
      return false;
    }
    if (!std::isfinite(xyz[k]) || errno == ERANGE) {
      if (std::isfinite(xyz[k]) && std::fabs(xyz[k]) < 1.0) continue;  // an underflow: the nearest tiny value
      fault = "line " + std::to_string(line) + ": vertex " + std::to_string(m_Vertices.size() + 1) +
              " has a coordinate that is not a finite number ('" + text + "')";
      return false;
    }
    // The library reads every coordinate in single precision before the exact value is put
    // back: past that range it loses its place in the file and reports nonsense.
    if (std::fabs(xyz[k]) > std::numeric_limits<float>::max()) {
      fault = "line " + std::to_string(line) + ": vertex " + std::to_string(m_Vertices.size() + 1) +
              " has a coordinate beyond the readable range of +-3.4e38 ('" + text + "')";
      return false;
    }
  }
  m_Vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
  return true;
}

bool KIVPolyMeshFileCensus::CheckBinaryOffCounts(std::istream& file, uint64_t size, std::string& fault) {
  // The counts follow the header line as 4-byte integers. Their byte order depends on the
  // writer, so a count is refused only when it fits the file in neither order.
  unsigned char bytes[8] = {};
  file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (file.gcount() < std::streamsize(sizeof bytes)) {
    fault = "truncated binary OFF (no vertex and face counts)";
    return false;
  }
  for (const bool bigEndian : {false, true}) {
    const uint64_t vertices = ReadUint32(bytes, bigEndian), faces = ReadUint32(bytes + 4, bigEndian);
    std::string ignored;
    if (CheckCountFits("vertices", vertices, kSmallestBinaryOffVertex, 0, size, ignored) &&
        CheckCountFits("faces", faces, kSmallestBinaryOffFace, vertices * kSmallestBinaryOffVertex, size, ignored))
      return true;
  }
  const uint64_t vertices = ReadUint32(bytes, false);
  if (!CheckCountFits("vertices", vertices, kSmallestBinaryOffVertex, 0, size, fault)) return false;
  CheckCountFits("faces", ReadUint32(bytes + 4, false), kSmallestBinaryOffFace, vertices * kSmallestBinaryOffVertex,
                 size, fault);
  return false;
}

bool KIVPolyMeshFileCensus::Take(const std::string& path, Kind kind, std::string& fault) {
  m_Kind = kind;
  m_Vertices.clear();
  m_NbFaces = 0;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    fault = "cannot be opened";
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(file.tellg());
  file.seekg(0);
  if (kind == BinaryFile) {
    char head[84] = {};
    file.read(head, sizeof head);
    uint32_t count = 0;
    std::memcpy(&count, head + 80, 4);
    m_NbFaces = count;
    return true;
  }
  int number = 0;
  // OFF: the header, then the counts, then the vertex records, then the faces.
  long offVertices = -1, offFaces = -1;
  bool offHeader = false;
  long stlClosedFacets = 0;
  bool stlEnded = false;
  for (std::string line; std::getline(file, line);) {
    ++number;
    // The library's OFF reader takes a comment for data and then reads garbage counts.
    if (kind == OffText && line.find('#') != std::string::npos) {
      fault = "line " + std::to_string(number) + ": comments are not allowed in an OFF file";
      return false;
    }
    const std::vector<std::string> t = Tokens(line);
    if (t.empty()) continue;
    if (kind == ObjText) {
      if (t[0] == "v" && !ReadCoordinates(t, 1, number, fault)) return false;
      if (t[0] == "f") ++m_NbFaces;
    } else if (kind == StlText) {
      if (t[0] == "vertex" && !ReadCoordinates(t, 1, number, fault)) return false;
      if (t[0] == "facet") ++m_NbFaces;
      if (t[0] == "endfacet") ++stlClosedFacets;
      if (t[0] == "endsolid") stlEnded = true;
    } else {
      size_t first = 0;
      if (!offHeader) {
        offHeader = true;
        if (t[0].size() >= 3 && t[0].compare(t[0].size() - 3, 3, "OFF") == 0) {
          if (t.size() > 1 && t[1] == "BINARY") {
            m_Kind = BinaryFile;  // binary OFF: the library reads it, once its counts fit the file
            m_NbFaces = -1;
            return CheckBinaryOffCounts(file, size, fault);
          }
          if (t.size() == 1) continue;
          first = 1;  // the counts may follow the header on its line
        }
      }
      if (offVertices < 0) {
        if (first + 1 >= t.size()) {
          fault = "line " + std::to_string(number) + ": the vertex and face counts are missing";
          return false;
        }
        long long vertices = 0, faces = 0;
        if (!ReadCount(t[first], vertices) || !ReadCount(t[first + 1], faces)) {
          fault = "line " + std::to_string(number) + ": the vertex and face counts are not numbers";
          return false;
        }
        if (vertices < 0 || faces < 0) {
          fault = "line " + std::to_string(number) + ": negative counts";
          return false;
        }
        if (!CheckCountFits("vertices", uint64_t(vertices), kSmallestOffVertex, 0, size, fault) ||
            !CheckCountFits("faces", uint64_t(faces), kSmallestOffFace, uint64_t(vertices) * kSmallestOffVertex, size,
                            fault) ||
            vertices > INT_MAX || faces > INT_MAX)
          return false;
        offVertices = long(vertices);
        offFaces = long(faces);
        m_NbFaces = offFaces;
        continue;
      }
      if (static_cast<long>(m_Vertices.size()) < offVertices) {
        if (!ReadCoordinates(t, 0, number, fault)) return false;
        continue;
      }
      break;  // the faces: the library reads them, the count is known
    }
  }
  if (kind == StlText && (!stlEnded || stlClosedFacets != m_NbFaces || static_cast<long>(m_Vertices.size()) != 3 * m_NbFaces)) {
    fault = "truncated ASCII STL (" + std::to_string(m_NbFaces) + " facets begun, " + std::to_string(stlClosedFacets) +
            " ended, " + std::to_string(m_Vertices.size()) + " vertices" + (stlEnded ? ")" : ", no endsolid)");
    return false;
  }
  if (kind == OffText && static_cast<long>(m_Vertices.size()) < offVertices) {
    fault = "truncated: " + std::to_string(offVertices) + " vertices announced, " + std::to_string(m_Vertices.size()) + " found";
    return false;
  }
  return true;
}
