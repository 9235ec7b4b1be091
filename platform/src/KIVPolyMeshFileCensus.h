#pragma once
#include "KIVMathVector.h"
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// What a text mesh file declares, counted before the library reads it: the vertex
// records with their coordinates in full double precision (the library reads single
// precision), and the number of face records. The library may skip a record it cannot
// read or a face it finds degenerate without saying so; comparing with the census turns
// such a silent loss into an error.
class KIVPolyMeshFileCensus {
public:
  enum Kind { ObjText, OffText, StlText, BinaryFile };

  // False, with the fault, for a coordinate that is not a finite number, a vertex record
  // without three numbers, or an OFF count that the file is too short to hold.
  bool Take(const std::string& path, Kind kind, std::string& fault);

  const std::vector<KIVMathPoint>& GetVertices() const { return m_Vertices; }
  long GetNbFaces() const { return m_NbFaces; }
  bool HasVertexList() const { return m_Kind == ObjText || m_Kind == OffText; }

private:
  // For a binary OFF file positioned after its header line.
  bool CheckBinaryOffCounts(std::istream& file, uint64_t size, std::string& fault);
  bool ReadCoordinates(const std::vector<std::string>& tokens, size_t first, int line, std::string& fault);
  Kind m_Kind = ObjText;
  std::vector<KIVMathPoint> m_Vertices;
  long m_NbFaces = 0;
};
