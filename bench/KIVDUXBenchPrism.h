#pragma once
// Convex operands shared by the benchmarks.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

inline constexpr double kBenchPi = 3.14159265358979323846;

inline KIVDUXBSPPlane* KIVDUXBenchPlane(KIVDUXBSPObjectFactory* factory, double a, double b, double c, double d) {
  bool flipped = false;
  return factory->CreatePlane(a, b, c, d, flipped, 0);
}

// A vertical prism of `sides` sides around (x, y), from z0 to z1, faces outward.
inline KIVDUXBSPPolyhedron* KIVDUXBenchPrism(KIVDUXBSPObjectFactory* factory, int sides, double x, double y,
                                             double radius, double z0, double z1, double phase) {
  std::vector<KIVDUXBSPPlane*> walls;
  for (int k = 0; k < sides; ++k) {
    const double angle = phase + 2.0 * kBenchPi * k / sides;
    const double nx = std::cos(angle), ny = std::sin(angle);
    walls.push_back(KIVDUXBenchPlane(factory, nx, ny, 0.0, -(nx * x + ny * y + radius)));
  }
  KIVDUXBSPPlane* bottom = KIVDUXBenchPlane(factory, 0, 0, -1, z0);
  KIVDUXBSPPlane* top = KIVDUXBenchPlane(factory, 0, 0, 1, -z1);
  auto* prism = new KIVDUXBSPPolyhedron();
  auto addFace = [prism](KIVDUXBSPPlane* support, const std::vector<KIVDUXBSPPlane*>& loop) {
    KIVDUXScopedRef<KIVDUXBSPPolygon> face = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(support));
    for (KIVDUXBSPPlane* edge : loop) face->AddBoundary(edge, 0);
    face->UpdatePoints();
    prism->AddAPolygon(face.Get(), 1);
  };
  addFace(top, walls);
  addFace(bottom, std::vector<KIVDUXBSPPlane*>(walls.rbegin(), walls.rend()));
  for (int k = 0; k < sides; ++k)
    addFace(walls[k], {bottom, walls[(k + 1) % sides], top, walls[(k + sides - 1) % sides]});
  // One point object per corner, shared by the faces that meet there, as the library's
  // own solids have them (a split then walks from face to face along the cut).
  std::map<std::array<const KIVDUXBSPPlane*, 3>, KIVDUXBSPPoint*> corners;
  for (int f = 0; f < prism->GetNbPolygons(); ++f) {
    KIVDUXBSPPolygon* face = prism->GetPolygon(f);
    for (int v = 0; v < face->GetNbPoints(); ++v) {
      KIVDUXBSPPoint* point = face->GetCachedPoint(v);
      std::array<const KIVDUXBSPPlane*, 3> key{point->GetPlane(0), point->GetPlane(1), point->GetPlane(2)};
      std::sort(key.begin(), key.end());
      auto found = corners.emplace(key, point).first;
      if (found->second != point) face->SetPoint(v, found->second);
    }
  }
  for (KIVDUXBSPPlane* wall : walls) wall->Release();
  bottom->Release();
  top->Release();
  return prism;
}
