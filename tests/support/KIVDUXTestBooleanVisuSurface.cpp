/*
 * Measures a set of oriented display polygons in exact rationals: the area on each oriented plane,
 * whether the outward loops close up, and how many polygons disagree with the tree about which
 * side is outside. One path gathers the polygons kept by a tree's inner nodes and hands them to
 * the common measuring routine; the other duplicates the tree, runs the display operator on the
 * duplicate and then goes the same way. The edges of the whole set go into shared chains, which
 * can be judged for closure only after the last polygon is in.
 */
#include "KIVDUXTestBooleanVisuSurface.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXTestRegionTrees.h"

#include <array>
#include <cmath>

namespace {
typedef std::array<mpq_class, 3> ExactPoint;

// A line parallel to an axis: the axis and the two other coordinates.
struct LineKey {
  int axis;
  mpq_class u, w;
  bool operator<(const LineKey& o) const { return std::tie(axis, u, w) < std::tie(o.axis, o.u, o.w); }
};
// Per line, the net number of times each stretch starting at a breakpoint is run
// forwards, kept as increments at the breakpoints.
typedef std::map<LineKey, std::map<mpq_class, int>> EdgeChains;

// Gives -1 when a second non-zero coefficient turns up, so a slanted plane has no axis.
// Coefficients (0, -2, 0) give axis 1 and sign -1; the length of the normal does not matter.
int AxisOfPlane(const KIVDUXBSPPlane& plane, int& sign) {
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    const double c = plane.GetCoefficient(i);
    if (c == 0) continue;
    if (axis >= 0) return -1;
    axis = i;
    sign = c > 0 ? 1 : -1;
  }
  return axis;
}

// Runs the loop's edges in the direction that turns counter-clockwise about the outward
// normal; false when an edge is not parallel to an axis.
bool AddOutwardLoop(const std::vector<ExactPoint>& loop, const ExactPoint& outward, EdgeChains& chains) {
  // Twice the loop's vector area, whose sign against the outward normal gives the turn.
  ExactPoint area = {0, 0, 0};
  for (size_t i = 0; i < loop.size(); ++i) {
    const ExactPoint& a = loop[i];
    const ExactPoint& b = loop[(i + 1) % loop.size()];
    area[0] += a[1] * b[2] - a[2] * b[1];
    area[1] += a[2] * b[0] - a[0] * b[2];
    area[2] += a[0] * b[1] - a[1] * b[0];
  }
  const mpq_class turn = area[0] * outward[0] + area[1] * outward[1] + area[2] * outward[2];
  const int direction = turn > 0 ? 1 : -1;
  for (size_t i = 0; i < loop.size(); ++i) {
    const ExactPoint& a = loop[i];
    const ExactPoint& b = loop[(i + 1) % loop.size()];
    int axis = -1;
    for (int k = 0; k < 3; ++k)
      if (a[k] != b[k]) {
        if (axis >= 0) return false;
        axis = k;
      }
    // Two equal consecutive vertices make an edge of no length, which adds nothing to any chain.
    if (axis < 0) continue;
    const LineKey key{axis, a[(axis + 1) % 3], a[(axis + 2) % 3]};
    const bool forwards = (a[axis] < b[axis]) == (direction > 0);
    const mpq_class& low = a[axis] < b[axis] ? a[axis] : b[axis];
    const mpq_class& high = a[axis] < b[axis] ? b[axis] : a[axis];
    std::map<mpq_class, int>& chain = chains[key];
    // Opposite runs cancel even when one side is split. An edge run forwards from 0 to 2 leaves +1
    // at 0 and -1 at 2; runs back over 0 to 1 and 1 to 2 add -1 at 0, +1 - 1 at 1 and +1 at 2, so
    // each breakpoint ends at zero.
    chain[low] += forwards ? 1 : -1;
    chain[high] -= forwards ? 1 : -1;
  }
  return true;
}

// Asks the tree about two points, 0.001 to either side of the mean of the vertices. An answer that
// is neither true nor false also counts the polygon as inward.
bool IsInward(const KIVDUXBSPTree& tree, const std::vector<ExactPoint>& loop, const ExactPoint& outward) {
  KIVMathPoint c(0, 0, 0);
  for (const ExactPoint& p : loop) {
    c.x += p[0].get_d() / loop.size();
    c.y += p[1].get_d() / loop.size();
    c.z += p[2].get_d() / loop.size();
  }
  const double step = 1e-3;
  const KIVMathPoint out(c.x + step * outward[0].get_d(), c.y + step * outward[1].get_d(),
                         c.z + step * outward[2].get_d());
  const KIVMathPoint in(c.x - step * outward[0].get_d(), c.y - step * outward[1].get_d(),
                        c.z - step * outward[2].get_d());
  return tree.ClassifyPoint(out, false) != KIVDUXFalse || tree.ClassifyPoint(in, false) != KIVDUXTrue;
}
}  // namespace

KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuSurfaceOf(
    const std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>>& polygons, const KIVDUXBSPTree* tree) {
  KIVDUXTestBooleanVisuSurface surface;
  EdgeChains chains;
  bool allAxisAligned = true;
  for (const auto& entry : polygons) {
    KIVDUXBSPPolygon* polygon = entry.first;
    ++surface.nbPolygons;
    surface.polygons.push_back(polygon);
    int sign = 1;
    const int axis = AxisOfPlane(*polygon->GetSupportingPlane(), sign);
    polygon->UpdatePoints();
    std::vector<ExactPoint> loop;
    for (KIVDUXBSPPoint* point : polygon->GetPoints()) {
      const KIVMathPoint p = point->GetApproximatedPoint();
      loop.push_back({mpq_class(p.x), mpq_class(p.y), mpq_class(p.z)});
    }
    // Such a polygon is counted, but its area and edges are left out, so the totals cover the
    // supported polygons and the surface can no longer be reported closed.
    if (axis < 0 || loop.size() < 3) {
      ++surface.unsupported;
      allAxisAligned = false;
      continue;
    }
    // The outside follows the plane's normal for orientation +1 and opposes it for -1: a plane
    // facing -x used with orientation -1 has its outside towards +x.
    const int outwardSign = sign * entry.second;
    ExactPoint outward = {0, 0, 0};
    outward[axis] = outwardSign;
    const mpq_class area = KIVDUXTestRegionArea(*polygon);
    surface.area += area;
    surface.faces[{axis, loop[0][axis], outwardSign}] += area;
    if (!AddOutwardLoop(loop, outward, chains)) {
      ++surface.unsupported;
      allAxisAligned = false;
    }
    if (tree && IsInward(*tree, loop, outward)) ++surface.inward;
  }
  // With no polygons there are no chains, so an empty set counts as closed.
  bool balanced = true;
  for (const auto& line : chains)
    for (const auto& step : line.second)
      if (step.second != 0) balanced = false;
  surface.closed = allAxisAligned && balanced;
  return surface;
}

KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuKeptSurface(const KIVDUXBSPTree& tree) {
  std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> polygons;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
    // A display held by a leaf is passed over, as the measures concern inner nodes.
    if (node->IsALeaf() || !display) return;
    for (int k = 0; k < display->GetNbPolygons(); ++k)
      polygons.push_back({display->GetPolygon(k), display->GetPolygonOrientation(k)});
  });
  return KIVDUXTestBooleanVisuSurfaceOf(polygons, &tree);
}

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanVisuRecomputedCopy(const KIVDUXBSPTree& tree) {
  KIVDUXScopedRef<KIVDUXBSPTree> copy = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(tree.GetFactory()));
  KIVDUXBSPTreeNode* root = nullptr;
  // When duplication fails or yields no root, the copy stays without one. Otherwise the reference
  // obtained here is given up once the copy has the root.
  if (tree.GetRootNode() && tree.GetRootNode()->FullyDuplicate(root) == KIVDUXNoError && root) {
    copy->SetRootNode(root);
    root->Release();
  }
  copy->SetOBB(tree.GetOBB());
  KIVDUXBSPVisuOperator visu(*copy, nullptr);
  visu.m_ObjectFactory = tree.GetFactory();
  visu.SetRemoveExistingVisu();
  visu.Run();
  return copy;
}

KIVDUXTestBooleanVisuSurface KIVDUXTestBooleanVisuRecomputedSurface(const KIVDUXBSPTree& tree) {
  return KIVDUXTestBooleanVisuKeptSurface(*KIVDUXTestBooleanVisuRecomputedCopy(tree));
}
