#pragma once
#include <gmpxx.h>
#include <array>
#include <string>
#include <vector>

// An independent reading of exported mesh files (binary and ASCII STL, OBJ, OFF) and the
// checks every mesh tool makes of them, in exact rational arithmetic.
namespace KIVDUXTestMeshFileCheck {
struct Mesh {
  // Welded by coordinates: two corners with the same coordinates are one vertex.
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> triangles;
};
// False with a reason when the file cannot be read.
bool Read(const std::string& path, Mesh& mesh, std::string& fault);

struct Report {
  size_t badEdges = 0;         // undirected edges not used exactly once each way
  size_t zeroArea = 0;         // triangles whose exact cross product is zero (repeated corners too)
  size_t intersecting = 0;     // pairs meeting other than along a shared edge or at a shared vertex
  mpq_class volume;            // exact sum of the signed tetrahedra over the triangles
};
// The self-intersection count is skipped (left 0) unless asked for: it is the slow one.
Report Check(const Mesh& mesh, bool intersections);
// Largest distance from a set of points to the mesh's surface (in doubles), exact where it
// is below limit; infinite when a point has no triangle within limit.
double DistanceToSurface(const Mesh& mesh, const std::vector<std::array<double, 3>>& samples, double limit);
// Points spread over the triangles: every third of each, corners and edges included.
std::vector<std::array<double, 3>> SamplePoints(const Mesh& mesh);
}  // namespace KIVDUXTestMeshFileCheck
