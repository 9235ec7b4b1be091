/*
 * Collects the edges of a triangle mesh where the surface ends, branches or bends sharply. One
 * pass groups unit normals by edge, and a second pass judges each edge. Bars are added only in the
 * second pass, so a failure while reading leaves the set empty.
 */
#include "KIVPolyBarsExtractor.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVIPolyMeshTriangleIterator.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

HRESULT KIVPolyBarsExtractor::Run(const KIVIPolyMesh* mesh, KIVPolyBars& bars) const {
  bars.Clear();
  if (!mesh) return E_POINTER;
  if (!std::isfinite(m_SharpAngleDegrees) || m_SharpAngleDegrees < 0.0) return E_INVALIDARG;
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0 || !raw) return E_FAIL;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);

  // Undirected edge -> unit normals of the triangles around it.
  std::map<std::pair<int, int>, std::vector<KIVMathVector>> edges;
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    int v[3];
    HRESULT hr = mesh->GetTriangle(iterator->GetCurrentIndex(), v);
    if (hr < 0) return hr;
    KIVMathPoint p[3];
    for (int k = 0; k < 3; ++k)
      if ((hr = mesh->GetVertexPosition(v[k], p[k])) < 0) return hr;
    KIVMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    n.Normalize();  // a degenerate triangle keeps a zero normal, which makes its edges sharp
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      // Neighbouring triangles usually run along a shared edge in opposite directions; ordering
      // the pair brings both normals under one key.
      edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)].push_back(n);
    }
  }
  const double cosLimit = std::cos(m_SharpAngleDegrees * M_PI / 180.0);
  for (const auto& [edge, normals] : edges) {
    // One normal means a border edge, three or more a branching one.
    bool bar = normals.size() != 2;
    // The cosine falls as the angle grows: with a limit of 60 degrees (0.5), normals at 90 degrees
    // give 0 and make a bar.
    if (!bar) bar = normals[0].Dot(normals[1]) < cosLimit;
    if (bar) bars.Add(edge.first, edge.second);
  }
  return S_OK;
}
