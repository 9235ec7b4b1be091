/*
 * Makes the same simple solids in several forms, as polygons bounded by planes, as a hand-built
 * tree and as analytic point tests, so that one form can be checked against another. Faces and
 * tree nodes get their planes from one axis-plane helper, and polygon corners are computed from
 * those planes, not given. The leaf-cell walk goes the other way and recovers boxes from a tree's
 * planes.
 */
#include "KIVDUXTestOperand.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestTree.h"
#include "KIVMathOBB.h"

#include <algorithm>
#include <utility>

namespace {
// The plane is sign * x_axis - sign * value = 0. With sign -1 and value 2 that is -x + 2 = 0,
// whose normal faces -x and which still passes through x = 2.
KIVDUXBSPPlane* MakeAxisPlane(KIVDUXBSPObjectFactory* factory, int axis, double sign, double value) {
  double equation[4] = {0.0, 0.0, 0.0, -sign * value};
  equation[axis] = sign;
  bool flipped = false;
  return factory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped, 0);
}

// Strict, on, outside for one interval.
int SideInInterval(double x, double low, double high) {
  if (x > low && x < high) return 1;
  if (x == low || x == high) return 0;
  return -1;
}
}  // namespace

KIVDUXBSPPolygon* KIVDUXTestOperandAxisRectangle(KIVDUXBSPObjectFactory* factory, int axis, double value, int outward,
                                                 double u0, double u1, double w0, double w1) {
  // The cyclic step gives (x, y) for axis 2, (y, z) for axis 0 and (z, x) for axis 1; callers must
  // give their ranges in that order.
  const int u = (axis + 1) % 3;
  const int w = (axis + 2) % 3;
  KIVDUXScopedRef<KIVDUXBSPPlane> support =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(MakeAxisPlane(factory, axis, outward > 0 ? 1.0 : -1.0, value));
  // Edge k runs from vertex k-1 to vertex k; (u, w, axis) is right-handed, so this
  // order turns counter-clockwise about +axis, and its reverse about -axis.
  std::vector<std::pair<int, double>> edges;
  // Vertex 0 lies on edges 0 and 1, here (u0, w0), and vertex 1 on edges 1 and 2, here (u1, w0).
  // Neighbouring entries must alternate between u and w, since two parallel planes have no corner.
  if (outward > 0) edges = {{u, u0}, {w, w0}, {u, u1}, {w, w1}};
  else edges = {{w, w0}, {u, u0}, {w, w1}, {u, u1}};
  KIVDUXBSPPolygon* polygon = new KIVDUXBSPPolygon(support.Get(), 4);
  for (const auto& [edgeAxis, edgeValue] : edges) {
    KIVDUXScopedRef<KIVDUXBSPPlane> edge =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(MakeAxisPlane(factory, edgeAxis, 1.0, edgeValue));
    polygon->AddBoundary(edge.Get(), 0);
  }
  // The corners come from neighbouring boundary planes, so this must wait until all four are
  // added.
  polygon->UpdatePoints();
  return polygon;
}

KIVDUXBSPPolyhedron* KIVDUXTestOperandBox(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box) {
  return new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory);
}

KIVDUXBSPPolyhedron* KIVDUXTestOperandLShape(KIVDUXBSPObjectFactory* factory) {
  struct Face {
    int axis;
    double value;
    int outward;
    double u0, u1, w0, w1;
  };
  // Top and bottom are each cut along y = 1, because an L is not a rectangle. The side x = 1
  // covers only y from 1 to 2 and the side y = 1 only x from 1 to 2: the rest of those planes runs
  // through the inside of the solid.
  const Face faces[] = {
      {2, 0.0, -1, 0, 2, 0, 1}, {2, 0.0, -1, 0, 1, 1, 2},  // bottom
      {2, 1.0, 1, 0, 2, 0, 1},  {2, 1.0, 1, 0, 1, 1, 2},   // top
      {0, 0.0, -1, 0, 2, 0, 1}, {0, 2.0, 1, 0, 1, 0, 1}, {0, 1.0, 1, 1, 2, 0, 1},  // x sides (u = y, w = z)
      {1, 0.0, -1, 0, 1, 0, 2}, {1, 1.0, 1, 0, 1, 1, 2}, {1, 2.0, 1, 0, 1, 0, 1},  // y sides (u = z, w = x)
  };
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  for (const Face& f : faces) {
    KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        KIVDUXTestOperandAxisRectangle(factory, f.axis, f.value, f.outward, f.u0, f.u1, f.w0, f.w1));
    polyhedron->AddAPolygon(polygon.Get(), 1);
  }
  return polyhedron;
}

KIVDUXBSPTree* KIVDUXTestOperandLShapeTree(KIVDUXBSPObjectFactory* factory) {
  // Planes facing +axis: the left child lies below the value, the right child above.
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> planes;
  auto plane = [&](int axis, double value) {
    planes.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(MakeAxisPlane(factory, axis, 1.0, value)));
    return planes.back().Get();
  };
  auto out = [] { return KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OutSide); };
  auto in = [] { return KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::InSide); };
  // Inside the slab 0 < z < 1, 0 < x < 2, 0 < y < 2: y < 1 is the long arm, else x < 1.
  KIVDUXBSPTreeNode* upperArm = KIVDUXTestTreeInner(plane(0, 1.0), in(), out());
  // Nodes are made from the deepest up, since each needs its children first. Point (1.5, 1.5, 0.5)
  // passes the six slab planes, goes right at y = 1 and right again at x = 1, and ends in an
  // outside leaf.
  KIVDUXBSPTreeNode* arms = KIVDUXTestTreeInner(plane(1, 1.0), in(), upperArm);
  KIVDUXBSPTreeNode* belowY2 = KIVDUXTestTreeInner(plane(1, 2.0), arms, out());
  KIVDUXBSPTreeNode* belowX2 = KIVDUXTestTreeInner(plane(0, 2.0), belowY2, out());
  KIVDUXBSPTreeNode* aboveY0 = KIVDUXTestTreeInner(plane(1, 0.0), out(), belowX2);
  KIVDUXBSPTreeNode* aboveX0 = KIVDUXTestTreeInner(plane(0, 0.0), out(), aboveY0);
  KIVDUXBSPTreeNode* belowZ1 = KIVDUXTestTreeInner(plane(2, 1.0), aboveX0, out());
  KIVDUXBSPTreeNode* root = KIVDUXTestTreeInner(plane(2, 0.0), out(), belowZ1);
  KIVDUXBSPTree* tree = new KIVDUXBSPTree(factory);
  tree->SetRootNode(root);
  // Drops the local reference once the tree has been given the root.
  root->Release();
  return tree;
}

KIVDUXExtendedBool KIVDUXTestOperandBoxSide(const KIVMathBox& box, const KIVMathPoint& p) {
  // The lowest side over the three axes decides: one axis outside outweighs the others. For the
  // box [0,2]x[0,1]x[0,1], (2, 0.5, 0.5) is on it, but (2, 0.5, 3) is outside.
  int worst = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const int side = SideInInterval(p[axis], box.low[axis], box.high[axis]);
    if (side < worst) worst = side;
  }
  return worst > 0 ? KIVDUXTrue : (worst == 0 ? KIVDUXNeither : KIVDUXFalse);
}

KIVDUXExtendedBool KIVDUXTestOperandLShapeSide(const KIVMathPoint& p) {
  const KIVDUXExtendedBool a = KIVDUXTestOperandBoxSide(KIVMathBox(0, 0, 0, 2, 1, 1), p);
  const KIVDUXExtendedBool b = KIVDUXTestOperandBoxSide(KIVMathBox(0, 1, 0, 1, 2, 1), p);
  if (a == KIVDUXTrue || b == KIVDUXTrue) return KIVDUXTrue;
  // The shared square y = 1, 0 < x < 1 is inside the union.
  if (a == KIVDUXNeither && b == KIVDUXNeither && p.x > 0 && p.x < 1 && p.z > 0 && p.z < 1) return KIVDUXTrue;
  // The open ranges above leave the rim of the shared square to this line: (1, 1, 0.5) lies on the
  // inner corner edge and stays on the surface.
  if (a == KIVDUXNeither || b == KIVDUXNeither) return KIVDUXNeither;
  return KIVDUXFalse;
}

KIVDUXBSPTreeNode* KIVDUXTestOperandMother(KIVDUXBSPPolygon* subHyperplane, KIVDUXBSPPolyhedron* display) {
  // Without a probe polygon the node gets a null plane.
  KIVDUXBSPTreeNode* mother =
      KIVDUXTestTreeInner(subHyperplane ? subHyperplane->GetSupportingPlane() : nullptr,
                          KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OpenSide), KIVDUXTestTreeLeaf(KIVDUXBSPTreeNode::OpenSide));
  mother->SetSubHyperplane(subHyperplane);
  mother->SetVisuPolyhedron(display);
  return mother;
}

std::vector<KIVDUXTestOperandCell> KIVDUXTestOperandLeafCells(const KIVDUXBSPTreeNode* root, const KIVMathBox& box,
                                                             bool& ok) {
  ok = true;
  std::vector<KIVDUXTestOperandCell> cells;
  std::vector<KIVDUXTestOperandCell> pending{{root, box}};
  while (!pending.empty()) {
    // A copy, because the pop destroys the stack entry.
    const KIVDUXTestOperandCell cell = pending.back();
    pending.pop_back();
    if (!cell.leaf) continue;
    if (cell.leaf->IsALeaf()) {
      cells.push_back(cell);
      continue;
    }
    const KIVDUXBSPPlane* plane = cell.leaf->GetPlane();
    int axis = -1, nonZero = 0;
    for (int k = 0; k < 3; ++k)
      if (plane && plane->GetCoefficient(k) != 0.0) {
        axis = k;
        ++nonZero;
      }
    // A missing plane counts zero coefficients and is refused here too. The subtree below is
    // dropped while the rest of the walk goes on, so the cells are incomplete when ok is false.
    if (nonZero != 1) {
      ok = false;
      continue;
    }
    const double coefficient = plane->GetCoefficient(axis);
    // For -x + 2 = 0 this is -2 / -1 = 2; the negative coefficient then makes the left child the
    // part above 2.
    const double position = -plane->GetCoefficient(3) / coefficient;
    KIVDUXTestOperandCell below{nullptr, cell.box}, above{nullptr, cell.box};
    // Clipping can only shrink a cell. A plane at 2 against a cell ending at 1 leaves the lower
    // part as it was and gives the upper part low 2 and high 1; such an empty cell is still
    // followed and its leaves returned.
    below.box.high[axis] = std::min(below.box.high[axis], position);
    above.box.low[axis] = std::max(above.box.low[axis], position);
    // Behind the plane is below the position for a normal along +axis, above it otherwise.
    KIVDUXTestOperandCell left = coefficient > 0 ? below : above;
    KIVDUXTestOperandCell right = coefficient > 0 ? above : below;
    left.leaf = cell.leaf->GetLeftChild();
    right.leaf = cell.leaf->GetRightChild();
    pending.push_back(left);
    pending.push_back(right);
  }
  return cells;
}
