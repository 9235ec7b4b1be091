#pragma once
// Boolean fixtures: box stocks, operand solids with an analytic inside test, the exact
// volume of a tree's matter and an independent grid oracle for sequences of boxes.
#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathBox.h"

#include <array>
#include <memory>
#include <vector>

struct KIVDUXTestBooleanFactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* factory) const;
};
typedef std::unique_ptr<KIVDUXBSPObjectFactory, KIVDUXTestBooleanFactoryDeleter> KIVDUXTestBooleanFactory;
KIVDUXTestBooleanFactory KIVDUXTestBooleanMakeFactory();

// The solid box as a tree whose box is the stock's.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanBoxStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box);

// One boolean of the tree with one polyhedron (the tree's root as start node).
KIVDUXErrorTypes KIVDUXTestBooleanRun(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                                      KIVDUXBSPPolyhedron* operand, KIVDUXBSPBooleanOperationType operation,
                                      bool convex = true, unsigned char simplify = 1);

// The sum of the exact volumes of the IN leaves' regions (regions computed first);
// ok is false when some IN leaf could not be measured.
double KIVDUXTestBooleanVolume(KIVDUXBSPTree& tree, bool& ok);

// An operation of a box sequence.
struct KIVDUXTestBooleanBoxStep {
  KIVDUXBSPBooleanOperationType operation;
  KIVMathBox box;
};
// The volume of stock combined with the steps in order, on the grid of every coordinate
// that appears (each grid cell is wholly in or out of every box).
double KIVDUXTestBooleanGridVolume(const KIVMathBox& stock, const std::vector<KIVDUXTestBooleanBoxStep>& steps);

// Whether p (off every box face) lies in the stock combined with the steps.
bool KIVDUXTestBooleanGridInside(const KIVMathBox& stock, const std::vector<KIVDUXTestBooleanBoxStep>& steps,
                                 const KIVMathPoint& p);

// A convex solid given by outward planes a x + b y + c z + d <= 0 with integer coefficients.
struct KIVDUXTestBooleanConvex {
  std::vector<std::array<double, 4>> planes;
  // 1 inside, 0 within tolerance of a face plane, 0xFF outside.
  KIVDUXExtendedBool Side(const KIVMathPoint& p, double tolerance) const;
  // The polyhedron of the cell, null when it is empty or flat.
  KIVDUXBSPPolyhedron* Build() const;
};
// A box of integer centre and half sizes in the orthogonal frame (1,2,2), (2,1,-2), (2,-2,1).
KIVDUXTestBooleanConvex KIVDUXTestBooleanRotatedBox(const std::array<int, 3>& centre, const std::array<int, 3>& half);
KIVDUXTestBooleanConvex KIVDUXTestBooleanRotatedBoxOfSizes(const std::array<double, 3>& centre,
                                                           const std::array<double, 3>& half);

// The box cut into spatial cells (ratio as for the spatial partition), every cell matter;
// the tree lists its spatial leaves.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanPartitionedStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                                 double ratio);
