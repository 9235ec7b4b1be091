#pragma once
// Convex operands shared by the benchmarks.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"

#include <cmath>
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
  for (KIVDUXBSPPlane* wall : walls) wall->Release();
  bottom->Release();
  top->Release();
  return prism;
}
