#pragma once
// Exact measures of the display polygons that a tree's inner nodes hold, for solids
// bounded by axis-aligned planes with integer or dyadic offsets (where the vertex
// approximations are exact).
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"

#include <gmpxx.h>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

// An oriented axis-aligned plane: the axis, the offset along it, and +1 when the outside
// lies towards increasing coordinates, -1 otherwise.
struct KIVDUXTestBooleanVisuFaceKey {
  int axis = 0;
  mpq_class value;
  int outward = 1;
  bool operator<(const KIVDUXTestBooleanVisuFaceKey& o) const {
    if (axis != o.axis) return axis < o.axis;
    if (value != o.value) return value < o.value;
    return outward < o.outward;
  }
  bool operator==(const KIVDUXTestBooleanVisuFaceKey& o) const {
    return axis == o.axis && value == o.value && outward == o.outward;
  }
};
// Exact area shown on each oriented plane.
typedef std::map<KIVDUXTestBooleanVisuFaceKey, mpq_class> KIVDUXTestBooleanVisuFaces;

struct KIVDUXTestBooleanVisuSurface {
  KIVDUXTestBooleanVisuFaces faces;
  mpq_class area = 0;
  int nbPolygons = 0;
  // Polygons for which the tree does not answer outside just beyond the outward side and
  // inside just before it.
  int inward = 0;
  // Polygons off every axis-aligned plane, or with an edge that is not axis-aligned.
  int unsupported = 0;
  // Every edge is run once in each direction by the outward loops, after splitting the
  // edges at the vertices that lie on them (T-junctions).
  bool closed = false;
  std::vector<KIVDUXBSPPolygon*> polygons;
};

// The measures of the given polygons; the outward test is made only with a tree.
KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuSurfaceOf(
    const std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>>& polygons, const KIVDUXBSPTree* tree);
// The display polygons of the inner nodes of the tree.
KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuKeptSurface(const KIVDUXBSPTree& tree);
// A copy of the tree (same structure, same box) whose display the display operator
// computed from scratch.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanVisuRecomputedCopy(const KIVDUXBSPTree& tree);
// The display computed from scratch by the display operator, on a copy of the tree.
KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuRecomputedSurface(const KIVDUXBSPTree& tree);
