#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"

#include "KIVDUXBSPDistinctPointFinder.h"
#include "KIVDUXBSPNodeGrowth.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPSortConvexPolygonsOpe.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {
// Levels from this many elements on run in parallel.
constexpr size_t ParallelLevelThreshold = 4;

// A node that was to become inner but got no children must not stay of kind 3: walks
// would read it as OUT and a failure would look like empty space. It becomes an open
// leaf, which says that its side was never decided.
void LeaveAsValidLeaf(KIVDUXBSPTreeNode& node) {
  if (!node.IsALeaf() || node.GetMatterSide() != KIVDUXBSPTreeNode::InnerNode) return;
  node.SetPlane(nullptr);
  node.SetMatterSide(KIVDUXBSPTreeNode::OpenSide);
}

// Mean of the approximate coordinates of the cached points, a point shared by several
// polygons counting once per polygon. Only a heuristic for the choice of the cut.
KIVMathPoint ComputeCentroidOfCachedPoints(const KIVDUXBSPPolyhedron& piece) {
  KIVMathVector sum;
  size_t count = 0;
  for (const KIVDUXBSPPolygon* polygon : piece.GetPolygons()) {
    if (!polygon) continue;
    for (int i = 0; i < polygon->GetNbPoints(); ++i) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      if (!point) continue;
      sum += point->GetApproximatedPoint().AsVector();
      ++count;
    }
  }
  return count ? KIVMathPoint(sum / static_cast<double>(count)) : KIVMathPoint();
}

bool HasPlane(const KIVDUXBSPPolygon* polygon) { return polygon && polygon->GetSupportingPlane(); }

// The approximate box of each polygon of a piece, from its cached points: only for the
// choice of a balancing cut, never for a decision about the solid.
struct PolygonBoxes {
  std::vector<std::array<double, 6>> boxes;  // low x, y, z, high x, y, z
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool complete = true;  // every polygon has all its points
};

PolygonBoxes ComputePolygonBoxes(const KIVDUXBSPPolyhedron& piece) {
  PolygonBoxes result;
  result.boxes.reserve(piece.GetPolygons().size());
  for (KIVDUXBSPPolygon* polygon : piece.GetPolygons()) {
    std::array<double, 6> box = {{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    int nbPoints = polygon ? polygon->GetNbEdges() : 0;
    if (polygon && polygon->GetNbPoints() < nbPoints && polygon->UpdatePoints() != KIVDUXNoError) nbPoints = 0;
    if (nbPoints == 0) {
      result.complete = false;
      return result;
    }
    for (int i = 0; i < nbPoints; ++i) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      if (!point) {
        result.complete = false;
        return result;
      }
      const KIVMathPoint p = point->GetApproximatedPoint();
      for (int a = 0; a < 3; ++a) {
        box[size_t(a)] = std::min(box[size_t(a)], p[a]);
        box[size_t(a + 3)] = std::max(box[size_t(a + 3)], p[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      result.low[a] = std::min(result.low[a], box[size_t(a)]);
      result.high[a] = std::max(result.high[a], box[size_t(a + 3)]);
    }
    result.boxes.push_back(box);
  }
  return result;
}

// Splits a piece by a node's plane into open parts, gathering the faces that lie in it.
KIVDUXErrorTypes RunSplit(KIVDUXBSPSplitPolyhedronByPlaneOpe& split, KIVDUXBSPObjectFactory* factory) {
  split.SetObjectFactory(factory);
  split.SetClosure(false);
  split.SetComputeSplittingPolygons(false);
  split.SetBuildCoplanarPolyhedron();
  const KIVDUXErrorTypes code = split.Run();
  if (code != KIVDUXNoError)
    return KIVDUXLogError(code, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run",
                          "KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSPRec", KIVDUX_SOURCE, 370);
  return KIVDUXNoError;
}

// A balancing cut: the plane coordinate = value on one axis.
struct BalancingCut {
  int axis = -1;
  double value = 0.0;
};

// Whether the cut at value on axis leaves each side at most three quarters of the polygons,
// counted by their boxes; a box that only touches the plane counts on its side when touching
// is allowed.
bool IsBalanced(const PolygonBoxes& polygons, int axis, double value, bool touching) {
  const size_t n = polygons.boxes.size();
  size_t below = 0, above = 0;
  for (const std::array<double, 6>& box : polygons.boxes) {
    const double low = box[size_t(axis)], high = box[size_t(axis + 3)];
    if (high < value || (touching && high == value)) ++below;
    else if (low > value || (touching && low == value)) ++above;
  }
  const size_t straddling = n - below - above;
  return below > 0 && above > 0 && 4 * (std::max(below, above) + straddling) <= 3 * n;
}

// The cut across the longest side of the piece that halves its polygons, counted by their
// boxes, or none (axis -1) when no side can be cut so that each part keeps at most three
// quarters of the polygons. The coordinate is the median of the box centres moved to an odd
// multiple of a power of two far below the piece's extent: a plane that the snapped grids
// of meshes (coarser powers of two) never carry, so that no face lies in it. The polygons
// around a vertex that many share (the apex of a fan) straddle every plane near it; they
// are parted by a plane through that vertex.
BalancingCut ChooseBalancingCut(const PolygonBoxes& polygons, const KIVDUXBSPPolyhedron& piece) {
  const size_t n = polygons.boxes.size();
  if (!polygons.complete || n < 2) return {};
  std::array<int, 3> axes = {{0, 1, 2}};
  std::stable_sort(axes.begin(), axes.end(), [&](int a, int b) {
    return polygons.high[a] - polygons.low[a] > polygons.high[b] - polygons.low[b];
  });
  auto inside = [&](int axis, double value) { return value > polygons.low[axis] && value < polygons.high[axis]; };
  std::vector<double> centres(n);
  for (int axis : axes) {
    const double low = polygons.low[axis], high = polygons.high[axis];
    if (!(high > low) || !std::isfinite(high - low)) continue;
    for (size_t k = 0; k < n; ++k) {
      const std::array<double, 6>& box = polygons.boxes[k];
      centres[k] = 0.5 * (box[size_t(axis)] + box[size_t(axis + 3)]);
    }
    std::nth_element(centres.begin(), centres.begin() + std::ptrdiff_t(n / 2), centres.end());
    const double median = centres[n / 2];
    if (!std::isfinite(median)) continue;
    const int magnitude = std::max(std::ilogb(std::max(std::fabs(low), std::fabs(high))) - 50, std::ilogb(high - low) - 20);
    const double quantum = std::ldexp(1.0, magnitude);
    const double value = (std::floor(median / quantum) + 0.5) * quantum;
    if (inside(axis, value) && IsBalanced(polygons, axis, value, false)) return {axis, value};
  }

  // The most shared vertex, the first in polygon order among equals.
  std::unordered_map<const KIVDUXBSPPoint*, int> uses;
  for (const KIVDUXBSPPolygon* polygon : piece.GetPolygons())
    for (int i = 0; i < polygon->GetNbPoints(); ++i) ++uses[polygon->GetCachedPoint(i)];
  const KIVDUXBSPPoint* apex = nullptr;
  int most = 0;
  for (const KIVDUXBSPPolygon* polygon : piece.GetPolygons())
    for (int i = 0; i < polygon->GetNbPoints(); ++i) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      if (uses[point] > most) {
        most = uses[point];
        apex = point;
      }
    }
  if (!apex || 8 * size_t(most) < n) return {};
  const KIVMathPoint at = apex->GetApproximatedPoint();
  for (int axis : axes)
    if (inside(axis, at[axis]) && IsBalanced(polygons, axis, at[axis], true)) return {axis, at[axis]};
  return {};
}

// The element's two references, taken over so that they are released on every return.
struct ElementReferences {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> piece;
  KIVDUXScopedRef<KIVDUXBSPTreeNode> node;
};

ElementReferences TakeReferences(KIVDUXBSPConvertPolyhedronToTreeOperator::ElemInStack& element) {
  ElementReferences held;
  held.piece = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(element.m_Polyhedron);
  held.node = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(element.m_Node);
  element.m_Polyhedron = nullptr;
  element.m_Node = nullptr;
  return held;
}
}  // namespace

KIVDUXBSPConvertPolyhedronToTreeOperator::ElemInStack::ElemInStack(ElemInStack&& other) noexcept
    : m_Polygons(std::move(other.m_Polygons)),
      m_Orientations(std::move(other.m_Orientations)),
      m_Polyhedron(other.m_Polyhedron),
      m_Node(other.m_Node) {
  other.m_Polyhedron = nullptr;
  other.m_Node = nullptr;
}

KIVDUXBSPConvertPolyhedronToTreeOperator::ElemInStack& KIVDUXBSPConvertPolyhedronToTreeOperator::ElemInStack::operator=(
    ElemInStack&& other) noexcept {
  if (this == &other) return *this;
  m_Polygons = std::move(other.m_Polygons);
  m_Orientations = std::move(other.m_Orientations);
  m_Polyhedron = other.m_Polyhedron;
  m_Node = other.m_Node;
  other.m_Polyhedron = nullptr;
  other.m_Node = nullptr;
  return *this;
}

KIVDUXBSPConvertPolyhedronToTreeOperator::KIVDUXBSPConvertPolyhedronToTreeOperator(KIVDUXBSPPolyhedron& polyhedron,
                                                                                   KIVDUXBSPPlaneSelector* selector)
    : m_Polyhedron(&polyhedron), m_PlaneSelector(selector) {
  m_Polyhedron->AddRef();
}

KIVDUXBSPConvertPolyhedronToTreeOperator::~KIVDUXBSPConvertPolyhedronToTreeOperator() {
  m_Polyhedron->Release();
  KIVDUXBSPTreeNode::ReleaseObject(m_StartNode);
  m_StartNode = nullptr;
  KIVDUXBSPTree::ReleaseObject(m_Tree);
  m_Tree = nullptr;
}

void KIVDUXBSPConvertPolyhedronToTreeOperator::SetTree(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* node) {
  if (!tree) return;
  KIVDUXBSPTree::Replace(m_Tree, tree);
  m_TreeMadeByRun = false;
  if (node) KIVDUXBSPTreeNode::Replace(m_StartNode, node);
}

KIVDUXBSPTree* KIVDUXBSPConvertPolyhedronToTreeOperator::GetTree() {
  if (m_Tree) m_Tree->AddRef();
  return m_Tree;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::CheckInput() const {
  const char* const name = "KIVDUXBSPConvertPolyhedronToTreeOperator::CheckInput";
  auto fail = [name](int k, const std::string& what) {
    KIVDUXLogPlain(name, " : polygon " + std::to_string(k) + " " + what + " !!!");
    return KIVDUXImpossibleCase;
  };
  const auto& polygons = m_Polyhedron->GetPolygons();
  std::vector<const KIVDUXBSPPoint*> allPoints;
  for (size_t k = 0; k < polygons.size(); ++k) {
    KIVDUXBSPPolygon* polygon = polygons[k];
    if (!polygon || !polygon->GetSupportingPlane()) return fail(int(k), "has no supporting plane");
    const int n = polygon->GetNbEdges();
    if (n < 3) return fail(int(k), "has fewer than three edges");
    if (polygon->UpdatePoints() != KIVDUXNoError || polygon->GetNbPoints() != n)
      return fail(int(k), "has vertices that cannot be made");
    for (int i = 0; i < n; ++i) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      if (!point || !point->IsValid()) return fail(int(k), "has an invalid vertex " + std::to_string(i));
      // Vertex i closes edge i and opens edge i + 1.
      for (const KIVDUXBSPPlane* plane :
           {polygon->GetSupportingPlane(), polygon->GetEdgePlane(i), polygon->GetEdgePlane((i + 1) % n)})
        if (!plane || KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) != KIVDUXOnPlane)
          return fail(int(k), "has vertex " + std::to_string(i) + " off its planes");
      allPoints.push_back(point);
    }
  }

  // Equal points count as one; then every side must be run once each way per pair of faces.
  KIVDUXBSPDistinctPointFinder finder(allPoints);
  std::unordered_map<const KIVDUXBSPPoint*, int> indexOf;
  for (const KIVDUXBSPPoint* point : allPoints) {
    bool isNew = false;
    indexOf.emplace(point, finder.FindOrAdd(point, isNew));
  }
  std::unordered_map<uint64_t, int64_t> runs;  // (low, high) -> runs low to high minus runs high to low
  std::unordered_map<uint64_t, int> firstPolygon;
  const auto& orientations = m_Polyhedron->GetOrientations();
  for (size_t k = 0; k < polygons.size(); ++k) {
    const KIVDUXBSPPolygon* polygon = polygons[k];
    const int n = polygon->GetNbEdges();
    const int direction = k < orientations.size() && orientations[k] < 0 ? -1 : 1;
    for (int i = 0; i < n; ++i) {
      const int a = indexOf[polygon->GetCachedPoint(i)], b = indexOf[polygon->GetCachedPoint((i + 1) % n)];
      if (a == b) return fail(int(k), "has a side of no length");
      const uint64_t key = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
      runs[key] += a < b ? direction : -direction;
      firstPolygon.emplace(key, int(k));
    }
  }
  for (const auto& entry : runs)
    if (entry.second != 0)
      return fail(firstPolygon[entry.first], "has a side that no other polygon runs the other way: the surface is not closed");
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::Run() {
  if (!m_Tree) {
    m_Tree = KIVDUXBSPNewObject<KIVDUXBSPTree>(m_ObjectFactory);
    if (!m_Tree) return KIVDUXFailure;
    m_TreeMadeByRun = true;
    m_Tree->SetOBBAsPolyhedron(m_Polyhedron);
  }
  if (!m_StartNode) KIVDUXBSPTreeNode::Replace(m_StartNode, KIVDUXBSPBuildRootNode(*m_Tree));
  if (!m_StartNode) return KIVDUXFailure;
  // A refused polyhedron leaves the start node as it was: no tree grows from a surface that
  // bounds no solid, and a new root stays an open leaf.
  if (m_CheckInput) {
    const KIVDUXErrorTypes code = CheckInput();
    if (code != KIVDUXNoError)
      return KIVDUXLogError(code, "KIVDUXBSPConvertPolyhedronToTreeOperator::CheckInput",
                            "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", KIVDUX_SOURCE, 120);
  }

  // The box and the root region are the operator's to set only on a tree it made: a
  // caller growing its own tree, even at the root, keeps its box and its regions.
  if (m_TreeMadeByRun && m_StartNode == m_Tree->GetRootNode()) {
    if (m_IsConvex) {
      m_Tree->SetOBBAsPolyhedron(m_Polyhedron);
      m_StartNode->SetBoundaryPolyhedron(m_Polyhedron);
    } else {
      m_Tree->SetOBB(m_Polyhedron->GetOBB());
    }
  }

  if (m_IsConvex) {
    const KIVDUXErrorTypes code = ConvertConvexBrepToBSP();
    if (code != KIVDUXNoError)
      return KIVDUXLogError(code, "KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertConvexBrepToBSP",
                            "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", KIVDUX_SOURCE, 140);
    return KIVDUXNoError;
  }
  const KIVDUXErrorTypes code = ConvertBrepToBSP();
  if (code != KIVDUXNoError)
    return KIVDUXLogError(code, "KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSP",
                          "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", KIVDUX_SOURCE, 145);
  return KIVDUXNoError;
}

void KIVDUXBSPConvertPolyhedronToTreeOperator::ShowDisplayPolygons(KIVDUXBSPTreeNode& node,
                                                                   KIVDUXBSPPolyhedron* display) {
  node.SetVisuPolyhedron(display);
  if (!m_VisuCallback || !display) return;
  // The listener gets its own list: it may not reorder or cut the node's polyhedron.
  std::vector<KIVDUXBSPPolygon*> added = display->CopyPolygons();
  m_VisuCallback->OnPolygonsAdded(added);
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertConvexBrepToBSP() {
  KIVDUXBSPPlaneSelector::PolygonAndOrientationList pairs;
  const auto& polygons = m_Polyhedron->GetPolygons();
  const auto& orientations = m_Polyhedron->GetOrientations();
  pairs.reserve(polygons.size());
  for (size_t k = 0; k < polygons.size(); ++k)
    pairs.emplace_back(polygons[k], static_cast<char>(k < orientations.size() ? orientations[k] : 1));
  if (pairs.empty()) return KIVDUXNoError;
  if (!m_StartNode) return KIVDUXFailure;

  KIVDUXErrorTypes result = KIVDUXNoError;
  KIVDUXBSPTreeNode* current = m_StartNode;
  // Without a selector the faces are taken in order, without removing each from the
  // front of the list (quadratic in the faces). Every turn takes one entry, so the loop ends.
  size_t taken = 0;
  while (m_PlaneSelector ? !pairs.empty() : taken < pairs.size()) {
    KIVDUXBSPPolygon* polygon = nullptr;
    char orientation = 1;
    if (m_PlaneSelector) {
      const int index = m_PlaneSelector->SelectNextPolygonIndexByPlane(pairs);
      if (index < 0 || index >= static_cast<int>(pairs.size())) return KIVDUXBadIndexRange;
      polygon = pairs[static_cast<size_t>(index)].first;
      orientation = pairs[static_cast<size_t>(index)].second;
      pairs.erase(pairs.begin() + index);
    } else {
      polygon = pairs[taken].first;
      orientation = pairs[taken].second;
      ++taken;
    }
    if (!HasPlane(polygon)) {
      // A face without a plane cannot bound the cell: it is dropped, the chain goes on
      // with the other faces, and the failure is reported.
      if (result == KIVDUXNoError) result = KIVDUXFailure;
      continue;
    }
    const bool outsideInFront = orientation >= 1;
    KIVDUXBSPTreeNode* left = nullptr;
    KIVDUXBSPTreeNode* right = nullptr;
    const KIVDUXErrorTypes grown = KIVDUXBSPGrowNode(
        current, polygon->GetSupportingPlane(), outsideInFront ? KIVDUXBSPTreeNode::InSide : KIVDUXBSPTreeNode::OutSide,
        outsideInFront ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::InSide, left, right);
    if (grown != KIVDUXNoError) return grown;
    if (m_ComputeVisu) {
      KIVDUXScopedRef<KIVDUXBSPPolyhedron> display =
          KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXBSPNewObject<KIVDUXBSPPolyhedron>());
      if (display) {
        display->AddAPolygon(polygon, static_cast<KIVDUXOrientation>(m_ReverseVisu ? -orientation : orientation));
        ShowDisplayPolygons(*current, display.Get());
      } else if (result == KIVDUXNoError) {
        result = KIVDUXFailure;
      }
    }
    current = outsideInFront ? left : right;
  }
  return result;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSP() {
  if (!m_StartNode) return KIVDUXFailure;
  m_Polyhedron->AddRef();
  m_StartNode->AddRef();
  std::vector<ElemInStack> current;
  current.emplace_back(m_StartNode, m_Polyhedron);

  KIVDUXErrorTypes result = KIVDUXNoError;
  // Each element owns its node, so the tree does not depend on the order in which the
  // elements of a level run. Children are collected per element and joined in list
  // order, and codes are read in list order too: both roads give the same tree and the
  // same first failure.
  // Every node of a path hands fewer polygons to its child than it got (a face node keeps
  // its face, a balancing cut is taken only when both parts are smaller), so no path is
  // longer than the input has faces.
  const size_t maxLevels = static_cast<size_t>(m_Polyhedron->GetNbPolygons()) + 1;
  for (size_t level = 0; !current.empty(); ++level) {
    if (level > maxLevels) {
      for (ElemInStack& element : current) {
        const ElementReferences held = TakeReferences(element);
        if (held.node) LeaveAsValidLeaf(*held.node);
      }
      return result != KIVDUXNoError ? result : KIVDUXImpossibleCase;
    }
    std::vector<ChildElements> produced(current.size());
    std::vector<KIVDUXErrorTypes> codes(current.size(), KIVDUXNoError);
    KIVDUXParallelFor(current.size(), ParallelLevelThreshold,
                      [&](size_t i) { codes[i] = ProcessElement(current[i], produced[i]); });
    for (KIVDUXErrorTypes code : codes)
      if (code != KIVDUXNoError && result == KIVDUXNoError) result = code;
    std::vector<ElemInStack> next;
    next.reserve(2 * produced.size());
    for (ChildElements& children : produced)
      for (ElemInStack& child : children)
        if (child.m_Node) next.push_back(std::move(child));
    current.swap(next);
  }
  return result;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::ProcessElement(ElemInStack& element,
                                                                          ChildElements& children) {
  const bool sort = m_SortPolygons && element.m_Polyhedron;
  const KIVDUXBSPPlaneSelector* selector = sort ? nullptr : m_PlaneSelector;
  const KIVDUXErrorTypes code = ConvertBrepToBSPRec(element, selector, sort, m_ComputeVisu, m_ReverseVisu, children);
  if (code != KIVDUXNoError)
    KIVDUXLogError(code, "KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSPRec",
                   "KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSP", KIVDUX_SOURCE, 315);
  return code;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::ConvertBrepToBSPRec(ElemInStack& element,
                                                                               const KIVDUXBSPPlaneSelector* selector,
                                                                               bool sort, bool computeVisu,
                                                                               bool reverseVisu, ChildElements& children) {
  const ElementReferences held = TakeReferences(element);
  if (!held.node) return KIVDUXFailure;
  if (!held.piece) {
    LeaveAsValidLeaf(*held.node);
    return KIVDUXFailure;
  }
  // A caller's selector chooses among the faces; a large piece without one is first halved.
  if (!selector && m_BalancingCutFrom > 0 && held.piece->GetNbPolygons() >= m_BalancingCutFrom) {
    bool cut = false;
    const KIVDUXErrorTypes code = CutToBalance(*held.piece, *held.node, cut, children);
    if (code != KIVDUXNoError) LeaveAsValidLeaf(*held.node);
    if (code != KIVDUXNoError || cut) return code;
  }
  if (sort) {
    const KIVMathPoint centroid = ComputeCentroidOfCachedPoints(*held.piece);
    KIVDUXBSPSortConvexPolygonsOpe(held.piece.Get(), centroid, false).Run();
  }
  const KIVDUXErrorTypes code = GrowAtNode(*held.piece, *held.node, selector, computeVisu, reverseVisu, children);
  if (code != KIVDUXNoError) LeaveAsValidLeaf(*held.node);
  return code;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::CutToBalance(KIVDUXBSPPolyhedron& piece,
                                                                        KIVDUXBSPTreeNode& node, bool& cut,
                                                                        ChildElements& children) {
  cut = false;
  const BalancingCut choice = ChooseBalancingCut(ComputePolygonBoxes(piece), piece);
  if (choice.axis < 0) return KIVDUXNoError;
  double equation[4] = {0.0, 0.0, 0.0, -choice.value};
  equation[choice.axis] = 1.0;
  bool flipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
      m_ObjectFactory ? m_ObjectFactory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped)
                      : KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
  if (!plane) return KIVDUXNoError;

  KIVDUXBSPSplitPolyhedronByPlaneOpe split(plane.Get(), &piece);
  const KIVDUXErrorTypes splitCode = RunSplit(split, m_ObjectFactory);
  if (splitCode != KIVDUXNoError) return splitCode;
  KIVDUXBSPPolyhedron* behind = nullptr;
  KIVDUXBSPPolyhedron* inFront = nullptr;
  split.GetResult(behind, inFront);
  // The cut carries no face: each side must keep faces to decide its cells, a face in the
  // plane would be lost to both, and a part as large as the piece would not progress. Any
  // of these leaves the piece to its faces.
  const KIVDUXBSPPolyhedron* coplanar = split.GetCoplanarPolyhedron();
  const int n = piece.GetNbPolygons();
  if (!behind || !inFront || behind == &piece || inFront == &piece || (coplanar && coplanar->GetNbPolygons() > 0) ||
      behind->GetNbPolygons() == 0 || inFront->GetNbPolygons() == 0 || behind->GetNbPolygons() >= n ||
      inFront->GetNbPolygons() >= n)
    return KIVDUXNoError;

  KIVDUXBSPTreeNode* left = nullptr;
  KIVDUXBSPTreeNode* right = nullptr;
  const KIVDUXErrorTypes grown = KIVDUXBSPGrowNode(&node, plane.Get(), KIVDUXBSPTreeNode::InnerNode,
                                                   KIVDUXBSPTreeNode::InnerNode, left, right);
  if (grown != KIVDUXNoError) return grown;
  behind->AddRef();
  left->AddRef();
  children[0] = ElemInStack(left, behind);
  inFront->AddRef();
  right->AddRef();
  children[1] = ElemInStack(right, inFront);
  cut = true;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPConvertPolyhedronToTreeOperator::GrowAtNode(KIVDUXBSPPolyhedron& piece,
                                                                      KIVDUXBSPTreeNode& node,
                                                                      const KIVDUXBSPPlaneSelector* selector,
                                                                      bool computeVisu, bool reverseVisu,
                                                                      ChildElements& children) {
  const int nbPolygons = piece.GetNbPolygons();
  if (nbPolygons == 0) return KIVDUXFailure;
  int index = selector ? selector->SelectNextPolygonIndexByPlane(piece) : 0;
  if (index < 0 || index >= nbPolygons) return KIVDUXBadIndexRange;
  if (!HasPlane(piece.GetPolygon(index))) {
    // A face without a plane never carries a node: the first face that has one does.
    index = -1;
    for (int k = 0; k < nbPolygons && index < 0; ++k)
      if (HasPlane(piece.GetPolygon(k))) index = k;
    if (index < 0) return KIVDUXFailure;
  }
  KIVDUXBSPPolygon* polygon = piece.GetPolygon(index);
  KIVDUXBSPPlane* plane = polygon->GetSupportingPlane();
  const bool outsideInFront = piece.GetPolygonOrientation(index) >= 1;

  KIVDUXBSPSplitPolyhedronByPlaneOpe split(plane, &piece);
  const KIVDUXErrorTypes splitCode = RunSplit(split, m_ObjectFactory);
  if (splitCode != KIVDUXNoError) return splitCode;
  KIVDUXBSPPolyhedron* behind = nullptr;
  KIVDUXBSPPolyhedron* inFront = nullptr;
  split.GetResult(behind, inFront);
  // The chosen face lies in the plane and leaves both parts; a part that is the piece
  // itself would hand the same work to the next level for ever.
  if (behind == &piece || inFront == &piece) return KIVDUXImpossibleCase;

  const KIVDUXBSPTreeNode::MatterSide leftSide =
      behind ? KIVDUXBSPTreeNode::InnerNode : (outsideInFront ? KIVDUXBSPTreeNode::InSide : KIVDUXBSPTreeNode::OutSide);
  const KIVDUXBSPTreeNode::MatterSide rightSide =
      inFront ? KIVDUXBSPTreeNode::InnerNode : (outsideInFront ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::InSide);
  KIVDUXBSPTreeNode* left = nullptr;
  KIVDUXBSPTreeNode* right = nullptr;
  const KIVDUXErrorTypes grown = KIVDUXBSPGrowNode(&node, plane, leftSide, rightSide, left, right);
  if (grown != KIVDUXNoError) return grown;
  node.SetAttribute(polygon->GetAttribute());
  // The mother holds each child; the element takes a reference of its own.
  if (behind) {
    behind->AddRef();
    left->AddRef();
    children[0] = ElemInStack(left, behind);
  }
  if (inFront) {
    inFront->AddRef();
    right->AddRef();
    children[1] = ElemInStack(right, inFront);
  }

  KIVDUXBSPPolyhedron* coplanar = split.GetCoplanarPolyhedron();
  if (!computeVisu || !coplanar) return KIVDUXNoError;
  // The coplanar polyhedron may be the caller's own polyhedron: it is reversed as a copy.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(coplanar);
  if (reverseVisu) {
    display.ResetAdopt(KIVDUXBSPNewObject<KIVDUXBSPPolyhedron>(*coplanar));
    if (!display) return KIVDUXFailure;
    display->ReversePolygonsOrientation();
  }
  ShowDisplayPolygons(node, display.Get());
  return KIVDUXNoError;
}
