/*
 * Predicts the outcome of a sequence of booleans without using a tree, and checks trees against
 * that prediction. The oracle records each operation with its convex pieces and replays them for a
 * point, with exact signs, so that a point is in, out or undecided on a face. Trees are compared
 * with it through random points and a volume estimate, while their display polygons are checked
 * against a recomputed copy, the volume held and the events a listener received. The other helpers
 * build the stock, run one boolean through dispatcher elements and write a tree as text for
 * comparison.
 */
#include "KIVDUXTestBooleanOracle.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {
typedef KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem Elem;

// Sign of a x + b y + c z + d at p, every double taken exactly: in floating point when
// the value is clear of its rounding error, else in rationals.
int ExactSign(const std::array<double, 4>& plane, const KIVMathPoint& p) {
  // The rounding error of this sum is a small multiple of epsilon times the sum of the absolute
  // terms, and the factor 8 leaves room above it. For the plane x - 1 and x = 1 + 2^-52 the value
  // is about 2.2e-16 and the bound about 3.6e-15, so the sign is left to the rationals, which give
  // 1.
  const double approximate = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
  const double magnitude =
      std::fabs(plane[0] * p.x) + std::fabs(plane[1] * p.y) + std::fabs(plane[2] * p.z) + std::fabs(plane[3]);
  const double bound = 8 * std::numeric_limits<double>::epsilon() * magnitude;
  if (approximate > bound) return 1;
  if (approximate < -bound) return -1;
  // GMP converts a finite double to a rational without rounding, so 0 here means exactly on the
  // plane. Infinite or NaN input has no such value and must not get here.
  mpq_class value = mpq_class(plane[3]);
  for (int a = 0; a < 3; ++a) value += mpq_class(plane[a]) * mpq_class(p[a]);
  return sgn(value);
}

// 1 strictly inside, 0 on a face plane without being outside another, -1 outside.
int ConvexSide(const KIVDUXTestBooleanConvex& solid, const KIVMathPoint& p) {
  int side = 1;
  for (const auto& plane : solid.planes) {
    const int sign = ExactSign(plane, p);
    if (sign > 0) return -1;
    // Keep looking after a zero: the point may lie on the extension of this plane, beyond the face
    // itself, and then another plane rejects it.
    if (sign == 0) side = 0;
  }
  return side;
}

// The volume the display polygons enclose, by the divergence theorem about the point r
// (loops counter-clockwise about their supports, orientation 1: outside in front).
double EnclosedVolume(const std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>>& polygons,
                      const KIVMathPoint& r) {
  double volume = 0;
  for (const auto& entry : polygons) {
    const std::vector<KIVDUXBSPPoint*> points = entry.first->GetPoints();
    // Fewer than three points span no area and would add nothing.
    if (points.size() < 3) continue;
    std::vector<KIVMathPoint> v;
    for (const KIVDUXBSPPoint* point : points) {
      const KIVMathPoint q = point->GetApproximatedPoint();
      v.emplace_back(q.x - r.x, q.y - r.y, q.z - r.z);
    }
    // The loop's turn about the support decides the sign, whatever the vertex order.
    const KIVMathVector n = entry.first->GetSupportingPlane()->GetNormal();
    // Both sums run over the whole fan from v[0] before a sign is taken. In a loop that isn't
    // convex some triangles turn the other way, and their negative parts have to cancel.
    double twice[3] = {0, 0, 0};
    double det = 0;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      const KIVMathPoint& a = v[0];
      const KIVMathPoint& b = v[i];
      const KIVMathPoint& c = v[i + 1];
      const double cross[3] = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                               (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                               (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
      for (int k = 0; k < 3; ++k) twice[k] += cross[k];
      det += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    }
    const double turn = twice[0] * n.x + twice[1] * n.y + twice[2] * n.z;
    // The cone over the loop counts positive when the loop turns about the outward normal.
    const double outward = (turn >= 0 ? 1.0 : -1.0) * (entry.second == -1 ? -1.0 : 1.0);
    // det is six times the signed volume of the cone from r. A unit square at height 1 over r
    // gives 1 + 1 = 2, hence 1/3, the volume of that pyramid. The total is independent of r only
    // for a closed surface.
    volume += outward * det / 6.0;
  }
  return volume;
}

// Sums the display held by inner nodes only; leaves, and nodes without a display polyhedron, are
// passed over.
double InnerDisplayArea(const KIVDUXBSPTree& tree) {
  double total = 0;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf() || !node->GetVisuPolyhedron()) return;
    double area = 0;
    KIVDUXBSPUtilities::ComputeSeveralPolygonsArea(*node->GetVisuPolyhedron(), area, false);
    total += area;
  });
  return total;
}
}  // namespace

// Gives two outward planes per axis: a box from 2 to 5 along x yields x - 5 <= 0 and -x + 2 <= 0.
KIVDUXTestBooleanConvex KIVDUXTestOracleBox(const KIVMathBox& box) {
  KIVDUXTestBooleanConvex solid;
  for (int a = 0; a < 3; ++a) {
    std::array<double, 4> high{0, 0, 0, -box.high[a]};
    high[a] = 1;
    std::array<double, 4> low{0, 0, 0, box.low[a]};
    low[a] = -1;
    solid.planes.push_back(high);
    solid.planes.push_back(low);
  }
  return solid;
}

// Walks from the node up to the root and adds one half-space per ancestor, so solid ends as its
// former planes cut with the node's cell. A right child lies in front of the plane, so the
// equation is negated to keep the form "inside is <= 0". A null node or the root adds nothing.
void KIVDUXTestOracleAddCellOf(const KIVDUXBSPTreeNode* node, KIVDUXTestBooleanConvex& solid) {
  for (const KIVDUXBSPTreeNode* child = node; child && child->GetMother(); child = child->GetMother()) {
    const KIVDUXBSPTreeNode* mother = child->GetMother();
    const KIVDUXBSPPlane* plane = mother->GetPlane();
    // The left child lies behind its mother's plane.
    const double s = mother->GetLeftChild() == child ? 1.0 : -1.0;
    solid.planes.push_back(
        {s * plane->GetCoefficient(0), s * plane->GetCoefficient(1), s * plane->GetCoefficient(2), s * plane->GetCoefficient(3)});
  }
}

// Each face is cut into cells * cells rectangles, so 2 cells give 24 polygons instead of 6.
// Neighbours on a face compute their common edge with the same expression and therefore agree on
// it to the last bit. The caller owns the polyhedron returned.
KIVDUXBSPPolyhedron* KIVDUXTestOracleSplitFaceBox(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box, int cells) {
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    const double du = (box.high[u] - box.low[u]) / cells, dw = (box.high[w] - box.low[w]) / cells;
    for (int outward : {-1, 1})
      for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
          KIVDUXScopedRef<KIVDUXBSPPolygon> polygon =
              KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(KIVDUXTestOperandAxisRectangle(
                  factory, axis, outward > 0 ? box.high[axis] : box.low[axis], outward, box.low[u] + i * du,
                  box.low[u] + (i + 1) * du, box.low[w] + j * dw, box.low[w] + (j + 1) * dw));
          polyhedron->AddAPolygon(polygon.Get(), 1);
        }
  }
  return polyhedron;
}

KIVDUXTestBooleanOracle::KIVDUXTestBooleanOracle(const KIVMathBox& box) : m_Box(box) {}

void KIVDUXTestBooleanOracle::Apply(KIVDUXBSPBooleanOperationType operation,
                                    const std::vector<KIVDUXTestBooleanConvex>& pieces) {
  m_Steps.push_back({operation, pieces});
}

// Starts from solid matter and doesn't test the box, so p must lie in it. The pieces of one step
// act as their union and may overlap.
int KIVDUXTestBooleanOracle::Side(const KIVMathPoint& p) const {
  bool inside = true;
  for (const Step& step : m_Steps) {
    bool inOperand = false;
    for (const KIVDUXTestBooleanConvex& piece : step.pieces) {
      const int side = ConvexSide(piece, p);
      // A point on the face of any piece is given up as undecided, even if a later step would
      // settle it; callers skip such points.
      if (side == 0) return 0;
      if (side > 0) inOperand = true;
    }
    switch (step.operation) {
      case KIVDUXBSPBooleanUnion: inside = inside || inOperand; break;
      case KIVDUXBSPBooleanDifference: inside = inside && !inOperand; break;
      case KIVDUXBSPBooleanIntersection: inside = inside && inOperand; break;
      default: break;
    }
  }
  return inside ? 1 : -1;
}

double KIVDUXTestBooleanOracle::AxisAlignedVolume(bool& ok) const {
  ok = true;
  std::array<std::set<double>, 3> cuts;
  for (int a = 0; a < 3; ++a) cuts[a] = {m_Box.low[a], m_Box.high[a]};
  for (const Step& step : m_Steps)
    for (const KIVDUXTestBooleanConvex& piece : step.pieces)
      for (const auto& plane : piece.planes) {
        int axis = -1, nonZero = 0;
        for (int a = 0; a < 3; ++a)
          if (plane[a] != 0) {
            axis = a;
            ++nonZero;
          }
        // A plane with more than one non-zero coefficient is slanted, and no grid of axis-aligned
        // cells follows it. The caller must check ok, since 0 is also a valid volume.
        if (nonZero != 1) {
          ok = false;
          return 0;
        }
        // The plane -z + 2 gives -2 / -1 = 2. Values on or beyond the box are dropped, so the
        // volume stays confined to the box even when an operand reaches out of it.
        const double value = -plane[3] / plane[axis];
        if (value > m_Box.low[axis] && value < m_Box.high[axis]) cuts[axis].insert(value);
      }
  std::array<std::vector<double>, 3> c;
  for (int a = 0; a < 3; ++a) c[a].assign(cuts[a].begin(), cuts[a].end());
  double volume = 0;
  for (size_t i = 0; i + 1 < c[0].size(); ++i)
    for (size_t j = 0; j + 1 < c[1].size(); ++j)
      for (size_t k = 0; k + 1 < c[2].size(); ++k) {
        const KIVMathPoint centre(0.5 * (c[0][i] + c[0][i + 1]), 0.5 * (c[1][j] + c[1][j + 1]),
                                  0.5 * (c[2][k] + c[2][k + 1]));
        if (Side(centre) > 0) volume += (c[0][i + 1] - c[0][i]) * (c[1][j + 1] - c[1][j]) * (c[2][k + 1] - c[2][k]);
      }
  return volume;
}

// An empty list means agreement. The seed fixes the points, so a failing run can be repeated, and
// volume may be null to skip the estimate.
std::vector<std::string> KIVDUXTestOracleCompare(const KIVDUXBSPTree& tree, const KIVDUXTestBooleanOracle& oracle,
                                                 int count, unsigned seed, const double* volume) {
  std::vector<std::string> problems;
  std::mt19937 random(seed);
  const KIVMathBox& box = oracle.Box();
  std::uniform_real_distribution<double> along[3] = {std::uniform_real_distribution<double>(box.low[0], box.high[0]),
                                                     std::uniform_real_distribution<double>(box.low[1], box.high[1]),
                                                     std::uniform_real_distribution<double>(box.low[2], box.high[2])};
  int wrong = 0, decided = 0, inside = 0;
  for (int n = 0; n < count; ++n) {
    const KIVMathPoint p(along[0](random), along[1](random), along[2](random));
    const int expected = oracle.Side(p);
    if (expected == 0) continue;
    ++decided;
    if (expected > 0) ++inside;
    const KIVDUXExtendedBool found = tree.ClassifyPoint(p, false);
    // The tree finds the point on a boundary, so neither answer would be a disagreement. It has
    // already been counted for the estimate, which relies on the oracle alone.
    if (found == KIVDUXNeither) continue;
    const bool matter = found == KIVDUXTrue;
    if (matter == (expected > 0)) continue;
    // Only the first three points are spelled out; beyond that a single line gives the total.
    if (++wrong <= 3) {
      std::ostringstream text;
      text.precision(17);
      text << "(" << p.x << ", " << p.y << ", " << p.z << ") is " << (matter ? "matter" : "void") << " in the tree";
      problems.push_back(text.str());
    }
  }
  if (wrong > 3) problems.push_back(std::to_string(wrong) + " points of " + std::to_string(count) + " disagree");
  if (volume && decided > 0) {
    const double boxVolume = (box.high[0] - box.low[0]) * (box.high[1] - box.low[1]) * (box.high[2] - box.low[2]);
    const double fraction = double(inside) / decided;
    const double estimate = fraction * boxVolume;
    // The standard deviation of a sampled fraction, scaled to the box. With 1000 decided points,
    // half of them inside, and a box of 1000, it is about 15.8, so the volume may be off by 63.
    // The floor 1/decided keeps the allowance above zero when all points fall on one side: there
    // it is 1, allowing 4.
    const double deviation = boxVolume * std::sqrt(std::max(fraction * (1 - fraction), 1.0 / decided) / decided);
    if (std::fabs(*volume - estimate) > 4 * deviation)
      problems.push_back("the tree holds " + std::to_string(*volume) + ", the oracle's points estimate " +
                         std::to_string(estimate) + " +- " + std::to_string(deviation));
  }
  return problems;
}

std::vector<std::string> KIVDUXTestOracleDisplayProblems(KIVDUXBSPTree& tree, KIVDUXTestBooleanVisuListener* listener,
                                                         bool closed) {
  std::vector<std::string> problems;
  int nbPolygons = 0, inward = 0;
  KIVDUXTestRegionDisplayArea(tree, nbPolygons, inward);
  if (inward) problems.push_back(std::to_string(inward) + " of " + std::to_string(nbPolygons) + " polygons point inwards");
  // Has to be taken before anything is recomputed, as it is the display left by the booleans that
  // is being checked.
  const double kept = InnerDisplayArea(tree);
  // The copy also gives the volume: measuring computes every region, which may drop
  // useless nodes (and their display) from the tree measured.
  KIVDUXScopedRef<KIVDUXBSPTree> copy = KIVDUXTestBooleanVisuRecomputedCopy(tree);
  const double recomputed = InnerDisplayArea(*copy);
  if (std::fabs(kept - recomputed) > 1e-9 * (1 + recomputed))
    problems.push_back("kept display area " + std::to_string(kept) + ", recomputed " + std::to_string(recomputed));
  bool ok = false;
  const double volume = KIVDUXTestBooleanVolume(*copy, ok);
  std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> polygons;
  std::vector<KIVDUXBSPPolyhedron*> displays;
  // Taken from the tree itself and not from the copy, whose display was rebuilt.
  tree.CollectVisuPolygon(displays, nullptr);
  for (const KIVDUXBSPPolyhedron* display : displays)
    for (int k = 0; k < display->GetNbPolygons(); ++k)
      polygons.push_back({display->GetPolygon(k), display->GetPolygonOrientation(k)});
  const KIVMathOBB box = tree.GetOBB();
  const KIVMathPoint centre = box.GetCenter();
  const KIVMathPoint far(centre.x + 37.25, centre.y - 21.5, centre.z + 13.75);
  // Two reference points, because a missing polygon whose plane passes through the centre adds
  // nothing there and would go unnoticed. From the second point its cone generally has volume, and
  // the sum changes.
  for (const KIVMathPoint& about : {centre, far}) {
    if (!closed) break;
    const double enclosed = EnclosedVolume(polygons, about);
    if (!ok || std::fabs(enclosed - volume) > 1e-7 * (1 + volume))
      problems.push_back("the display encloses " + std::to_string(enclosed) + ", the tree holds " +
                         std::to_string(volume));
  }
  if (listener) {
    // The events must be played before the listener's shown set is read.
    listener->PlayEvents(problems);
    std::map<KIVDUXBSPPolygon*, int> shown;
    // Counts how often each polygon is shown, so one listed twice differs from one listed once.
    // The two sizes in the message can therefore be equal although the maps differ.
    for (const auto& entry : polygons) ++shown[entry.first];
    if (shown != listener->GetShown())
      problems.push_back("the listener was told of " + std::to_string(listener->GetShown().size()) +
                         " shown polygons, the tree shows " + std::to_string(shown.size()));
  }
  return problems;
}

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestOracleStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                     bool partitioned, KIVDUXTestBooleanVisuListener* listener) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestBooleanBoxStock(factory, box);
  if (partitioned) {
    // As the stock does: the box tree's inner cell cut into spatial cells of matter.
    KIVDUXBSPTreeNode* cell = nullptr;
    tree->IterateOverNodeAndCallFunction([&cell](KIVDUXBSPTreeNode* node, bool& stop) {
      if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) {
        cell = node;
        // One inside leaf is enough: a box stock has a single cell of matter.
        stop = true;
      }
    });
    if (!cell) return KIVDUXScopedRef<KIVDUXBSPTree>();
    {
      KIVHULMDEDBSPSpatialPartition partition(cell, factory, box);
      if (partition.Subdivide(0.3) != KIVDUXNoError) return KIVDUXScopedRef<KIVDUXBSPTree>();
    }
    // Starting at the cell keeps the leaves outside the box void; marking the whole tree would
    // turn them into matter.
    tree->IterateOverNodeAndCallFunction(
        [](KIVDUXBSPTreeNode* node, bool&) {
          if (node->IsALeaf()) node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
        },
        cell);
    tree->SetTreeContainSpatialNodes(true);
  }
  KIVDUXBSPVisuOperator visu(*tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  if (visu.Run() != KIVDUXNoError) return KIVDUXScopedRef<KIVDUXBSPTree>();
  // Gives the listener the initial surface, so that the events of later booleans apply to the set
  // of polygons really shown.
  if (listener) listener->Show(KIVDUXTestBooleanVisuKeptSurface(*tree).polygons);
  return tree;
}

// The elements are taken by value because they are moved into the operator; a caller that wants to
// run them again passes a copy.
KIVDUXErrorTypes KIVDUXTestOracleRun(KIVDUXBSPTree& tree, KIVDUXBSPBooleanOperationType operation,
                                     oneapi::tbb::concurrent_vector<Elem> elements, KIVDUXBSPVisuCallback* listener) {
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(tree.GetFactory());
  boolean.SetFirstOperand(&tree, nullptr, nullptr);
  boolean.SetSecondOperand(std::move(elements), true);
  boolean.SetVisuCallback(listener);
  boolean.DisableOBBInclusionTest();
  KIVDUXErrorTypes code = KIVDUXUnhandledCase;
  switch (operation) {
    case KIVDUXBSPBooleanIntersection: code = boolean.RunIntersection(1, nullptr); break;
    case KIVDUXBSPBooleanUnion: code = boolean.RunUnion(1, nullptr); break;
    case KIVDUXBSPBooleanDifference: code = boolean.RunSubstract(1, nullptr); break;
    default: break;
  }
  // Runs even after a failed boolean, so the display is refreshed in either case. The boolean's
  // own error takes precedence over one from the refresh.
  const KIVDUXErrorTypes refreshed = KIVDUXBSPBooleanOperator::RefreshStaleVisu(tree, tree.GetFactory(), listener);
  return code != KIVDUXNoError ? code : refreshed;
}

// All pieces share one convexity flag, so convex and non-convex pieces need separate elements.
// Each piece must be non-null, as its box is read here.
Elem KIVDUXTestOracleElement(KIVDUXBSPTreeNode* node, const std::vector<KIVDUXBSPPolyhedron*>& pieces, bool convex) {
  Elem element;
  element.m_Node = node;
  element.m_SpatialNode = nullptr;
  for (KIVDUXBSPPolyhedron* piece : pieces)
    element.m_Pieces.emplace_back(piece, KIVDUXBSPConvexityFromFlag(convex), piece->GetOBB(), nullptr);
  return element;
}

// Two trees get the same text when the same traversal meets equal matter sides and equal planes,
// so the shape of the tree counts and not just its solid. With 17 digits, different doubles don't
// print alike.
std::string KIVDUXTestOracleSignature(const KIVDUXBSPTree& tree) {
  std::ostringstream text;
  text.precision(17);
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    text << int(node->GetMatterSide());
    // Planes by their equation scaled to a largest coefficient of 1 (an equal plane made
    // first on the other road may carry another positive scale).
    if (const KIVDUXBSPPlane* plane = node->GetPlane()) {
      // The scale is positive, so a plane and its reverse stay different, while (2,0,0,-4) and
      // (1,0,0,-2) both become (0.5,0,0,-1).
      double scale = 0;
      for (int k = 0; k < 4; ++k) scale = std::max(scale, std::fabs(plane->GetCoefficient(k)));
      text << "(";
      // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0" and
      // make equal planes look different.
      for (int k = 0; k < 4; ++k) text << (k ? "," : "") << plane->GetCoefficient(k) / scale + 0.0;
      text << ")";
    }
    text << ";";
  });
  return text.str();
}
