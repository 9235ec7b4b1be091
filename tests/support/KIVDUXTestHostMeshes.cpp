/*
 * Builds small host meshes for tests and checks meshes by direct computation. MakeBox and
 * MakeVoxelSurface hand back a new mesh wound outward, which gives Volume its positive sign and
 * lets IsClosedAndOriented pair the edges. Volume works on the point triples from Triangles, while
 * the closedness check walks vertex indices, so it sees shared vertices rather than equal
 * positions. The folder helpers share one process-wide list, guarded by a mutex and emptied from
 * disk at exit.
 */
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPolyMeshImpl.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

KIVIPolyMesh* KIVDUXTestHostMeshes::MakeBox(const KIVMathPoint& low, const KIVMathPoint& high) {
  KIVIPolyMesh* mesh = KIVPolyMeshImpl::New(1, 0, 0);
  int v[8];
  // The bits of c pick the corner: 1 for high x, 2 for high y, 4 for high z, so corner 5 is
  // (high.x, low.y, high.z). The quads below rely on this numbering.
  for (int c = 0; c < 8; ++c)
    mesh->AddVertex({(c & 1) ? high.x : low.x, (c & 2) ? high.y : low.y, (c & 4) ? high.z : low.z}, v[c]);
  // Faces as corner quads, counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) {
    int t = -1;
    mesh->AddTriangle(v[q[0]], v[q[1]], v[q[2]], t);
    mesh->AddTriangle(v[q[0]], v[q[2]], v[q[3]], t);
  }
  return mesh;
}

KIVIPolyMesh* KIVDUXTestHostMeshes::MakeVoxelSurface(int nx, int ny, int nz, const std::vector<char>& cells) {
  // A cell outside the grid counts as empty, so matter on the grid's border still gets its outer
  // faces. The range tests must come before the array access.
  auto inside = [&](int i, int j, int k) {
    return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && cells[static_cast<size_t>((k * ny + j) * nx + i)];
  };
  KIVIPolyMesh* mesh = KIVPolyMeshImpl::New(1, 0, 0);
  std::map<std::array<int, 3>, int> vertexAt;
  auto vertex = [&](int x, int y, int z) {
    // One lookup both finds and reserves the grid point; -1 holds the place until AddVertex writes
    // the real index through the map entry.
    auto [it, added] = vertexAt.try_emplace({x, y, z}, -1);
    if (added) mesh->AddVertex({double(x), double(y), double(z)}, it->second);
    return it->second;
  };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        if (!inside(i, j, k)) continue;
        for (int axis = 0; axis < 3; ++axis)
          for (int side = 0; side < 2; ++side) {
            int n[3] = {i, j, k};
            n[axis] += side ? 1 : -1;
            // A face between two filled cells is interior, and neither cell emits it.
            if (inside(n[0], n[1], n[2])) continue;
            // The face square at the cell's low or high side along axis, wound outward.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            int base[3] = {i, j, k};
            base[axis] += side;
            // The corners run base, +u, +u+w, +w, which is counter-clockwise seen from the
            // positive axis. For cell (0,0,0), axis 0, side 1 they are (1,0,0), (1,1,0), (1,1,1),
            // (1,0,1), facing +x; the low side therefore swaps two corners in each triangle.
            int corners[4][3];
            for (int c = 0; c < 4; ++c) {
              for (int d = 0; d < 3; ++d) corners[c][d] = base[d];
              if (c == 1 || c == 2) corners[c][u] += 1;
              if (c == 2 || c == 3) corners[c][w] += 1;
            }
            int q[4];
            for (int c = 0; c < 4; ++c) q[c] = vertex(corners[c][0], corners[c][1], corners[c][2]);
            int t = -1;
            if (side) {
              mesh->AddTriangle(q[0], q[1], q[2], t);
              mesh->AddTriangle(q[0], q[2], q[3], t);
            } else {
              mesh->AddTriangle(q[0], q[2], q[1], t);
              mesh->AddTriangle(q[0], q[3], q[2], t);
            }
          }
      }
  return mesh;
}

std::vector<std::array<KIVMathPoint, 3>> KIVDUXTestHostMeshes::Triangles(const KIVIPolyMesh* mesh) {
  std::vector<std::array<KIVMathPoint, 3>> result;
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0) return result;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> it = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  for (it->Begin(); !it->IsAtEnd(); it->Next()) {
    int v[3];
    mesh->GetTriangle(it->GetCurrentIndex(), v);
    std::array<KIVMathPoint, 3> t;
    for (int k = 0; k < 3; ++k) mesh->GetVertexPosition(v[k], t[static_cast<size_t>(k)]);
    result.push_back(t);
  }
  return result;
}

bool KIVDUXTestHostMeshes::IsClosedAndOriented(const KIVIPolyMesh* mesh) {
  // Counts each edge by direction. Two neighbours wound alike use their common edge once each way;
  // a border edge has no reverse, and a flipped neighbour brings a count of 2. A mesh without
  // triangles is not closed.
  std::map<std::pair<int, int>, int> directed;
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0) return false;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> it = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  for (it->Begin(); !it->IsAtEnd(); it->Next()) {
    int v[3];
    mesh->GetTriangle(it->GetCurrentIndex(), v);
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : directed) {
    auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) return false;
  }
  return !directed.empty();
}

double KIVDUXTestHostMeshes::Volume(const KIVIPolyMesh* mesh) {
  double volume = 0.0;
  // Each term is the signed volume of the tetrahedron from the origin to the triangle. The parts
  // outside the solid cancel, so the origin's position matters only if the mesh is open.
  for (const auto& t : Triangles(mesh)) volume += t[0].AsVector().Dot(t[1].AsVector().Cross(t[2].AsVector())) / 6.0;
  return volume;
}

double KIVDUXTestHostMeshes::DistanceToTriangle(const KIVMathPoint& p, const std::array<KIVMathPoint, 3>& t) {
  const KIVMathVector e0 = t[1] - t[0], e1 = t[2] - t[0], n = e0.Cross(e1);
  const double area2 = n.SquareNorm();
  if (area2 > 0.0) {
    // Inside the prism over the triangle: the distance to its plane.
    const KIVMathVector d = p - t[0];
    // These are the weights of e0 and e1 at the foot of the perpendicular. For corners (0,0,0),
    // (1,0,0), (0,1,0) and p = (0.25,0.25,2) both are 0.25, so the foot is inside and the distance
    // is 2.
    const double a = d.Cross(e1).Dot(n) / area2, b = e0.Cross(d).Dot(n) / area2;
    if (a >= 0.0 && b >= 0.0 && a + b <= 1.0) return std::fabs(d.Dot(n)) / std::sqrt(area2);
  }
  // The foot lies outside, or the triangle is flat: the nearest point is then on an edge.
  double best = INFINITY;
  for (int k = 0; k < 3; ++k) {
    const KIVMathPoint& a = t[static_cast<size_t>(k)];
    const KIVMathPoint& b = t[static_cast<size_t>((k + 1) % 3)];
    const KIVMathVector ab = b - a;
    // An edge of zero length takes s = 0, which avoids a division by zero and measures to its
    // corner.
    double s = ab.SquareNorm() > 0.0 ? (p - a).Dot(ab) / ab.SquareNorm() : 0.0;
    s = std::clamp(s, 0.0, 1.0);
    best = std::min(best, p.DistanceTo(a + ab * s));
  }
  return best;
}

namespace {
// The folders made by this process, removed when it ends: a suite run many times would
// otherwise fill the temporary folder. A crashed test leaves its files to look at.
struct MadeFolders {
  std::mutex mutex;
  std::vector<std::filesystem::path> paths;
  ~MadeFolders() {
    for (const std::filesystem::path& path : paths) {
      // The error_code overload reports a failed removal without throwing, so one stubborn folder
      // does not stop the others.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
};
MadeFolders& Folders() {
  static MadeFolders folders;
  return folders;
}
}  // namespace

std::string KIVDUXTestHostMeshes::MakeTemporaryFolder() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, and the atomic counter separates calls
  // and threads within one.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("KIVDUXTestHost_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  MadeFolders& folders = Folders();
  std::lock_guard<std::mutex> lock(folders.mutex);
  folders.paths.push_back(folder);
  return folder.string();
}

void KIVDUXTestHostMeshes::WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
}

std::string KIVDUXTestHostMeshes::FindSourceFile(const std::string& relativePath) {
  // The build folder may live anywhere (packagers build out of tree), so the source
  // folder comes from the build system rather than from the working folder.
  return (std::filesystem::path(DUX_SOURCE_DIR) / relativePath).string();
}
