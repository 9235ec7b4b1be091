#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlaneSelector.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"
#include <array>
#include <utility>
#include <vector>

class KIVDUXBSPVisuCallback;

// Turns a closed polyhedron into a BSP subtree, grown at the root of a new tree or at a
// chosen leaf of an existing one. A polyhedron known to be convex becomes a chain (one
// inner node per face, each with an OUT leaf outside); any other is partitioned by the
// planes of its own faces, level by level, each level in parallel from 4 elements on;
// large pieces are first halved by planes that carry no face.
// Every node left behind is a valid leaf or inner node, also when Run fails.
class KIVDUXBSPConvertPolyhedronToTreeOperator {
public:
  // One piece of the polyhedron waiting to be partitioned at its node. The element
  // carries one counted reference to each; processing the element releases both.
  struct ElemInStack {
    std::vector<KIVDUXBSPPolygon*> m_Polygons;
    std::vector<char> m_Orientations;
    KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
    KIVDUXBSPTreeNode* m_Node = nullptr;

    ElemInStack() = default;
    ElemInStack(const ElemInStack&) = default;
    ElemInStack(ElemInStack&& other) noexcept;
    explicit ElemInStack(const std::vector<KIVDUXBSPPolygon*>& polygons) : m_Polygons(polygons) {}
    explicit ElemInStack(KIVDUXBSPTreeNode* node) : m_Node(node) {}
    ElemInStack(KIVDUXBSPTreeNode* node, const std::vector<KIVDUXBSPPolygon*>& polygons)
        : m_Polygons(polygons), m_Node(node) {}
    ElemInStack(KIVDUXBSPTreeNode* node, KIVDUXBSPPolyhedron* polyhedron) : m_Polyhedron(polyhedron), m_Node(node) {}
    ElemInStack& operator=(const ElemInStack&) = default;
    ElemInStack& operator=(ElemInStack&& other) noexcept;
    // Frees the two lists only: the references belong to whoever processes the element.
    ~ElemInStack() = default;
  };

  // Holds a counted reference to the polyhedron; the selector is not owned.
  KIVDUXBSPConvertPolyhedronToTreeOperator(KIVDUXBSPPolyhedron& polyhedron, KIVDUXBSPPlaneSelector* selector);
  ~KIVDUXBSPConvertPolyhedronToTreeOperator();
  KIVDUXBSPConvertPolyhedronToTreeOperator(const KIVDUXBSPConvertPolyhedronToTreeOperator&) = delete;
  KIVDUXBSPConvertPolyhedronToTreeOperator& operator=(const KIVDUXBSPConvertPolyhedronToTreeOperator&) = delete;

  // Grows the subtree in `tree`, at `node` when given (else at the root). A null tree
  // changes nothing. A caller's tree keeps its box and regions.
  void SetTree(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* node);
  // Returns the first failing code; the nodes of a failed element are left as open leaves.
  KIVDUXErrorTypes Run();
  // The tree with one added reference, which the caller releases; null when there is none.
  KIVDUXBSPTree* GetTree();

  // Set directly by the callers before Run.
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;  // handed to every split; not owned
  KIVDUXBSPVisuCallback* m_VisuCallback = nullptr;    // told of new display polygons; not owned
  bool m_IsConvex = false;       // take the chain road
  bool m_ComputeVisu = false;    // every inner node made gets its display polygons
  bool m_ReverseVisu = false;    // display polygons stored with reversed orientation
  bool m_SortPolygons = true;    // the general road cuts each piece by its face nearest the centroid
  // Run first checks the polyhedron (code 49 and a trace line naming the polygon or side when
  // it fails): every polygon has a support, at least three edges and valid points, each point
  // lies exactly on the support and on its two edge planes, and the sides, as pairs of
  // equal points, are run as often one way as the other. Callers inside the kernel and the
  // boolean, whose pieces are sound by construction (and may hold T-junctions), turn it off.
  bool m_CheckInput = true;
  // On the general road without a caller's selector, a piece of at least this many polygons
  // is first cut in two across its longest side by a plane that carries none of its faces,
  // at the median of its polygons, so that a surface whose face planes cut nothing (a
  // sphere, any convex patch) gives a tree of depth about log n, not a chain of n faces.
  // Smaller pieces go on with their face planes, which decide every leaf. 0 turns it off.
  int m_BalancingCutFrom = 64;

private:
  typedef std::array<ElemInStack, 2> ChildElements;

  KIVDUXErrorTypes CheckInput() const;
  KIVDUXErrorTypes ConvertConvexBrepToBSP();
  KIVDUXErrorTypes ConvertBrepToBSP();
  // Sorts the element's piece when asked, then converts it.
  KIVDUXErrorTypes ProcessElement(ElemInStack& element, ChildElements& children);
  KIVDUXErrorTypes ConvertBrepToBSPRec(ElemInStack& element, const KIVDUXBSPPlaneSelector* selector, bool sort,
                                       bool computeVisu, bool reverseVisu, ChildElements& children);
  // Cuts a large piece across its longest side by a plane that carries no face; cut stays
  // false, with nothing changed, when no such plane halves the piece.
  KIVDUXErrorTypes CutToBalance(KIVDUXBSPPolyhedron& piece, KIVDUXBSPTreeNode& node, bool& cut,
                                ChildElements& children);
  KIVDUXErrorTypes GrowAtNode(KIVDUXBSPPolyhedron& piece, KIVDUXBSPTreeNode& node,
                              const KIVDUXBSPPlaneSelector* selector, bool computeVisu, bool reverseVisu,
                              ChildElements& children);
  void ShowDisplayPolygons(KIVDUXBSPTreeNode& node, KIVDUXBSPPolyhedron* display);

  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
  KIVDUXBSPPlaneSelector* m_PlaneSelector = nullptr;
  KIVDUXBSPTree* m_Tree = nullptr;
  KIVDUXBSPTreeNode* m_StartNode = nullptr;
  bool m_TreeMadeByRun = false;
};
KIVDUX_EXPORTED_END
