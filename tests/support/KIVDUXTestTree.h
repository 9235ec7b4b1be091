#pragma once
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"

#include <cstddef>
#include <string>
#include <vector>

// Tree fixtures. Every node returned has count 0: the caller is its one holder, and
// handing it to a mother (or a tree) through these helpers passes that hold on.

typedef KIVDUXBSPTreeNode::MatterSide KIVDUXTestTreeSide;

KIVDUXBSPTreeNode* KIVDUXTestTreeLeaf(KIVDUXTestTreeSide side);
// An inner node (side 3) on plane (may be null) that takes over left and right.
KIVDUXBSPTreeNode* KIVDUXTestTreeInner(KIVDUXBSPPlane* plane, KIVDUXBSPTreeNode* left, KIVDUXBSPTreeNode* right);

// A chain of length inner nodes, all on plane (may be null), built without recursion.
// Each inner node has a leaf of side branchSide on one side and continues on the other
// (on the right when continueRight); the last one has two leaves, branchSide on the
// branch side and endSide on the continuing side.
KIVDUXBSPTreeNode* KIVDUXTestTreeChain(size_t length, bool continueRight, KIVDUXBSPPlane* plane,
                                       KIVDUXTestTreeSide branchSide, KIVDUXTestTreeSide endSide);

// The convex cell behind every plane: node k carries planes[k], its right child (in
// front) is an OUT leaf, its left child continues; the last left child is an IN leaf.
// A tree (held by the caller) whose root is that chain.
KIVDUXBSPTree* KIVDUXTestTreeConvexCell(const std::vector<KIVDUXBSPPlane*>& planes);

// A one-line pre-order description of the subtree, independent of node and plane
// addresses: "I", "O", "-" for leaves of side 1, 2, 0, "[a,b,c,d|left|right]" for an
// inner node ("#" for a missing child, "?" for a missing plane).
std::string KIVDUXTestTreeDescribe(const KIVDUXBSPTreeNode* node);

// A full tree of the given height whose leaves take their sides from sides, left to
// right (sides.size() must be 2^height); every inner node on plane.
KIVDUXBSPTreeNode* KIVDUXTestTreeFull(size_t height, KIVDUXBSPPlane* plane, const std::vector<KIVDUXTestTreeSide>& sides);

// An empty polygon on a plane of its own (held by the polygon alone), to stand for a
// sub-hyperplane without touching the counts of the planes a test watches.
KIVDUXScopedRef<KIVDUXBSPPolygon> KIVDUXTestTreeLonePolygon();

// A new unshared plane, held by the returned reference.
KIVDUXScopedRef<KIVDUXBSPPlane> KIVDUXTestTreePlane(double a, double b, double c, double d);

// A new tree (held by the returned reference) that takes over root, which may be null.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestTreeWithRoot(KIVDUXBSPTreeNode* root);
