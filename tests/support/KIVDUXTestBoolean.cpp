/*
 * Builds box-shaped trees and convex operands, runs one boolean on them, and offers two roads to
 * the resulting volume. One measures the regions of the tree itself; the other replays the steps
 * point by point on a grid and doesn't touch the tree code, so a test can hold the two against
 * each other. Trees come back in scoped references and the factory in a unique pointer, and the
 * factory is handed as a raw pointer to the functions that build or cut trees.
 */
#include "KIVDUXTestBoolean.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"

#include <algorithm>
#include <cmath>
#include <set>

void KIVDUXTestBooleanFactoryDeleter::operator()(KIVDUXBSPObjectFactory* factory) const { delete factory; }

KIVDUXTestBooleanFactory KIVDUXTestBooleanMakeFactory() {
  return KIVDUXTestBooleanFactory(KIVDUXCreateObjectFactory(false));
}

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanBoxStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  return KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(KIVMathOBB(box), factory, KIVDUXBSPTreeNode::InSide));
}

KIVDUXErrorTypes KIVDUXTestBooleanRun(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                                      KIVDUXBSPPolyhedron* operand, KIVDUXBSPBooleanOperationType operation,
                                      bool convex, unsigned char simplify) {
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(factory);
  boolean.SetFirstOperand(&tree, nullptr, nullptr);
  // A refused operand ends the run here with its own error, before the tree is worked on.
  KIVDUXErrorTypes err = boolean.SetSecondOperand(operand, nullptr, convex, nullptr);
  if (err != KIVDUXNoError) return err;
  switch (operation) {
    case KIVDUXBSPBooleanIntersection: return boolean.RunIntersection(simplify, nullptr);
    case KIVDUXBSPBooleanIntersectionWithoutModification: return boolean.RunIntersectionNoModification(simplify, nullptr);
    case KIVDUXBSPBooleanUnion: return boolean.RunUnion(simplify, nullptr);
    case KIVDUXBSPBooleanDifference: return boolean.RunSubstract(simplify, nullptr);
    default: return KIVDUXUnhandledCase;
  }
}

double KIVDUXTestBooleanVolume(KIVDUXBSPTree& tree, bool& ok) {
  // The regions have to be computed before they are measured. A failure of either step clears ok,
  // and the number returned then must not be used.
  ok = tree.ComputeAllRegionOfTree() == KIVDUXNoError;
  double volume = 0.0;
  if (KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(tree, volume) != KIVDUXNoError) ok = false;
  return volume;
}

namespace {
// Strict on both sides: a point on a face counts as outside, which is why callers keep their
// points off the faces.
bool Contains(const KIVMathBox& box, const KIVMathPoint& p) {
  for (int axis = 0; axis < 3; ++axis)
    if (p[axis] <= box.low[axis] || p[axis] >= box.high[axis]) return false;
  return true;
}
}  // namespace

bool KIVDUXTestBooleanGridInside(const KIVMathBox& stock, const std::vector<KIVDUXTestBooleanBoxStep>& steps,
                                 const KIVMathPoint& p) {
  bool inside = Contains(stock, p);
  // The order of the steps matters: uniting a box and then subtracting it leaves a void, the
  // reverse leaves matter. An operation other than these three changes nothing.
  for (const KIVDUXTestBooleanBoxStep& step : steps) {
    const bool inBox = Contains(step.box, p);
    if (step.operation == KIVDUXBSPBooleanUnion) inside = inside || inBox;
    if (step.operation == KIVDUXBSPBooleanDifference) inside = inside && !inBox;
    if (step.operation == KIVDUXBSPBooleanIntersection) inside = inside && inBox;
  }
  return inside;
}

double KIVDUXTestBooleanGridVolume(const KIVMathBox& stock, const std::vector<KIVDUXTestBooleanBoxStep>& steps) {
  std::array<std::vector<double>, 3> cuts;
  for (int axis = 0; axis < 3; ++axis) {
    // The set sorts the coordinates and drops repeated ones, so no cell has zero width. Step boxes
    // reaching out of the stock add cuts too, so matter united there is counted: a stock from 0 to
    // 10 united with a box from 9 to 11 is cut at 0, 9, 10 and 11.
    std::set<double> values{stock.low[axis], stock.high[axis]};
    for (const KIVDUXTestBooleanBoxStep& step : steps) {
      values.insert(step.box.low[axis]);
      values.insert(step.box.high[axis]);
    }
    cuts[axis].assign(values.begin(), values.end());
  }
  double volume = 0.0;
  for (size_t i = 0; i + 1 < cuts[0].size(); ++i)
    for (size_t j = 0; j + 1 < cuts[1].size(); ++j)
      for (size_t k = 0; k + 1 < cuts[2].size(); ++k) {
        const KIVMathPoint centre(0.5 * (cuts[0][i] + cuts[0][i + 1]), 0.5 * (cuts[1][j] + cuts[1][j + 1]),
                                  0.5 * (cuts[2][k] + cuts[2][k + 1]));
        if (KIVDUXTestBooleanGridInside(stock, steps, centre))
          volume += (cuts[0][i + 1] - cuts[0][i]) * (cuts[1][j + 1] - cuts[1][j]) * (cuts[2][k + 1] - cuts[2][k]);
      }
  return volume;
}

KIVDUXExtendedBool KIVDUXTestBooleanConvex::Side(const KIVMathPoint& p, double tolerance) const {
  KIVDUXExtendedBool side = KIVDUXTrue;
  for (const auto& plane : planes) {
    // Dividing by the length of the normal makes the tolerance a distance, whatever the scale of
    // the coefficients.
    const double norm = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    const double value = (plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]) / norm;
    if (value > tolerance) return KIVDUXFalse;
    // Being near one plane isn't final, as a later plane can still put the point outside.
    if (value > -tolerance) side = KIVDUXNeither;
  }
  return side;
}

KIVDUXBSPPolyhedron* KIVDUXTestBooleanConvex::Build() const {
  std::vector<KIVDUXBSPPlane*> made;
  for (const auto& plane : planes) made.push_back(new KIVDUXBSPPlane(plane[0], plane[1], plane[2], plane[3]));
  KIVDUXBSPPolyhedron* polyhedron = KIVDUXTestCheckConvexCell(made, std::vector<KIVDUXOrientation>(made.size(), 1));
  // The planes made above are given up only after the cell has been built from them.
  KIVDUXTestCheckReleasePlanes(made);
  return polyhedron;
}

KIVDUXTestBooleanConvex KIVDUXTestBooleanRotatedBox(const std::array<int, 3>& centre, const std::array<int, 3>& half) {
  return KIVDUXTestBooleanRotatedBoxOfSizes(std::array<double, 3>{double(centre[0]), double(centre[1]), double(centre[2])},
                                     std::array<double, 3>{double(half[0]), double(half[1]), double(half[2])});
}

KIVDUXTestBooleanConvex KIVDUXTestBooleanRotatedBoxOfSizes(const std::array<double, 3>& centre,
                                                           const std::array<double, 3>& half) {
  // The rows are orthogonal and each has length 3, so integer sizes give integer plane
  // coefficients without rounding. With centre (1,0,0) and half size 2 along the first row, the
  // planes are x+2y+2z-7 and -x-2y-2z-5, which lie (7+5)/3 = 4 apart.
  const int frame[3][3] = {{1, 2, 2}, {2, 1, -2}, {2, -2, 1}};
  KIVDUXTestBooleanConvex solid;
  for (int axis = 0; axis < 3; ++axis) {
    const double n[3] = {double(frame[axis][0]), double(frame[axis][1]), double(frame[axis][2])};
    const double along = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
    // |n| = 3: the faces lie half[axis] away from the centre along the unit axis.
    solid.planes.push_back({n[0], n[1], n[2], -(along + 3.0 * half[axis])});
    solid.planes.push_back({-n[0], -n[1], -n[2], along - 3.0 * half[axis]});
  }
  return solid;
}

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanPartitionedStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                                 double ratio) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory));
  tree->BuildRootNode();
  tree->SetOBB(KIVMathOBB(box));
  {
    KIVHULMDEDBSPSpatialPartition partition(tree->GetRootNode(), factory, box);
    // On failure the reference returned is empty, so callers must test it before use.
    if (partition.Subdivide(ratio) != KIVDUXNoError) return KIVDUXScopedRef<KIVDUXBSPTree>();
  }
  // Every leaf can be marked as matter because the partition starts at the root; a tree that
  // already has outside leaves must limit this to the cell it cut.
  tree->IterateOverNodeAndCallFunction([](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf()) node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  });
  tree->SetTreeContainSpatialNodes(true);
  return tree;
}
