#pragma once
// Solids made of axis-aligned integer boxes for the closure tests: a tree is built by
// converting the first box and then growing every further box into the leaves it changes
// (a box added is grown into every OUT leaf, a box removed into every IN leaf with the grown
// subtree inverted), and its display polygons are computed. The unit cells of the same
// boxes give the independent truth: exact area and volume of the solid.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"

#include <gmpxx.h>
#include <string>
#include <vector>

struct KIVDUXTestClosureBox {
  int low[3];
  int high[3];
  // Removed from the solid made so far instead of added to it.
  bool removed = false;
};

struct KIVDUXTestClosureSolid {
  std::string name;
  std::vector<KIVDUXTestClosureBox> boxes;
  // The display polygons of its tree surely have T-junctions.
  bool tJunctions = false;
  // Every face lies on its outward plane (orientation +1), so two boxes meeting at a face
  // put opposite plane objects on it; otherwise faces share the +x, +y, +z planes.
  bool outwardPlanes = false;
};

// The same solids, built with outward face planes.
std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureWithOutwardPlanes(std::vector<KIVDUXTestClosureSolid> solids);

// One box (6 faces); two boxes sharing part of a face, one inside the other's face and one
// across its border; a box with a smaller box removed from one face (a pocket); a staircase.
std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureSolids();

// count solids of four boxes in [0,6]^3, from the seed; the second to fourth box is removed
// one time in four. Only solids whose surface is a manifold are kept (no two cells meeting
// along an edge or at a corner alone), so that every edge has exactly two polygons.
std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureRandomSolids(int count, unsigned seed);

// The tree of the solid with its display polygons; null when a conversion fails.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestClosureBuildTree(const KIVDUXTestClosureSolid& solid,
                                                         KIVDUXBSPObjectFactory* factory);

// Exact surface area and volume of the solid, counted on its unit cells.
mpq_class KIVDUXTestClosureCellArea(const KIVDUXTestClosureSolid& solid);
mpq_class KIVDUXTestClosureCellVolume(const KIVDUXTestClosureSolid& solid);

// All display polygons of the tree in one polyhedron (the caller holds it).
KIVDUXScopedRef<KIVDUXBSPPolyhedron> KIVDUXTestClosureCollect(const KIVDUXBSPTree& tree);

// Empty when the polygons form a closed surface: every edge used exactly twice in opposite
// directions, distinct vertex objects at distinct points, and no vertex strictly inside an
// edge of any polygon; else the findings. Exact rationals throughout.
std::string KIVDUXTestClosureCheckWatertight(const KIVDUXBSPPolyhedron& surface);

// Exact sum of the polygons' areas.
mpq_class KIVDUXTestClosureArea(const KIVDUXBSPPolyhedron& surface);

// Each polygon as the exact positions of its vertices in loop order, from its smallest
// one: equal for two trees exactly when their display polygons have the same loops.
std::vector<std::string> KIVDUXTestClosureDescribe(const KIVDUXBSPTree& tree);
