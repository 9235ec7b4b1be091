#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>
#include <vector>

// Records shared with the host platform's display.
namespace KIVDUXTypes {
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

// Graphic data of a set of faces. Every index is an offset into the float lists, not a
// vertex number: vertex k is written as 3k.
struct FaceGPData_t {
  std::vector<float> vertices;       // three per vertex
  std::vector<float> normals;        // three per vertex
  bool polygonMode = false;          // set by the caller: polygons as polygons, else fan triangles
  std::vector<int32_t> triangles;    // three per triangle (triangle mode)
  std::vector<int32_t> polygons;     // one per polygon vertex (polygon mode)
  std::vector<int32_t> polygonSizes; // vertices of each polygon (polygon mode)
  uint32_t nbVertices = 0;
  uint32_t nbTriangles = 0;
  uint32_t nbPolygons = 0;
};
}  // namespace KIVDUXTypes
KIVDUX_EXPORTED_END
