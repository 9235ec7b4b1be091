/*
 * Exercises SimplifySameMatterSideLeaves, which turns a node with two leaf children of one kind
 * into a leaf of that kind and carries the folding upwards. The tests build trees by hand, at
 * random or as a long chain, run the call on the whole tree, from a start node or from a candidate
 * set, and compare the printed result. In that print I, O and - are IN, OUT and open leaves, and
 * [plane|left|right] is an inner node, with ? for no plane. Reference counts start at 0 for a
 * single holder, so a 0 after the call means no extra hold was left behind.
 */
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestTree.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;

Node* Leaf(KIVDUXTestTreeSide side) { return KIVDUXTestTreeLeaf(side); }
// The new node takes over the creator's reference of both children, so a test never releases a
// child it has passed in here. No plane is set, which is why such nodes print as [?|left|right].
Node* Inner(Node* left, Node* right) { return KIVDUXTestTreeInner(nullptr, left, right); }

// Sets DUX_DISABLE_PPL for the life of the object; restores the process's own value.
class SerialSwitch {
public:
  explicit SerialSwitch(bool serial) {
    // Both branches override what the process was started with. Without the Unset, a variable
    // already present in the environment would turn the parallel run into a second serial one.
    if (serial)
      KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
    else
      KIVDUXTestEnvironment::Unset("DUX_DISABLE_PPL");
    // Comes after the change of the variable, so that the next query of the switch sees the new
    // value; the destructor keeps the same order.
    KIVDUXResetParallelismSwitch();
  }
  ~SerialSwitch() {
    KIVDUXTestEnvironment::Clear();
    KIVDUXResetParallelismSwitch();
  }
};

TEST(KIVDUXBSPTreeEditing, CollapseCascadesOverPasses) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(1, 2, 3, 4);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub = KIVDUXTestTreeLonePolygon();
  // Pass 1 folds the lower node; its mother, now with two IN leaves, folds in pass 2.
  Node* lower = KIVDUXTestTreeInner(p.Get(), Leaf(Node::InSide), Leaf(Node::InSide));
  // Both inner nodes refer to p, which raises its count from 0 to 2. Only if both folds drop their
  // plane does it come back to 0 at the end.
  Node* root = KIVDUXTestTreeInner(p.Get(), lower, Leaf(Node::InSide));
  root->SetBoundaryPolyhedron(region.Get());
  root->SetVisuPolyhedron(display.Get());
  root->SetSubHyperplane(sub.Get());
  root->SetRegionIsUpToDate(true);
  // Five different values, so that a lost or exchanged field would show in the comparison after
  // the fold.
  root->SetAttribute(KIVDUXBSPExtraAttribute(9, 8, 7, 6, 5));
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(root);

  EXPECT_EQ(tree->SimplifySameMatterSideLeaves(nullptr, nullptr), KIVDUXNoError);
  // The fold changes the node in place. Pointers to the root stay valid, while the nodes below it
  // are released.
  EXPECT_EQ(tree->GetRootNode(), root);
  EXPECT_TRUE(root->IsALeaf());
  EXPECT_EQ(root->GetMatterSide(), Node::InSide);
  EXPECT_EQ(root->GetPlane(), nullptr);
  EXPECT_EQ(root->GetSubHyperplane(), nullptr);
  EXPECT_EQ(root->GetBoundaryPolyhedron(), region.Get());
  EXPECT_EQ(root->GetVisuPolyhedron(), display.Get());
  EXPECT_TRUE(root->IsRegionUpToDate());
  EXPECT_EQ(root->GetAttribute(), KIVDUXBSPExtraAttribute(9, 8, 7, 6, 5));
  EXPECT_EQ(root->GetRefCount(), 0);   // the working sets gave their references back
  EXPECT_EQ(p->GetRefCount(), 0);      // both nodes' planes are gone
  EXPECT_EQ(sub->GetRefCount(), 0);
}

TEST(KIVDUXBSPTreeEditing, WhatNeverCollapses) {
  // Each row describes the tree [?|[?|a|b]|c]; spatialLower flags the node that holds a and b as a
  // spatial-partition node.
  struct Case {
    const char* name;
    bool spatialLower;
    KIVDUXTestTreeSide a, b, c;
    const char* expected;
  };
  const Case cases[] = {
      {"mixed kinds", false, Node::InSide, Node::OutSide, Node::InSide, "[?|[?|I|O]|I]"},
      {"spatial node with two IN leaves", true, Node::InSide, Node::InSide, Node::InSide, "[?|[?|I|I]|I]"},
      {"folds, then mixed with its sibling", false, Node::OutSide, Node::OutSide, Node::InSide, "[?|O|I]"},
      {"open leaves fold too", false, Node::OpenSide, Node::OpenSide, Node::OpenSide, "-"},
  };
  for (const Case& c : cases) {
    Node* lower = Inner(Leaf(c.a), Leaf(c.b));
    lower->SetSpatialPartionFlag(c.spatialLower);
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(Inner(lower, Leaf(c.c)));
    tree->SimplifySameMatterSideLeaves(nullptr, nullptr);
    EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), c.expected) << c.name;
  }
  // A flagged root stays even with two leaves of one kind.
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(Inner(Inner(Leaf(Node::OutSide), Leaf(Node::OutSide)), Leaf(Node::OutSide)));
  // The flag protects only the node that carries it: the unflagged node below still folds, so
  // [?|[?|O|O]|O] ends as [?|O|O] and not as O.
  tree->GetRootNode()->SetSpatialPartionFlag(true);
  tree->SimplifySameMatterSideLeaves(nullptr, nullptr);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), "[?|O|O]");
  // Nothing to do on a tree without root.
  KIVDUXScopedRef<KIVDUXBSPTree> none = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree());
  EXPECT_EQ(none->SimplifySameMatterSideLeaves(nullptr, nullptr), KIVDUXNoError);
}

TEST(KIVDUXBSPTreeEditing, CandidatesAndTheirAncestorsOnly) {
  // top -> (middle -> (lower: IN, IN | IN) | IN); a second foldable node elsewhere.
  Node* lower = Inner(Leaf(Node::InSide), Leaf(Node::InSide));
  Node* middle = Inner(lower, Leaf(Node::InSide));
  Node* elsewhere = Inner(Leaf(Node::OutSide), Leaf(Node::OutSide));
  Node* mixed = Inner(Leaf(Node::OutSide), Leaf(Node::InSide));
  Node* top = Inner(middle, Inner(elsewhere, mixed));
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(top);

  // A candidate that cannot fold, and a leaf candidate, change nothing and keep no hold.
  KIVDUXBSPTreeNodeSet idle{mixed, mixed->GetLeftChild()};
  tree->SimplifySameMatterSideLeaves(nullptr, &idle);
  EXPECT_EQ(KIVDUXTestTreeDescribe(top), "[?|[?|[?|I|I]|I]|[?|[?|O|O]|[?|O|I]]]");
  EXPECT_EQ(mixed->GetRefCount(), 0);

  // The climb stops at the given start: middle folds, top is not looked at.
  KIVDUXBSPTreeNodeSet candidates{lower};
  // lower folds to I, which gives middle two IN leaves, so middle folds too. lower is released by
  // that second fold, and the pointer in candidates must not be used again.
  tree->SimplifySameMatterSideLeaves(middle, &candidates);
  EXPECT_EQ(KIVDUXTestTreeDescribe(top), "[?|I|[?|[?|O|O]|[?|O|I]]]");
  EXPECT_EQ(elsewhere->GetRefCount(), 0);
  EXPECT_FALSE(elsewhere->IsALeaf());

  // Without a start the climb goes on to the root.
  Node* again = Inner(Leaf(Node::OutSide), Leaf(Node::OutSide));
  // SetLeftChild adds a reference of its own, so the creator's reference is given back right
  // after; otherwise the new subtree would outlive the tree.
  top->SetLeftChild(Inner(again, Leaf(Node::OutSide)));
  top->GetLeftChild()->Release();
  // Takes the place of mixed, so that the right half becomes [?|[?|O|O]|O] and can fold
  // completely.
  top->GetRightChild()->SetRightChild(Leaf(Node::OutSide));
  top->GetRightChild()->GetRightChild()->Release();
  KIVDUXBSPTreeNodeSet all{again, elsewhere};
  // Two climbs meet at the root: again and its mother fold on the left, elsewhere and its mother
  // on the right, and top is then left with O and O.
  tree->SimplifySameMatterSideLeaves(nullptr, &all);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), "O");
}

// Leaves drawn at random, most of one kind so that folds go several levels up; a few
// spatial-partition nodes.
Node* RandomTree(unsigned seed, size_t height) {
  // The standard fixes the sequence of mt19937 for a given seed, and the draws use plain
  // remainders, so a seed stands for the same tree on each platform.
  std::mt19937 random(seed);
  std::vector<KIVDUXTestTreeSide> sides(size_t(1) << height);
  for (KIVDUXTestTreeSide& side : sides) {
    // Of the 20 outcomes one gives OUT, one gives open and 18 give IN.
    const int draw = static_cast<int>(random() % 20);
    side = draw == 0 ? Node::OutSide : (draw == 1 ? Node::OpenSide : Node::InSide);
  }
  Node* root = KIVDUXTestTreeFull(height, nullptr, sides);
  std::vector<Node*> pending{root};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    if (n->IsALeaf()) continue;
    // About one inner node in 50 is flagged. Such a node never becomes a leaf, so none of its
    // ancestors can fold either.
    if (random() % 50 == 0) n->SetSpatialPartionFlag(true);
    pending.push_back(n->GetLeftChild());
    pending.push_back(n->GetRightChild());
  }
  return root;
}

// Independent fold: nodes in reverse breadth-first order, so children are final first.
void FoldBottomUp(Node* root) {
  std::vector<Node*> order{root};
  // The vector grows while it is walked, so the loop uses an index: push_back may move the
  // elements and would invalidate iterators.
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i]->GetLeftChild()) order.push_back(order[i]->GetLeftChild());
    if (order[i]->GetRightChild()) order.push_back(order[i]->GetRightChild());
  }
  // The test before the decrement lets the unsigned index reach 0 without wrapping. A fold
  // releases the children of n, but these stand later in order and have already been handled, so
  // no dead pointer is read.
  for (size_t i = order.size(); i-- > 0;) {
    Node* n = order[i];
    Node* l = n->GetLeftChild();
    Node* r = n->GetRightChild();
    if (!n->IsSpartialPartitionNode() && l && r && l->IsALeaf() && r->IsALeaf() &&
        l->GetMatterSide() == r->GetMatterSide())
      n->SetLeaf(l->GetMatterSide());
  }
}

TEST(KIVDUXBSPTreeEditing, SerialAndParallelGiveTheSameTree) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Node* source = RandomTree(seed, 12);
    Node* parallelCopy = nullptr;
    Node* serialCopy = nullptr;
    // Both copies are made before FoldBottomUp changes the source, so the three folds start from
    // the same tree.
    ASSERT_EQ(source->FullyDuplicate(parallelCopy), KIVDUXNoError);
    ASSERT_EQ(source->FullyDuplicate(serialCopy), KIVDUXNoError);
    KIVDUXScopedRef<KIVDUXBSPTree> parallelTree = KIVDUXTestTreeWithRoot(parallelCopy);
    KIVDUXScopedRef<KIVDUXBSPTree> serialTree = KIVDUXTestTreeWithRoot(serialCopy);
    {
      // Lives only in this block: its destructor must restore the environment before the serial
      // switch is set.
      SerialSwitch parallel(false);
      parallelTree->SimplifySameMatterSideLeaves(nullptr, nullptr);
    }
    {
      SerialSwitch serial(true);
      // Makes sure the switch has taken effect; otherwise the two runs could take the same road
      // and agree without proving anything.
      ASSERT_TRUE(IsParallelismDisabled());
      serialTree->SimplifySameMatterSideLeaves(nullptr, nullptr);
    }
    FoldBottomUp(source);
    const std::string expected = KIVDUXTestTreeDescribe(source);
    EXPECT_EQ(KIVDUXTestTreeDescribe(parallelTree->GetRootNode()), expected) << seed;
    EXPECT_EQ(KIVDUXTestTreeDescribe(serialTree->GetRootNode()), expected) << seed;
    // A full tree of height 12 has 2^13 - 1 = 8191 nodes. Fewer nodes show that the comparison
    // covered real folds.
    EXPECT_LT(parallelTree->GetNbNodes(), 8191u) << "the random tree should fold somewhere";
    // The source was never handed to a tree, so its creator's reference has to be released here.
    source->Release();
  }
}

// Sibling subtrees simplified at once, each with its own candidates: each folds to a
// leaf, the shared mother is left for a later call.
TEST(KIVDUXBSPTreeEditing, ConcurrentCallsOnSiblingSubtrees) {
  for (int round = 0; round < 20; ++round) {
    std::vector<KIVDUXTestTreeSide> in(64, Node::InSide);
    Node* left = KIVDUXTestTreeFull(6, nullptr, in);
    Node* right = KIVDUXTestTreeFull(6, nullptr, in);
    Node* mother = Inner(left, right);
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(Inner(mother, Leaf(Node::InSide)));
    // Collects the nodes just above the leaves. The subtrees are full, so a left child that is a
    // leaf implies a right one too; height 6 gives 32 candidates on each side.
    auto lowest = [](Node* subtree) {
      KIVDUXBSPTreeNodeSet set;
      std::vector<Node*> pending{subtree};
      while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->IsALeaf()) continue;
        if (n->GetLeftChild()->IsALeaf()) set.insert(n);
        pending.push_back(n->GetLeftChild());
        pending.push_back(n->GetRightChild());
      }
      return set;
    };
    KIVDUXBSPTreeNodeSet leftSet = lowest(left), rightSet = lowest(right);
    // The start node keeps each climb inside its own subtree. Without it both threads could reach
    // mother and change her at the same time.
    std::thread a([&] { tree->SimplifySameMatterSideLeaves(left, &leftSet); });
    std::thread b([&] { tree->SimplifySameMatterSideLeaves(right, &rightSet); });
    a.join();
    b.join();
    ASSERT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), "[?|[?|I|I]|I]");
    EXPECT_EQ(mother->GetRefCount(), 0);
    // Without a start the rest folds: [?|[?|I|I]|I] becomes [?|I|I] and then I.
    tree->SimplifySameMatterSideLeaves(nullptr, nullptr);
    EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), "I");
  }
}

// A million-node chain of one kind folds pass by pass, one node per pass.
TEST(KIVDUXBSPTreeEditing, LongChainFoldsToOneLeaf) {
  // At first only the lowest node has two leaves, and each fold makes just its mother ready.
  // Looking at the whole tree again in each of the million passes would make the work quadratic.
  KIVDUXScopedRef<KIVDUXBSPTree> tree =
      KIVDUXTestTreeWithRoot(KIVDUXTestTreeChain(1000000, true, nullptr, Node::OutSide, Node::OutSide));
  tree->SimplifySameMatterSideLeaves(nullptr, nullptr);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), "O");
}

}  // namespace
