#pragma once
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathVector.h"

#include <string>
#include <vector>

// Solids for the conversion tests: unions of unit cells [x, x+1] x [y, y+1] x [z, z+1]
// whose boundary is one square face per exposed cell side. Faces on one plane share the
// plane object (the factory shares equal equations), corners are shared point objects,
// and every coordinate is an integer, so the geometry is exact.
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
std::vector<KIVDUXTestConvSolid> KIVDUXTestConvSolids();

// The boundary polyhedron of the cells; the caller holds it (count 0).
KIVDUXBSPPolyhedron* KIVDUXTestConvCellsPolyhedron(const std::vector<KIVDUXTestConvCell>& cells,
                                                   KIVDUXBSPObjectFactory* factory, bool inwardPlanes);

// Independent truth: 1 in the interior of the union of the closed cells, 0 on its
// boundary, 0xFF outside. Exact for points whose coordinates are multiples of 0.5.
KIVDUXExtendedBool KIVDUXTestConvClassifyInCells(const std::vector<KIVDUXTestConvCell>& cells, const KIVMathPoint& p);

// Points whose coordinates run from -0.5 to (max cell coordinate + 1.5) in steps of 0.5:
// every vertex, edge and face of the solid is hit, and the inside and outside too.
std::vector<KIVMathPoint> KIVDUXTestConvGrid(const std::vector<KIVDUXTestConvCell>& cells);

// A convex polygon on the support through corners given counter-clockwise about the
// support's normal; its edge planes come from the factory and face away from the polygon
// (orientation +1). The caller holds it (count 0).
KIVDUXBSPPolygon* KIVDUXTestConvPolygon(KIVDUXBSPObjectFactory* factory, KIVDUXBSPPlane* support,
                                        const std::vector<KIVMathPoint>& corners);

// A plane from the factory, held by the caller.
KIVDUXBSPPlane* KIVDUXTestConvPlane(KIVDUXBSPObjectFactory* factory, double a, double b, double c, double d);
