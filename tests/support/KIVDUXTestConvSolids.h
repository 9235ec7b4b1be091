#pragma once
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathVector.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Solids for the conversion tests and benchmarks (header only, so that a benchmark
// program can use them without the test support library): unions of unit cells [x, x+1] x [y, y+1] x [z, z+1]
// whose boundary is one square face per exposed cell side. Faces on one plane share the
// plane object (the factory shares equal equations), corners are shared point objects,
// and every coordinate is an integer, so the geometry is exact.
// A plane from the factory, held by the caller.
inline KIVDUXBSPPlane* KIVDUXTestConvPlane(KIVDUXBSPObjectFactory* factory, double a, double b, double c, double d) {
  bool flipped = false;
  return factory->CreatePlane(a, b, c, d, flipped, 0);
}

struct KIVDUXTestConvCell {
  int x, y, z;
};

struct KIVDUXTestConvSolid {
  std::string name;
  std::vector<KIVDUXTestConvCell> cells;
  bool convex;
  // Faces on planes facing into the solid, with orientation -1.
  bool inwardPlanes;
};

// The unit cube, the same cube with every orientation -1, an L-shape of three cells, and
// a U-shape of five cells whose two prong tops lie on one plane, and a fixed scatter of
// cells in a 4 x 3 x 3 block.
inline std::vector<KIVDUXTestConvSolid> KIVDUXTestConvSolids();

// The boundary polyhedron of the cells; the caller holds it (count 0).
inline KIVDUXBSPPolyhedron* KIVDUXTestConvCellsPolyhedron(const std::vector<KIVDUXTestConvCell>& cells,
                                                   KIVDUXBSPObjectFactory* factory, bool inwardPlanes);

// Independent truth: 1 in the interior of the union of the closed cells, 0 on its
// boundary, 0xFF outside. Exact for points whose coordinates are multiples of 0.5.
inline KIVDUXExtendedBool KIVDUXTestConvClassifyInCells(const std::vector<KIVDUXTestConvCell>& cells, const KIVMathPoint& p);

// Points whose coordinates run from -0.5 to (max cell coordinate + 1.5) in steps of 0.5:
// every vertex, edge and face of the solid is hit, and the inside and outside too.
inline std::vector<KIVMathPoint> KIVDUXTestConvGrid(const std::vector<KIVDUXTestConvCell>& cells);

// A convex polygon on the support through corners given counter-clockwise about the
// support's normal; its edge planes come from the factory and face away from the polygon
// (orientation +1). The caller holds it (count 0).
inline KIVDUXBSPPolygon* KIVDUXTestConvPolygon(KIVDUXBSPObjectFactory* factory, KIVDUXBSPPlane* support,
                                        const std::vector<KIVMathPoint>& corners);


namespace KIVDUXTestConvDetail {
typedef std::tuple<int, int, int> CellKey;

inline CellKey KeyOf(const KIVDUXTestConvCell& c) { return {c.x, c.y, c.z}; }

// Builds faces with shared corner points; the points' references are dropped at the end,
// once the polygons hold their own.
class CellFaceBuilder {
public:
  explicit CellFaceBuilder(KIVDUXBSPObjectFactory* factory) : m_Factory(factory) {}
  ~CellFaceBuilder() {
    for (auto& entry : m_Points) entry.second->Release();
    for (auto& entry : m_AxisPlanes) entry.second->Release();
  }

  // The square face of the cell on the side of `axis` given by `sign` (+1 the high side).
  KIVDUXBSPPolygon* MakeFace(const KIVDUXTestConvCell& cell, int axis, int sign, bool inwardPlanes) {
    const int origin[3] = {cell.x, cell.y, cell.z};
    const double level = origin[axis] + (sign > 0 ? 1 : 0);
    // Support normal: outward, or inward for the reversed solids.
    const int normalSign = inwardPlanes ? -sign : sign;
    double equation[4] = {0, 0, 0, -normalSign * level};
    equation[axis] = normalSign;
    KIVDUXBSPPlane* support = KIVDUXTestConvPlane(m_Factory, equation[0], equation[1], equation[2], equation[3]);
    // u x v = the support's normal: the corners (0,0) (1,0) (1,1) (0,1) in (u, v) then
    // run counter-clockwise about it.
    const int next = (axis + 1) % 3, after = (axis + 2) % 3;
    const int u = normalSign > 0 ? next : after;
    const int v = normalSign > 0 ? after : next;
    std::vector<KIVMathPoint> corners;
    const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : uv) {
      KIVMathPoint p(origin[0], origin[1], origin[2]);
      p[axis] = level;
      p[u] += c[0];
      p[v] += c[1];
      corners.push_back(p);
    }
    KIVDUXBSPPolygon* face = KIVDUXTestConvPolygon(m_Factory, support, corners);
    // Shared corners in place of the polygon's own.
    for (int k = 0; k < 4; ++k) face->SetPoint(k, PointAt(corners[static_cast<size_t>(k)]));
    support->Release();
    return face;
  }

private:
  KIVDUXBSPPlane* AxisPlane(int axis, double level) {
    auto key = std::make_pair(axis, level);
    auto found = m_AxisPlanes.find(key);
    if (found != m_AxisPlanes.end()) return found->second;
    double equation[4] = {0, 0, 0, -level};
    equation[axis] = 1;
    KIVDUXBSPPlane* plane = KIVDUXTestConvPlane(m_Factory, equation[0], equation[1], equation[2], equation[3]);
    m_AxisPlanes[key] = plane;
    return plane;
  }

  KIVDUXBSPPoint* PointAt(const KIVMathPoint& p) {
    auto found = m_Points.find(p);
    if (found != m_Points.end()) return found->second;
    bool ok = false;
    KIVDUXBSPPoint* point = m_Factory->CreatePoint(AxisPlane(0, p.x), AxisPlane(1, p.y), AxisPlane(2, p.z), ok);
    m_Points[p] = point;
    return point;
  }

  KIVDUXBSPObjectFactory* m_Factory;
  std::map<KIVMathPoint, KIVDUXBSPPoint*> m_Points;
  std::map<std::pair<int, double>, KIVDUXBSPPlane*> m_AxisPlanes;
};
}  // namespace KIVDUXTestConvDetail

inline KIVDUXBSPPolygon* KIVDUXTestConvPolygon(KIVDUXBSPObjectFactory* factory, KIVDUXBSPPlane* support,
                                        const std::vector<KIVMathPoint>& corners) {
  const KIVMathVector normal = support->GetNormal();
  KIVDUXBSPPolygon* polygon = new KIVDUXBSPPolygon(support, static_cast<int>(corners.size()));
  const size_t n = corners.size();
  for (size_t k = 0; k < n; ++k) {
    // Edge k runs from corner k-1 to corner k; for a counter-clockwise loop the outside of
    // the polygon lies to the right of the edge, along direction x normal.
    const KIVMathPoint& from = corners[(k + n - 1) % n];
    const KIVMathPoint& to = corners[k];
    const KIVMathVector m = (to - from).Cross(normal);
    KIVDUXBSPPlane* edge = KIVDUXTestConvPlane(factory, m.x, m.y, m.z, -m.Dot(to.AsVector()));
    polygon->AddBoundary(edge, KIVDUXOrientation(1));
    edge->Release();
  }
  polygon->UpdatePoints();
  return polygon;
}

inline KIVDUXBSPPolyhedron* KIVDUXTestConvCellsPolyhedron(const std::vector<KIVDUXTestConvCell>& cells,
                                                   KIVDUXBSPObjectFactory* factory, bool inwardPlanes) {
  std::set<KIVDUXTestConvDetail::CellKey> occupied;
  for (const KIVDUXTestConvCell& c : cells) occupied.insert(KIVDUXTestConvDetail::KeyOf(c));
  KIVDUXTestConvDetail::CellFaceBuilder builder(factory);
  KIVDUXBSPPolyhedron* solid = new KIVDUXBSPPolyhedron();
  for (const KIVDUXTestConvCell& c : cells) {
    for (int axis = 0; axis < 3; ++axis) {
      for (int sign : {-1, 1}) {
        int n[3] = {c.x, c.y, c.z};
        n[axis] += sign;
        if (occupied.count({n[0], n[1], n[2]})) continue;
        KIVDUXBSPPolygon* face = builder.MakeFace(c, axis, sign, inwardPlanes);
        solid->AddAPolygon(face, KIVDUXOrientation(inwardPlanes ? -1 : 1));
        face->Release();
      }
    }
  }
  return solid;
}

inline std::vector<KIVDUXTestConvSolid> KIVDUXTestConvSolids() {
  // About half of a 4 x 3 x 3 block, from a fixed seed: many faces on few planes, cells
  // that touch along an edge only, and conversion levels wide enough for the parallel road.
  std::mt19937 random(6);
  std::vector<KIVDUXTestConvCell> scattered;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        if (random() % 2) scattered.push_back({x, y, z});
  return {
      {"Cube", {{0, 0, 0}}, true, false},
      {"CubeReversed", {{0, 0, 0}}, true, true},
      {"LShape", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, false, false},
      {"UShape", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {2, 0, 1}}, false, false},
      {"ScatteredCells", scattered, false, false},
  };
}

inline KIVDUXExtendedBool KIVDUXTestConvClassifyInCells(const std::vector<KIVDUXTestConvCell>& cells, const KIVMathPoint& p) {
  auto inClosedUnion = [&cells](const KIVMathPoint& q) {
    return std::any_of(cells.begin(), cells.end(), [&q](const KIVDUXTestConvCell& c) {
      return q.x >= c.x && q.x <= c.x + 1 && q.y >= c.y && q.y <= c.y + 1 && q.z >= c.z && q.z <= c.z + 1;
    });
  };
  if (!inClosedUnion(p)) return KIVDUXFalse;
  // On the half grid, the eight points a quarter away lie inside the eight octants
  // around p; p is interior exactly when every octant belongs to the solid.
  for (int k = 0; k < 8; ++k) {
    const KIVMathPoint q(p.x + ((k & 1) ? 0.25 : -0.25), p.y + ((k & 2) ? 0.25 : -0.25),
                         p.z + ((k & 4) ? 0.25 : -0.25));
    if (!inClosedUnion(q)) return KIVDUXNeither;
  }
  return KIVDUXTrue;
}

inline std::vector<KIVMathPoint> KIVDUXTestConvGrid(const std::vector<KIVDUXTestConvCell>& cells) {
  int high[3] = {0, 0, 0};
  for (const KIVDUXTestConvCell& c : cells) {
    high[0] = std::max(high[0], c.x);
    high[1] = std::max(high[1], c.y);
    high[2] = std::max(high[2], c.z);
  }
  std::vector<KIVMathPoint> points;
  for (double x = -0.5; x <= high[0] + 1.5; x += 0.5)
    for (double y = -0.5; y <= high[1] + 1.5; y += 0.5)
      for (double z = -0.5; z <= high[2] + 1.5; z += 0.5) points.emplace_back(x, y, z);
  return points;
}
