#include "KIVPolyMeshFileCensus.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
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
  }
  m_Vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
  return true;
}

bool KIVPolyMeshFileCensus::Take(const std::string& path, Kind kind, std::string& fault) {
  m_Kind = kind;
  m_Vertices.clear();
  m_NbFaces = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fault = "cannot be opened";
    return false;
  }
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
            m_Kind = BinaryFile;  // binary OFF: nothing to count here, the library reads it
            m_NbFaces = -1;
            return true;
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
        offVertices = std::atol(t[first].c_str());
        offFaces = std::atol(t[first + 1].c_str());
        if (offVertices < 0 || offFaces < 0) {
          fault = "line " + std::to_string(number) + ": negative counts";
          return false;
        }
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
