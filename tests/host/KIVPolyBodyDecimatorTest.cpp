#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include "KIVPolyBarsExtractor.h"
#include "KIVPolyBodyDecimator.h"
#include "KIVPolyMacroToMicroModelConverter.h"
#include "KIVPolyMeshCopier.h"
#include "KIVPolyMeshImpl.h"
#include "KIVPolyMicroToMacroModelConverter.h"
#include <cmath>
#include <map>
#include <set>

namespace {
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef KIVDUXScopedRef<KIVPolyBody> BodyRef;

// An 8 x 8 x 4 block with a 4 x 4 x 2 pocket in its top: every flat face is tiled by
// unit squares, the pocket adds concave sharp edges.
MeshRef MilledBlock() {
  return MeshRef::Adopt(KIVDUXTestHostMeshes::MakeVoxelSurface(8, 8, 4, [](int i, int j, int k) {
    return !(i >= 2 && i < 6 && j >= 2 && j < 6 && k >= 2);
  }));
}
constexpr double MilledBlockVolume = 8 * 8 * 4 - 4 * 4 * 2;

// The sharp edges of a mesh, found from first principles: an edge whose two triangles'
// normals differ, as segments.
std::vector<std::pair<KIVMathPoint, KIVMathPoint>> SharpSegments(const KIVIPolyMesh* mesh) {
  std::map<std::pair<int, int>, std::vector<KIVMathVector>> normals;
  for (int t = 0; t < mesh->GetTriangleIndexLimit(); ++t) {
    int v[3];
    if (mesh->GetTriangle(t, v) < 0) continue;
    KIVMathPoint p[3];
    for (int k = 0; k < 3; ++k) mesh->GetVertexPosition(v[k], p[k]);
    KIVMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    n.Normalize();
    for (int k = 0; k < 3; ++k) normals[{std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])}].push_back(n);
  }
  std::vector<std::pair<KIVMathPoint, KIVMathPoint>> segments;
  for (const auto& [edge, n] : normals) {
    if (n.size() == 2 && n[0].Dot(n[1]) > 1 - 1e-12) continue;
    KIVMathPoint a, b;
    mesh->GetVertexPosition(edge.first, a);
    mesh->GetVertexPosition(edge.second, b);
    segments.push_back({a, b});
  }
  return segments;
}

double DistanceToSegment(const KIVMathPoint& p, const KIVMathPoint& a, const KIVMathPoint& b) {
  const KIVMathVector ab = b - a;
  const double t = std::clamp((p - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
  return p.DistanceTo(a + ab * t);
}

// The export's road: bars, body, decimated body, mesh emptied through its iterator and
// refilled.
HRESULT DecimateInPlace(KIVIPolyMesh* mesh, double deviation) {
  KIVPolyBars bars;
  HRESULT hr = KIVPolyBarsExtractor().Run(mesh, bars);
  if (hr < 0) return hr;
  KIVPolyBody* rawBody = nullptr;
  std::map<int, int> vertexMap;
  hr = KIVPolyMicroToMacroModelConverter::Convert(mesh, nullptr, nullptr, nullptr, &bars, nullptr, rawBody, &vertexMap);
  BodyRef body = BodyRef::Adopt(rawBody);
  if (hr < 0) return hr;
  KIVPolyBodyDecimator decimator;
  decimator.SetChordalDeviation(deviation, 0.0);
  decimator.DoUseNewDecimation(1);
  KIVPolyBody* rawDecimated = nullptr;
  hr = decimator.Run(body.Get(), nullptr, rawDecimated, nullptr);
  BodyRef decimated = BodyRef::Adopt(rawDecimated);
  if (hr < 0) return hr;
  KIVIPolyMeshTriangleIterator* rawIterator = nullptr;
  if ((hr = mesh->GetTriangleIterator(rawIterator)) < 0) return hr;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> it = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(rawIterator);
  for (it->Begin(); !it->IsAtEnd(); it->Next()) mesh->RemoveTriangle(it->GetCurrentIndex(), true);
  it.Reset();
  KIVPolyBars newBars;
  return KIVPolyMacroToMicroModelConverter::Convert(decimated.Get(), mesh, newBars);
}
}  // namespace

class KIVPolyBodyDecimatorTest : public KIVDUXTestHostLeakCheck {};

TEST_F(KIVPolyBodyDecimatorTest, BarsOfACubeAreItsTwelveEdges) {
  MeshRef cube = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  KIVPolyBars bars;
  ASSERT_GE(KIVPolyBarsExtractor().Run(cube.Get(), bars), 0);
  ASSERT_EQ(bars.GetNbBars(), 12);
  for (const auto& [a, b] : bars.GetBars()) {
    KIVMathPoint pa, pb;
    cube->GetVertexPosition(a, pa);
    cube->GetVertexPosition(b, pb);
    EXPECT_DOUBLE_EQ(pa.DistanceTo(pb), 1.0);  // an edge, not a face diagonal
  }
  // Every edge of an open triangle is a border bar.
  MeshRef open = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  int v[3], t = 0;
  for (int k = 0; k < 3; ++k) open->AddVertex({double(k == 1), double(k == 2), 0}, v[k]);
  open->AddTriangle(v[0], v[1], v[2], t);
  ASSERT_GE(KIVPolyBarsExtractor().Run(open.Get(), bars), 0);
  EXPECT_EQ(bars.GetNbBars(), 3);
}

TEST_F(KIVPolyBodyDecimatorTest, MilledBlockShrinksWithinTheDeviationAndKeepsItsSharpEdges) {
  MeshRef input = MilledBlock();
  MeshRef mesh = MilledBlock();
  const int before = mesh->GetNbTriangles();
  ASSERT_EQ(before, 2 * (64 + 48 + 16 + 4 * 32 + 4 * 8));  // unit squares: bottom, top, pocket floor, sides, pocket walls
  const double deviation = 0.01;
  ASSERT_GE(DecimateInPlace(mesh.Get(), deviation), 0);
  const int after = mesh->GetNbTriangles();
  RecordProperty("TrianglesBefore", before);
  RecordProperty("TrianglesAfter", after);
  EXPECT_LT(after * 5, before) << before << " -> " << after;
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.Get()));
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh.Get()), MilledBlockVolume, 1e-9);

  // No triangle is flipped or bent across an edge: each lies flat in one face plane of
  // the block and faces the way that face does.
  const auto inputTriangles = KIVDUXTestHostMeshes::Triangles(input.Get());
  for (const auto& t : KIVDUXTestHostMeshes::Triangles(mesh.Get())) {
    KIVMathVector n = (t[1] - t[0]).Cross(t[2] - t[0]);
    ASSERT_TRUE(n.Normalize());
    const KIVMathPoint centre((t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3, (t[0].z + t[1].z + t[2].z) / 3);
    bool matched = false;
    for (const auto& s : inputTriangles) {
      KIVMathVector m = (s[1] - s[0]).Cross(s[2] - s[0]);
      m.Normalize();
      if (m.Dot(n) > 1 - 1e-12 && std::fabs((centre - s[0]).Dot(m)) < 1e-12) { matched = true; break; }
    }
    EXPECT_TRUE(matched) << "triangle off the input faces at " << centre.x << " " << centre.y << " " << centre.z;
  }
  // The input surface stays within the deviation of the output.
  const auto outputTriangles = KIVDUXTestHostMeshes::Triangles(mesh.Get());
  for (int v = 0; v < input->GetVertexIndexLimit(); ++v) {
    KIVMathPoint p;
    input->GetVertexPosition(v, p);
    double best = INFINITY;
    for (const auto& t : outputTriangles) best = std::min(best, KIVDUXTestHostMeshes::DistanceToTriangle(p, t));
    EXPECT_LE(best, deviation) << p.x << " " << p.y << " " << p.z;
  }
  // Every sharp edge of the input is still an edge of the output.
  std::vector<std::pair<KIVMathPoint, KIVMathPoint>> outputEdges;
  for (const auto& t : outputTriangles)
    for (int k = 0; k < 3; ++k) outputEdges.push_back({t[k], t[(k + 1) % 3]});
  const auto sharp = SharpSegments(input.Get());
  // The block's 12 edges (80 unit lengths), the pocket's rim and floor (16 each) and its 4 corners (8).
  EXPECT_EQ(sharp.size(), 120u);
  for (const auto& [a, b] : sharp) {
    const KIVMathPoint middle((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    bool kept = false;
    for (const auto& [c, d] : outputEdges)
      if (DistanceToSegment(middle, c, d) < 1e-12) { kept = true; break; }
    EXPECT_TRUE(kept) << "sharp edge lost at " << middle.x << " " << middle.y << " " << middle.z;
  }
}

TEST_F(KIVPolyBodyDecimatorTest, CurvedSurfaceStaysWithinTheDeviationAndNeverFlips) {
  // A unit sphere of 48 meridians and 24 parallels: a curved closed mesh where the
  // deviation, not the flatness, limits the reduction.
  const int meridians = 48, parallels = 24;
  MeshRef sphere = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  int north = 0, south = 0, t = 0;
  sphere->AddVertex({0, 0, 1}, north);
  std::vector<int> ring(static_cast<size_t>(meridians * (parallels - 1)));
  for (int j = 1; j < parallels; ++j)
    for (int i = 0; i < meridians; ++i) {
      const double theta = M_PI * j / parallels, phi = 2 * M_PI * i / meridians;
      sphere->AddVertex({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)},
                        ring[static_cast<size_t>((j - 1) * meridians + i)]);
    }
  sphere->AddVertex({0, 0, -1}, south);
  auto at = [&](int j, int i) { return ring[static_cast<size_t>((j - 1) * meridians + (i % meridians))]; };
  for (int i = 0; i < meridians; ++i) {
    sphere->AddTriangle(north, at(1, i), at(1, i + 1), t);
    sphere->AddTriangle(south, at(parallels - 1, i + 1), at(parallels - 1, i), t);
    for (int j = 1; j + 1 < parallels; ++j) {
      sphere->AddTriangle(at(j, i), at(j + 1, i), at(j + 1, i + 1), t);
      sphere->AddTriangle(at(j, i), at(j + 1, i + 1), at(j, i + 1), t);
    }
  }
  ASSERT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(sphere.Get()));
  MeshRef input = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  ASSERT_GE(KIVPolyMeshCopier::Copy(sphere.Get(), input.Get()), 0);
  const int before = sphere->GetNbTriangles();
  const double deviation = 0.01;
  ASSERT_GE(DecimateInPlace(sphere.Get(), deviation), 0);
  const int after = sphere->GetNbTriangles();
  RecordProperty("SphereTrianglesAfter", after);
  // Kept within the deviation between the vertices too (a chord of the sphere sags), so
  // it reduces less than the vertices' distances alone would allow.
  EXPECT_LT(after * 4, before * 3) << before << " -> " << after;
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(sphere.Get()));
  const auto outputTriangles = KIVDUXTestHostMeshes::Triangles(sphere.Get());
  for (const auto& tri : outputTriangles) {
    const KIVMathVector n = (tri[1] - tri[0]).Cross(tri[2] - tri[0]);
    const KIVMathVector centre = (tri[0].AsVector() + tri[1].AsVector() + tri[2].AsVector()) / 3.0;
    EXPECT_GT(n.Dot(centre), 0.0) << "a triangle faces inward";
  }
  for (int v = 0; v < input->GetVertexIndexLimit(); ++v) {
    KIVMathPoint p;
    input->GetVertexPosition(v, p);
    double best = INFINITY;
    for (const auto& tri : outputTriangles) best = std::min(best, KIVDUXTestHostMeshes::DistanceToTriangle(p, tri));
    EXPECT_LE(best, deviation * (1 + 1e-9)) << p.x << " " << p.y << " " << p.z;
  }
  // Midpoints of the output's edges are within the deviation of the input's surface.
  const auto inputTriangles = KIVDUXTestHostMeshes::Triangles(input.Get());
  double farthest = 0.0;
  for (const auto& tri : outputTriangles)
    for (int k = 0; k < 3; ++k) {
      const KIVMathPoint mid((tri[k].AsVector() + tri[(k + 1) % 3].AsVector()) / 2.0);
      double best = INFINITY;
      for (const auto& other : inputTriangles) best = std::min(best, KIVDUXTestHostMeshes::DistanceToTriangle(mid, other));
      farthest = std::max(farthest, best);
    }
  EXPECT_LE(farthest, deviation);
}

TEST_F(KIVPolyBodyDecimatorTest, NonManifoldMeshFailsAndBadDeviationIsRefused) {
  MeshRef fin = MeshRef::Adopt(KIVPolyMeshImpl::New(1, 0, 0));
  int v[5], t = 0;
  const KIVMathPoint points[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
  for (int k = 0; k < 5; ++k) fin->AddVertex(points[k], v[k]);
  fin->AddTriangle(v[0], v[1], v[2], t);
  fin->AddTriangle(v[1], v[0], v[3], t);
  fin->AddTriangle(v[0], v[1], v[4], t);  // a third triangle on edge 0-1
  KIVPolyBody* body = reinterpret_cast<KIVPolyBody*>(1);
  EXPECT_LT(KIVPolyMicroToMacroModelConverter::Convert(fin.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, body, nullptr), 0);
  EXPECT_EQ(body, nullptr);
  EXPECT_LT(DecimateInPlace(fin.Get(), 0.01), 0);
  EXPECT_EQ(fin->GetNbTriangles(), 3);  // the mesh keeps what it had

  MeshRef cube = MeshRef::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  for (double deviation : {0.0, -1.0, double(NAN)}) EXPECT_LT(DecimateInPlace(cube.Get(), deviation), 0) << deviation;
  EXPECT_EQ(cube->GetNbTriangles(), 12);
}
