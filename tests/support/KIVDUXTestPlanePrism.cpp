/*
 * Builds a regular prism, turned by a tilt, purely from its planes: one per wall plus two caps.
 * Neighbouring faces use the same plane objects as support and edge, which lets corners be
 * recognised by plane identity rather than by rounded coordinates. The companion formula gives the
 * volume to compare with.
 */
#include "KIVDUXTestPlanePrism.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

KIVDUXScopedRef<KIVDUXBSPPolyhedron> KIVDUXTestPlanePrism(KIVDUXBSPObjectFactory* factory, int sides,
                                                          const KIVMathPoint& centre, double radius, double height,
                                                          double tilt, bool shareCorners) {
  auto plane = [&](const std::array<double, 3>& n, const std::array<double, 3>& at) {
    bool flipped = false;
    return factory->CreatePlane(n[0], n[1], n[2], -(n[0] * at[0] + n[1] * at[1] + n[2] * at[2]), flipped, 0);
  };
  // Frame: u, v across the axis, w along it.
  const double ct = std::cos(tilt), st = std::sin(tilt);
  // Turns about x and then about z by the same angle; tilt 0 leaves the vector unchanged.
  auto turn = [&](const std::array<double, 3>& a) {
    const std::array<double, 3> b{a[0], ct * a[1] - st * a[2], st * a[1] + ct * a[2]};
    return std::array<double, 3>{ct * b[0] - st * b[1], st * b[0] + ct * b[1], b[2]};
  };
  const std::array<double, 3> w = turn({0, 0, 1});
  const std::array<double, 3> c{centre.x, centre.y, centre.z};
  auto along = [&](const std::array<double, 3>& n, double t) {
    return std::array<double, 3>{c[0] + t * n[0], c[1] + t * n[1], c[2] + t * n[2]};
  };
  std::vector<KIVDUXBSPPlane*> walls;
  for (int k = 0; k < sides; ++k) {
    const double angle = 2 * 3.14159265358979323846 * k / sides;
    const std::array<double, 3> n = turn({std::cos(angle), std::sin(angle), 0});
    // The wall touches the circle of this radius at its middle, so radius is the distance to the
    // walls, not to the corners.
    walls.push_back(plane(n, along(n, radius)));
  }
  KIVDUXBSPPlane* bottom = plane({-w[0], -w[1], -w[2]}, along(w, -height / 2));
  KIVDUXBSPPlane* top = plane(w, along(w, height / 2));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> solid = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  auto addFace = [&](KIVDUXBSPPlane* support, const std::vector<KIVDUXBSPPlane*>& loop) {
    KIVDUXScopedRef<KIVDUXBSPPolygon> face = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(support));
    for (KIVDUXBSPPlane* edge : loop) face->AddBoundary(edge, 0);
    face->UpdatePoints();
    solid->AddAPolygon(face.Get(), 1);
  };
  addFace(top, walls);
  // The bottom faces -w, so its loop runs through the walls in reverse to stay counter-clockwise
  // seen from outside.
  addFace(bottom, std::vector<KIVDUXBSPPlane*>(walls.rbegin(), walls.rend()));
  for (int k = 0; k < sides; ++k)
    addFace(walls[k], {bottom, walls[(k + 1) % sides], top, walls[(k + sides - 1) % sides]});
  if (shareCorners) {
    std::map<std::array<const KIVDUXBSPPlane*, 3>, KIVDUXBSPPoint*> corners;
    for (int f = 0; f < solid->GetNbPolygons(); ++f) {
      KIVDUXBSPPolygon* face = solid->GetPolygon(f);
      for (int v = 0; v < face->GetNbPoints(); ++v) {
        KIVDUXBSPPoint* point = face->GetCachedPoint(v);
        std::array<const KIVDUXBSPPlane*, 3> key{point->GetPlane(0), point->GetPlane(1), point->GetPlane(2)};
        // Each face lists the three planes of a corner in its own order; sorting gives them one
        // key. With 4 sides, 24 face corners become 8 shared points.
        std::sort(key.begin(), key.end());
        // emplace keeps the first point found for a key, and later faces are switched to it.
        KIVDUXBSPPoint* shared = corners.emplace(key, point).first->second;
        if (shared != point) face->SetPoint(v, shared);
      }
    }
  }
  // Creation references are dropped only now, after the faces and the corner keys have used the
  // planes.
  for (KIVDUXBSPPlane* wall : walls) wall->Release();
  bottom->Release();
  top->Release();
  return solid;
}

double KIVDUXTestPrismVolume(int sides, double radius, double height) {
  // Area of the polygon around a circle of this radius, times height: 4 sides, radius 1 and height
  // 2 give 4 * 1 * 1 * 2 = 8. Tilt does not change it.
  return sides * radius * radius * std::tan(3.14159265358979323846 / sides) * height;
}
