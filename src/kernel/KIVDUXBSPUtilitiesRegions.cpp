// Sub-hyperplanes of single nodes, with and without the regions stored in the tree, and
// the read-only collections over display polyhedra.
#include "KIVDUXBSPUtilities.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPRegionSplit.h"
#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {
constexpr const char* kWithRegionsName = "KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode";
constexpr const char* kWithoutRegionsName = "KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNodeWithoutRegions";

// Gives up its reference at the end of the scope, so the error returns below need no release of
// their own.
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;

// Longer than any tree's depth: only a cycle of mother links reaches it.
constexpr size_t kMaxMotherChainLength = UINT32_MAX;

// Cuts polygon by an ancestor's plane and keeps the part on the side the climb came
// from. A polygon wholly on the other side lies outside the node's cell.
KIVDUXErrorTypes KeepPartOnClimbSide(KIVDUXBSPPlane* ancestorPlane, KIVDUXBSPTreeNode::MotherSide side,
                                     KIVDUXBSPObjectFactory* factory, PolygonRef& polygon) {
  // Maps are fresh per cut: their keys are points and edges against this one plane.
  KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap pointSides;
  KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap edgePoints;
  KIVDUXBSPSplitPolygonByPlaneOpe splitter(ancestorPlane, polygon.Get(), pointSides, edgePoints);
  splitter.SetObjectFactory(factory);
  const KIVDUXErrorTypes err = splitter.Run(nullptr, nullptr);
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain(kWithoutRegionsName, " : error in  PolygonSplitter.Run !!! ");
    return err;
  }
  KIVDUXBSPPolygon* negative = nullptr;
  KIVDUXBSPPolygon* positive = nullptr;
  KIVDUXBSPPolygon* coplanar = nullptr;
  const KIVDUXExtendedBool result = splitter.GetResult(negative, positive, coplanar);
  const bool cameFromLeft = side == KIVDUXBSPTreeNode::LeftSide;
  KIVDUXBSPPolygon* kept = nullptr;
  // The polygon lies in the ancestor's own plane, as with an equal plane held as another object,
  // so no side has to be chosen.
  if (result == KIVDUXNeither && coplanar) {
    kept = coplanar;
  } else if (result == KIVDUXInFront || result == KIVDUXBehind) {
    // Left goes with behind, right with in front. A climb from the left with the polygon behind
    // compares true with true, and the negative piece is kept. The same climb with the polygon in
    // front compares false with true: the polygon misses the cell and the search ends in failure.
    if ((result == KIVDUXBehind) != cameFromLeft) {
      polygon.Reset();
      KIVDUXLogPlain(kWithoutRegionsName, " : the plane misses the cell of the node");
      return KIVDUXFailure;
    }
    kept = result == KIVDUXBehind ? negative : positive;
  } else {
    kept = cameFromLeft ? negative : positive;
    if (!kept) {
      polygon.Reset();
      return KIVDUXLogError(KIVDUXImpossibleCase, std::string(kWithoutRegionsName) + " : Non managed situation",
                            kWithoutRegionsName, KIVDUX_SOURCE, cameFromLeft ? 440 : 452);
    }
  }
  // Share takes a reference of its own before the local splitter, which handed out the piece, goes
  // out of scope.
  polygon = PolygonRef::Share(kept);
  return polygon ? KIVDUXNoError : KIVDUXFailure;
}
}  // namespace

namespace KIVDUXBSPUtilities {

// Finds the piece of the node's plane inside the node's cell and leaves it in the node for later
// calls. The pointer handed back is the node's own, so the caller has no reference to release. The
// plane argument is unnamed and has no effect: the cut uses the node's plane.
KIVDUXErrorTypes ComputeSubHyperPlaneAtNode(KIVDUXBSPPolyhedron& rootRegion, KIVDUXBSPTreeNode* node,
                                            KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* /*plane*/,
                                            KIVDUXBSPObjectFactory* factory) {
  subHyperplane = nullptr;
  if (!node) {
    KIVDUXLogPlain(kWithRegionsName, " : no node");
    return KIVDUXFailure;
  }
  // A stored piece is returned before any other test, so a second call makes no cut.
  if (node->GetSubHyperplane()) {
    subHyperplane = node->GetSubHyperplane();
    return KIVDUXNoError;
  }
  if (node->IsALeaf()) {
    KIVDUXLogPlain(kWithRegionsName, " : a leaf has no sub-hyperplane");
    return KIVDUXFailure;
  }
  const KIVDUXErrorTypes regionErr = node->ComputeRegionAtNode(&rootRegion, factory);
  if (!node->GetBoundaryPolyhedron()) {
    KIVDUXLogPlain(kWithRegionsName, " : error in GetBoundaryPolyhedron !!!");
    return regionErr != KIVDUXNoError ? regionErr : KIVDUXFailure;
  }
  KIVDUXBSPRegionSplit split;
  const KIVDUXErrorTypes err = split.Run(node->GetPlane(), node->GetBoundaryPolyhedron(), factory);
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run Failed", kWithRegionsName, KIVDUX_SOURCE, 137);
  // The splitter is local, so the piece is handed to the node before it goes; later calls then
  // take the early return above.
  subHyperplane = split.GetCutPolygon();
  node->SetSubHyperplane(subHyperplane);
  // The same cut gives the children their cells: a walk down the tree then never cuts a
  // region twice by one plane.
  if (node->GetLeftChild() && !node->GetLeftChild()->IsRegionAvailable())
    node->GetLeftChild()->SetBoundaryPolyhedron(split.GetNegativePart());
  if (node->GetRightChild() && !node->GetRightChild()->IsRegionAvailable())
    node->GetRightChild()->SetBoundaryPolyhedron(split.GetPositivePart());
  // The call fails here although the node has its region, and the children have been given their
  // cells already. A caller can tell this from a node without cell by asking IsRegionAvailable.
  if (!subHyperplane) {
    KIVDUXLogPlain(kWithRegionsName, " : no opSubHyperPlane");
    return KIVDUXFailure;
  }
  subHyperplane->SetAttribute(node->GetAttribute());
  return KIVDUXNoError;
}

KIVDUXErrorTypes ComputeSubHyperPlaneAtNode(const KIVDUXBSPTree& tree, KIVDUXBSPTreeNode* node,
                                            KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* plane,
                                            KIVDUXBSPObjectFactory* factory) {
  subHyperplane = nullptr;
  KIVDUXBSPTreeNode* root = tree.GetRootNode();
  if (!root || !root->GetBoundaryPolyhedron()) return KIVDUXFailure;
  return ComputeSubHyperPlaneAtNode(*root->GetBoundaryPolyhedron(), node, subHyperplane, plane, factory);
}

// Stores nothing in the node itself: it climbs to the nearest ancestor that has a region, cuts
// that region by the plane, then trims the polygon by the ancestors' planes on the way back down.
// Unlike with ComputeSubHyperPlaneAtNode, the caller receives a reference of its own and must
// release it.
KIVDUXErrorTypes ComputeSubHyperPlaneAtNodeWithoutRegions(KIVDUXBSPPolyhedron& bound, KIVDUXBSPTreeNode* node,
                                                          KIVDUXBSPPolygon*& subHyperplane, KIVDUXBSPPlane* plane,
                                                          KIVDUXBSPObjectFactory* factory) {
  subHyperplane = nullptr;
  if (!node) {
    KIVDUXLogPlain(kWithoutRegionsName, " : no node");
    return KIVDUXFailure;
  }
  if (!plane) plane = node->GetPlane();
  if (!plane) {
    KIVDUXLogPlain(kWithoutRegionsName, " : no plane");
    return KIVDUXFailure;
  }
  std::vector<std::pair<KIVDUXBSPTreeNode*, KIVDUXBSPTreeNode::MotherSide>> ancestors;
  const KIVDUXBSPTreeNode* child = node;
  for (;;) {
    KIVDUXBSPTreeNode::MotherSide side = KIVDUXBSPTreeNode::NoMother;
    KIVDUXBSPTreeNode* mother = child->GetMother(side);
    if (!mother) break;
    // Mother links form chains towards a root; the bound only guards a corrupted cycle.
    if (ancestors.size() >= kMaxMotherChainLength) {
      KIVDUXLogPlain(kWithoutRegionsName, " : mother chain too long");
      return KIVDUXFailure;
    }
    ancestors.emplace_back(mother, side);
    // The ancestor with a region is listed before the climb stops: its region is bounded by the
    // planes above it but not by its own, which must still trim the polygon.
    if (mother->IsRegionAvailable()) break;
    child = mother;
  }
  KIVDUXBSPPolyhedron* region =
      !ancestors.empty() && ancestors.back().first->IsRegionAvailable() ? ancestors.back().first->GetBoundaryPolyhedron()
                                                                        : &bound;
  KIVDUXBSPRegionSplit split;
  KIVDUXErrorTypes err = split.Run(plane, region, factory);
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run", kWithoutRegionsName, KIVDUX_SOURCE, 391);
  PolygonRef polygon = PolygonRef::Share(split.GetCutPolygon());
  if (!polygon) return KIVDUXFailure;
  // Runs from the top down. If the grandmother is the nearest ancestor with a region, the list
  // holds mother, then grandmother: the cut of the grandmother's region is trimmed by her plane
  // first, then by the mother's.
  for (size_t k = ancestors.size(); k-- > 0;) {
    KIVDUXBSPTreeNode* ancestor = ancestors[k].first;
    if (!ancestor)
      return KIVDUXLogError(KIVDUXFailure, "KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNodeImpl (pMotherNode)",
                            kWithoutRegionsName, KIVDUX_SOURCE, 406);
    // The polygon already lies in this plane. Only the same object is caught here; an equal plane
    // held as another object is left to the coplanar case of KeepPartOnClimbSide.
    if (ancestor->GetPlane() == plane) continue;
    err = KeepPartOnClimbSide(ancestor->GetPlane(), ancestors[k].second, factory, polygon);
    if (err != KIVDUXNoError) return err;
  }
  polygon->SetAttribute(node->GetAttribute());
  subHyperplane = polygon.Detach();
  return KIVDUXNoError;
}

KIVDUXErrorTypes CollectVisuPolyhedrons(KIVDUXBSPTree& tree, std::vector<KIVDUXBSPPolyhedron*>& out) {
  return tree.CollectVisuPolygon(out, nullptr);
}

KIVDUXErrorTypes ComputeVisuPolyhedronArea(KIVDUXBSPTree& tree, double& area) {
  area = 0.0;
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  for (KIVDUXBSPPolyhedron* display : displays) {
    double a = 0.0;
    // Orientation is left out, so a face of area 2 held with orientation -1 adds 2 instead of
    // taking 2 away. A polygon whose area cannot be computed adds zero.
    ComputeSeveralPolygonsArea(*display, a, false);
    area += a;
  }
  return KIVDUXNoError;
}

}  // namespace KIVDUXBSPUtilities
