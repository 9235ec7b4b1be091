/*
 * Grows small BSP trees by splitting leaves, and measures polygons and polyhedra in rational
 * arithmetic. A box becomes a chain of six splits that descends through the left children, shared
 * by the whole-tree builder and the one that grows below an existing leaf. The measures read
 * vertices through one helper that refreshes the polygon's points first. The display check joins
 * both halves: it sums polygon areas and asks the tree itself for the side of a point on each
 * face's two sides.
 */
#include "KIVDUXTestRegionTrees.h"

#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathOBB.h"

#include <array>
#include <cmath>

namespace {
typedef std::array<mpq_class, 3> ExactPoint;

ExactPoint ToExact(const KIVDUXBSPPoint* point) {
  // The conversion from double to rational adds no rounding: 0.375 becomes 3/8. The only error
  // possible is the one already in the approximated point.
  const KIVMathPoint p = point->GetApproximatedPoint();
  return {mpq_class(p.x), mpq_class(p.y), mpq_class(p.z)};
}

// Six times the signed volume of the tetrahedron formed by the origin and the three points;
// swapping two points changes the sign.
mpq_class Determinant(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

std::vector<ExactPoint> ExactVertices(KIVDUXBSPPolygon& polygon) {
  // The points must be brought up to date before they are read. Null entries are dropped below, so
  // the result may be shorter than the polygon's own list.
  polygon.UpdatePoints();
  std::vector<ExactPoint> vertices;
  for (KIVDUXBSPPoint* point : polygon.GetPoints())
    if (point) vertices.push_back(ToExact(point));
  return vertices;
}

// The chain of the box's outward faces below leaf, ending in a leaf of side endSide.
KIVDUXBSPTreeNode* GrowFaceChain(KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode* leaf, const KIVMathBox& box,
                                 KIVDUXTestRegionSide endSide) {
  KIVDUXBSPTreeNode* node = leaf;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      double normal[3] = {0, 0, 0};
      normal[axis] = sign;
      // Both forms are negative inside the box: a low face at 2 gives -x + 2, a high face at 5
      // gives x - 5.
      const double offset = sign < 0 ? box.low[axis] : -box.high[axis];
      KIVDUXBSPPlane* plane = KIVDUXTestRegionPlane(factory, normal[0], normal[1], normal[2], offset);
      // Each new left leaf gets endSide, but the next turn makes it an inner node; only the sixth
      // one keeps that side. The chain thus ends with six inner nodes, six OUT leaves and one leaf
      // of side endSide.
      KIVDUXTestRegionGrow(node, plane, endSide, KIVDUXBSPTreeNode::OutSide);
      plane->Release();
      node = node->GetLeftChild();
    }
  return node;
}
}  // namespace

KIVDUXTestRegionFactory KIVDUXTestRegionMakeFactory() { return KIVDUXTestRegionFactory(KIVDUXCreateObjectFactory(false)); }

KIVDUXBSPPlane* KIVDUXTestRegionPlane(KIVDUXBSPObjectFactory* factory, double a, double b, double c, double d) {
  bool flipped = false;
  return factory->CreatePlane(a, b, c, d, flipped, KIVDUXBSPObjectFactory::ModeDefault);
}

KIVDUXBSPTree* KIVDUXTestRegionBoxTree(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                       KIVDUXTestRegionSide endSide, KIVDUXBSPTreeNode** end) {
  KIVDUXBSPTree* tree = new KIVDUXBSPTree(factory);
  KIVDUXBSPTreeNode* root = tree->BuildRootNode();
  KIVDUXBSPTreeNode* last = GrowFaceChain(factory, root, box, endSide);
  // The end leaf is handed out without a reference of its own; it belongs to the tree. Pass null
  // when it is not needed.
  if (end) *end = last;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory));
  tree->SetOBBAsPolyhedron(region.Get());
  return tree;
}

void KIVDUXTestRegionGrow(KIVDUXBSPTreeNode* leaf, KIVDUXBSPPlane* plane, KIVDUXTestRegionSide left,
                          KIVDUXTestRegionSide right) {
  leaf->SetPlane(plane);
  leaf->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  KIVDUXBSPTreeNode* children[2] = {new KIVDUXBSPTreeNode(left), new KIVDUXBSPTreeNode(right)};
  leaf->SetLeftChild(children[0]);
  leaf->SetRightChild(children[1]);
  // The parent holds its own reference to each child, so dropping the creation references leaves
  // it as sole owner.
  children[0]->Release();
  children[1]->Release();
}

void KIVDUXTestRegionGrowBox(KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode* leaf, const KIVMathBox& box) {
  GrowFaceChain(factory, leaf, box, KIVDUXBSPTreeNode::InSide);
}

std::vector<KIVDUXBSPTreeNode*> KIVDUXTestRegionLeaves(KIVDUXBSPTreeNode* start) {
  std::vector<KIVDUXBSPTreeNode*> leaves;
  std::vector<KIVDUXBSPTreeNode*> pending{start};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    // Children are pushed without a test, so null ones are discarded here; a null start gives an
    // empty list.
    if (!node) continue;
    if (node->IsALeaf()) leaves.push_back(node);
    // The left child is pushed first so that the right one is popped first. For a box chain this
    // lists the six OUT leaves from -x to +z, then the end leaf.
    pending.push_back(node->GetLeftChild());
    pending.push_back(node->GetRightChild());
  }
  return leaves;
}

mpq_class KIVDUXTestRegionVolume(const KIVDUXBSPPolyhedron& polyhedron) {
  mpq_class volume = 0;
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    if (!polygon) continue;
    const std::vector<ExactPoint> v = ExactVertices(*polygon);
    mpq_class face = 0;
    // Fans the face into triangles from its first vertex. For the cube [0,1]^3 the three faces
    // through the origin add 0 and the other three add 2 each, so the volume is 6 / 6 = 1. Fewer
    // than three vertices add nothing.
    for (size_t i = 1; i + 1 < v.size(); ++i) face += Determinant(v[0], v[i], v[i + 1]);
    volume += polyhedron.GetPolygonOrientation(k) * face;
  }
  return volume / 6;
}

mpq_class KIVDUXTestRegionArea(KIVDUXBSPPolygon& polygon) {
  const std::vector<ExactPoint> v = ExactVertices(polygon);
  const KIVMathVector n = polygon.GetSupportingPlane()->GetNormal();
  const double components[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  // Drops the axis where the normal is largest, so that the projection on the two others does not
  // collapse. It keeps the true area only when the normal lies along that axis.
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (components[i] > components[axis]) axis = i;
  const int u = (axis + 1) % 3, w = (axis + 2) % 3;
  // Shoelace sum, twice the signed area: a 2 by 3 rectangle gives 12 or -12 depending on its turn,
  // and the absolute value makes both 6.
  mpq_class twice = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const ExactPoint& p = v[i];
    const ExactPoint& q = v[(i + 1) % v.size()];
    twice += p[u] * q[w] - p[w] * q[u];
  }
  return abs(twice) / 2;
}

KIVDUXBSPPolygon* KIVDUXTestRegionRectangle(KIVDUXBSPObjectFactory* factory, int axis, int sign, double value,
                                            double lo0, double hi0, double lo1, double hi1) {
  const int u = axis == 0 ? 1 : 0;
  const int v = axis == 2 ? 1 : 2;
  auto axisPlane = [&](int a, int s, double at) {
    double normal[3] = {0, 0, 0};
    normal[a] = s;
    // The normal is s along axis a, and the constant puts the plane at the given position: s = -1
    // at 2 gives -x + 2.
    return KIVDUXTestRegionPlane(factory, normal[0], normal[1], normal[2], -s * at);
  };
  KIVDUXScopedRef<KIVDUXBSPPlane> support = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(axisPlane(axis, sign, value));
  // Counter-clockwise about the support's normal: (u, v) is a direct frame about +axis
  // for the x and z axes, an indirect one for y.
  const bool direct = (axis != 1) == (sign > 0);
  // The edges must follow one another around the rectangle. For axis z and sign 1 they are low y,
  // high x, high y, low x, counter-clockwise seen from +z; the other list runs the same circuit
  // backwards.
  std::vector<KIVDUXBSPPlane*> edges;
  if (direct)
    edges = {axisPlane(v, -1, lo1), axisPlane(u, 1, hi0), axisPlane(v, 1, hi1), axisPlane(u, -1, lo0)};
  else
    edges = {axisPlane(u, -1, lo0), axisPlane(v, 1, hi1), axisPlane(u, 1, hi0), axisPlane(v, -1, lo1)};
  KIVDUXBSPPolygon* polygon = new KIVDUXBSPPolygon(support.Get(), 4);
  for (KIVDUXBSPPlane* edge : edges) {
    // Orientation 1 fits each edge because its plane's normal already points out of the rectangle.
    polygon->AddBoundary(edge, 1);
    edge->Release();
  }
  polygon->UpdatePoints();
  return polygon;
}

KIVDUXBSPPolyhedron* KIVDUXTestRegionPolyhedron(const std::vector<KIVDUXBSPPolygon*>& polygons,
                                                const std::vector<KIVDUXOrientation>& orientations) {
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  polyhedron->AddPolygons(polygons, orientations, false);
  return polyhedron;
}

mpq_class KIVDUXTestRegionDisplayArea(const KIVDUXBSPTree& tree, int& nbPolygons, int& bad) {
  // Both counters restart here, so the results of several calls do not add up.
  nbPolygons = 0;
  bad = 0;
  mpq_class area = 0;
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  for (KIVDUXBSPPolyhedron* display : displays)
    for (int k = 0; k < display->GetNbPolygons(); ++k) {
      KIVDUXBSPPolygon* polygon = display->GetPolygon(k);
      ++nbPolygons;
      area += KIVDUXTestRegionArea(*polygon);
      // The centroid of the vertices lies inside the convex polygon.
      KIVMathPoint c(0, 0, 0);
      const std::vector<KIVDUXBSPPoint*> points = polygon->GetPoints();
      for (KIVDUXBSPPoint* point : points) {
        const KIVMathPoint p = point->GetApproximatedPoint();
        c.x += p.x / points.size();
        c.y += p.y / points.size();
        c.z += p.z / points.size();
      }
      KIVMathVector n = polygon->GetSupportingPlane()->GetNormal();
      const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // The normal need not have unit length: for (0, 0, 2) the step is 0.0005 and the probe moves
      // by 0.001. Orientation -1 reverses the direction. Matter or void thinner than that distance
      // would be stepped over.
      const double step = 1e-3 * display->GetPolygonOrientation(k) / length;
      const KIVMathPoint outside(c.x + step * n.x, c.y + step * n.y, c.z + step * n.z);
      const KIVMathPoint inside(c.x - step * n.x, c.y - step * n.y, c.z - step * n.z);
      // Both probes must agree, so a polygon with matter on both sides, or on neither, counts as
      // bad too. Its area stays in the sum.
      if (tree.ClassifyPoint(outside, false) != KIVDUXFalse || tree.ClassifyPoint(inside, false) != KIVDUXTrue) ++bad;
    }
  return area;
}
