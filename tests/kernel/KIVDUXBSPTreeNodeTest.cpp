/*
 * Checks the tree node on its own: reference counting, child and mother links, inversion, depth,
 * duplication, turning into a leaf and the two ways of taking a subtree apart. A count of 0 means
 * one holder, and a Release that finds 0 destroys the object. A node owns its children, while the
 * mother link is cleared when the mother lets go of a child. Since a destroyed node cannot be
 * asked anything, the tests keep an extra reference on a child, plane or polyhedron and read the
 * effect from its count. Chains of a million nodes check that the long operations do not recurse
 * once per level.
 */
#include "KIVDUXBSPNodeVisitCounter.h"
#include "KIVDUXParallel.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;

// Nodes carry no table of virtual operations; a tree only its destructor; both end only
// through a release.
static_assert(!std::is_polymorphic_v<Node>);
static_assert(std::has_virtual_destructor_v<KIVDUXBSPTree>);
// Neither type can be destroyed from outside, so a local variable or a plain delete does not
// compile; this is why the tests go through Adopt or Release.
static_assert(!std::is_destructible_v<Node> && !std::is_destructible_v<KIVDUXBSPTree>);
// Nodes are created by several tasks at once, and a plain integer would lose increments.
static_assert(std::is_same_v<decltype(Node::m_GID), std::atomic<uint32_t>>);
static_assert(sizeof(Node::MatterSide) == 1 && sizeof(Node::MotherSide) == 4);

TEST(KIVDUXBSPTreeNode, NewNodeDefaultsAndCreationCounter) {
  // The counter is shared by the whole process and other tests have already moved it, so only
  // differences are compared. Unsigned subtraction keeps them right even if the counter wraps.
  const uint32_t before = Node::m_GID.load();
  KIVDUXScopedRef<Node> open = KIVDUXScopedRef<Node>::Adopt(new Node());
  KIVDUXScopedRef<Node> in = KIVDUXScopedRef<Node>::Adopt(new Node(Node::InSide));
  EXPECT_EQ(Node::m_GID.load() - before, 2u);
  // Nodes and trees made by many tasks at once are all counted once the loop has returned.
  const uint32_t treesBefore = KIVDUXBSPTree::m_GID.load();
  const uint32_t nodesBefore = Node::m_GID.load();
  constexpr size_t kMade = 20000;
  KIVDUXParallelFor(kMade, 1, [](size_t i) {
    // The node is released at the end of the body, so the counter must count creations and not
    // living nodes. One index in ten also makes a tree, 2000 in all; a tree made with a null root
    // must not create a node, or the node total would exceed kMade.
    KIVDUXScopedRef<Node> node = KIVDUXScopedRef<Node>::Adopt(new Node());
    if (i % 10 == 0) KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(nullptr));
  }, KIVDUXSerialSwitch::Ignore);
  EXPECT_EQ(Node::m_GID.load() - nodesBefore, kMade);
  EXPECT_EQ(KIVDUXBSPTree::m_GID.load() - treesBefore, kMade / 10);
  EXPECT_EQ(open->GetMatterSide(), Node::OpenSide);
  EXPECT_EQ(in->GetMatterSide(), Node::InSide);
  EXPECT_EQ(open->GetRefCount(), 0);
  // The last field of a default attribute is -1, not 0.
  EXPECT_EQ(open->GetAttribute(), KIVDUXBSPExtraAttribute(0, 0, 0, 0, -1));
  EXPECT_FALSE(open->IsRegionUpToDate());
  EXPECT_FALSE(open->IsSpartialPartitionNode());
  EXPECT_TRUE(open->IsALeaf());
  EXPECT_FALSE(open->IsRegionAvailable());
  EXPECT_EQ(open->GetPlane(), nullptr);
  EXPECT_EQ(open->GetMother(), nullptr);
}

// A node's death is seen through its child: the child loses a holder and its mother link.
TEST(KIVDUXBSPTreeNode, ReleaseDestroysAtZeroOnly) {
  Node* child = KIVDUXTestTreeLeaf(Node::InSide);
  Node* mother = KIVDUXTestTreeInner(nullptr, child, nullptr);
  // The creator's reference now belongs to the mother; this second one lets the child outlive her
  // and be asked about it afterwards.
  child->AddRef();
  ASSERT_EQ(child->GetRefCount(), 1);

  // Two references on top of the creator's make three holders, so it takes three releases to
  // destroy the mother.
  mother->AddRef();
  mother->AddRef();
  mother->Release();  // count 2 -> 1: alive
  EXPECT_EQ(mother->GetRefCount(), 1);
  EXPECT_EQ(child->GetRefCount(), 1);
  mother->Release();  // 1 -> 0: alive, one holder
  EXPECT_EQ(child->GetRefCount(), 1);
  mother->Release();  // found at 0: destroyed
  EXPECT_EQ(child->GetRefCount(), 0);
  EXPECT_EQ(child->GetMother(), nullptr);
  child->Release();
}

TEST(KIVDUXBSPTreeNode, ReplaceReferencesNewBeforeReleasingOld) {
  Node* observer = KIVDUXTestTreeLeaf(Node::OutSide);
  Node* old = KIVDUXTestTreeInner(nullptr, observer, nullptr);
  observer->AddRef();
  // No reference is added: the slot takes over the creator's, so old has count 0 and the next
  // release ends it.
  Node* slot = old;  // the only holder of old

  // Replacing a node by itself shows why the order matters: releasing first would find count 0 and
  // destroy the node that is about to be stored again.
  Node::Replace(slot, slot);
  EXPECT_EQ(slot, old);
  EXPECT_EQ(old->GetRefCount(), 0);

  Node* fresh = KIVDUXTestTreeLeaf(Node::InSide);
  // fresh goes from 0 to 1, then old is found at 0 and destroyed, which takes its reference off
  // observer.
  Node::Replace(slot, fresh);
  EXPECT_EQ(slot, fresh);
  EXPECT_EQ(fresh->GetRefCount(), 1);      // the slot's reference plus the creator's
  EXPECT_EQ(observer->GetRefCount(), 0);   // old was destroyed
  Node::Replace(slot, nullptr);
  EXPECT_EQ(fresh->GetRefCount(), 0);
  fresh->Release();
  observer->Release();
  // Null is accepted; the line passes by simply returning.
  Node::ReleaseObject(nullptr);
}

TEST(KIVDUXBSPTreeNode, ChildAndMotherQueries) {
  Node* left = KIVDUXTestTreeLeaf(Node::InSide);
  Node* right = KIVDUXTestTreeLeaf(Node::OutSide);
  KIVDUXScopedRef<Node> mother = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(nullptr, left, right));
  // The answer is the first child that differs from the argument, and null differs from an
  // existing left child.
  EXPECT_EQ(mother->GetOtherChild(nullptr), left);
  EXPECT_EQ(mother->GetOtherChild(left), right);
  EXPECT_EQ(mother->GetOtherChild(right), left);

  // Starts with a value other than the expected one, so that an output left unset would be
  // noticed.
  Node::MotherSide side = Node::RightSide;
  EXPECT_EQ(mother->GetMother(side), nullptr);
  EXPECT_EQ(side, Node::NoMother);
  EXPECT_EQ(left->GetMother(side), mother.Get());
  EXPECT_EQ(side, Node::LeftSide);
  Node* m = nullptr;
  right->GetMotherAndSide(m, side);
  EXPECT_EQ(m, mother.Get());
  EXPECT_EQ(side, Node::RightSide);

  // A mother link to a node that does not hold it answers "neither".
  KIVDUXScopedRef<Node> stray = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeLeaf(Node::InSide));
  // Only the link upwards is set. The side is found by comparing the mother's children with the
  // node, so a node she does not hold gets NoMother although the mother is returned.
  stray->SetMother(mother.Get());
  EXPECT_EQ(stray->GetMother(side), mother.Get());
  EXPECT_EQ(side, Node::NoMother);

  // Only the right child left: null is "another child" than the missing left one.
  mother->SetLeftChild(nullptr);
  EXPECT_EQ(mother->GetOtherChild(nullptr), right);
  // The mother was the only holder of left, so that node is gone since SetLeftChild(nullptr) and
  // its pointer is not used below.
  Node* l = nullptr;
  Node* r = nullptr;
  mother->GetChildrenNodes(l, r);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(r, right);
}

TEST(KIVDUXBSPTreeNode, SpatialPartitionLeaf) {
  // The flag of a child counts only where that child exists.
  struct Case {
    bool flagged, hasLeft, leftFlagged, hasRight, rightFlagged, expected;
  };
  const Case cases[] = {
      {true, false, false, false, false, true},    // flagged, no children
      {false, false, false, false, false, false},  // not flagged
      {true, true, false, false, false, false},    // one child
      {true, false, false, true, false, false},    // one child, on the right
      {true, true, false, true, false, true},      // two unflagged children
      {true, true, true, true, false, false},      // one flagged child
      {true, true, true, true, true, false},       // inner spatial node
  };
  for (const Case& c : cases) {
    Node* left = c.hasLeft ? KIVDUXTestTreeLeaf(Node::InSide) : nullptr;
    Node* right = c.hasRight ? KIVDUXTestTreeLeaf(Node::OutSide) : nullptr;
    if (left) left->SetSpatialPartionFlag(c.leftFlagged);
    if (right) right->SetSpatialPartionFlag(c.rightFlagged);
    KIVDUXScopedRef<Node> node = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(nullptr, left, right));
    node->SetSpatialPartionFlag(c.flagged);
    // The rows add up to one rule: the node is flagged and has either no children or two children
    // that are both unflagged.
    EXPECT_EQ(node->IsASpatialPartitionLeaf(), c.expected)
        << c.flagged << c.hasLeft << c.leftFlagged << c.hasRight << c.rightFlagged;
  }
}

TEST(KIVDUXBSPTreeNode, InvertSubTreeSwapsOnlyInAndOut) {
  KIVDUXScopedRef<Node> open = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeLeaf(Node::OpenSide));
  EXPECT_EQ(open->InvertSubTree(), KIVDUXNoError);
  EXPECT_EQ(open->GetMatterSide(), Node::OpenSide);

  // Starts as [?|[?|I|-]|O]. IN and OUT change places, while the open leaf and the kind of the
  // inner nodes stay.
  KIVDUXScopedRef<Node> tree = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(
      nullptr, KIVDUXTestTreeInner(nullptr, KIVDUXTestTreeLeaf(Node::InSide), KIVDUXTestTreeLeaf(Node::OpenSide)),
      KIVDUXTestTreeLeaf(Node::OutSide)));
  EXPECT_EQ(tree->InvertSubTree(), KIVDUXNoError);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree.Get()), "[?|[?|O|-]|I]");
  EXPECT_EQ(tree->GetMatterSide(), Node::InnerNode);
}

TEST(KIVDUXBSPTreeNode, LocalDepth) {
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(7)}) {
    for (bool right : {false, true}) {
      // n is the number of inner nodes, so n = 0 gives a lone leaf of depth 0. Both directions are
      // built, because a depth that followed only one child would be right for one of them and
      // stop at 1 for the other.
      KIVDUXScopedRef<Node> chain =
          KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeChain(n, right, nullptr, Node::OutSide, Node::InSide));
      EXPECT_EQ(chain->GetLocalDepth(), n);
    }
  }
  KIVDUXScopedRef<Node> full = KIVDUXScopedRef<Node>::Adopt(
      KIVDUXTestTreeFull(3, nullptr, std::vector<KIVDUXTestTreeSide>(8, Node::InSide)));
  EXPECT_EQ(full->GetLocalDepth(), 3u);
  // A node with a single child still counts the level below.
  KIVDUXScopedRef<Node> single =
      KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(nullptr, nullptr, KIVDUXTestTreeLeaf(Node::InSide)));
  EXPECT_EQ(single->GetLocalDepth(), 1u);
}

TEST(KIVDUXBSPTreeNode, FullyDuplicateLeafSharesRegionOnly) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<Node> leaf = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeLeaf(Node::InSide));
  leaf->SetBoundaryPolyhedron(region.Get());
  leaf->SetVisuPolyhedron(display.Get());
  leaf->SetRegionIsUpToDate(true);
  leaf->SetAttribute(KIVDUXBSPExtraAttribute(1, 2, 3, 4, 5));

  const uint32_t before = Node::m_GID.load();
  Node* copy = nullptr;
  // The overload with a pointer creates the node itself and hands it back with count 0, so the
  // caller must adopt or release it.
  ASSERT_EQ(leaf->FullyDuplicate(copy), KIVDUXNoError);
  KIVDUXScopedRef<Node> held = KIVDUXScopedRef<Node>::Adopt(copy);
  EXPECT_EQ(Node::m_GID.load() - before, 1u);
  EXPECT_NE(copy, leaf.Get());
  EXPECT_EQ(copy->GetRefCount(), 0);
  EXPECT_TRUE(copy->IsALeaf());
  EXPECT_EQ(copy->GetMatterSide(), Node::InSide);
  EXPECT_EQ(copy->GetBoundaryPolyhedron(), region.Get());
  // Counted from 0 for the creator: the source makes it 1 and the copy 2, so the region is shared
  // and not cloned.
  EXPECT_EQ(region->GetRefCount(), 2);  // creator, source, copy
  EXPECT_TRUE(copy->IsRegionUpToDate());
  // The display polyhedron and the attribute stay behind: the copy has none of the first and the
  // default of the second, although the source has both set.
  EXPECT_EQ(copy->GetVisuPolyhedron(), nullptr);
  EXPECT_EQ(copy->GetAttribute(), KIVDUXBSPExtraAttribute());
}

TEST(KIVDUXBSPTreeNode, FullyDuplicateSubtree) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(1, 0, 0, -1);
  KIVDUXScopedRef<KIVDUXBSPPlane> q = KIVDUXTestTreePlane(0, 1, 0, 2);
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub = KIVDUXTestTreeLonePolygon();
  Node* inner = KIVDUXTestTreeInner(q.Get(), KIVDUXTestTreeLeaf(Node::OutSide), KIVDUXTestTreeLeaf(Node::InSide));
  inner->SetSpatialPartionFlag(true);
  KIVDUXScopedRef<Node> source =
      KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(p.Get(), KIVDUXTestTreeLeaf(Node::OpenSide), inner));
  source->SetSubHyperplane(sub.Get());
  // Taken before the copy, since the source already refers to p; the copied root must add exactly
  // one reference.
  const int planeCount = p->GetRefCount();

  // A given target's previous children go; the copy takes their places.
  Node* oldChild = KIVDUXTestTreeLeaf(Node::InSide);
  KIVDUXScopedRef<Node> target = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(nullptr, oldChild, nullptr));
  // Keeps the old child alive past its removal from target, so that the drop of its count from 1
  // to 0 can be seen.
  oldChild->AddRef();
  // This overload fills an existing node and leaves its identity and its holders alone.
  ASSERT_EQ(source->FullyDuplicate(*target), KIVDUXNoError);
  EXPECT_EQ(oldChild->GetRefCount(), 0);
  oldChild->Release();

  EXPECT_EQ(KIVDUXTestTreeDescribe(target.Get()), KIVDUXTestTreeDescribe(source.Get()));
  EXPECT_EQ(KIVDUXTestTreeDescribe(target.Get()), "[1,0,0,-1|-|[0,1,0,2|O|I]]");
  EXPECT_EQ(target->GetPlane(), p.Get());
  EXPECT_EQ(p->GetRefCount(), planeCount + 1);
  EXPECT_EQ(target->GetSubHyperplane(), sub.Get());
  Node* copyInner = target->GetRightChild();
  // The nodes are new, but planes and sub-hyperplanes are shared with the source.
  EXPECT_NE(copyInner, inner);
  EXPECT_EQ(copyInner->GetPlane(), q.Get());
  // The mother links have to lead into the copy; a link copied as it stands would point back into
  // the source tree.
  EXPECT_EQ(copyInner->GetMother(), target.Get());
  EXPECT_EQ(copyInner->GetLeftChild()->GetMother(), copyInner);
  EXPECT_EQ(copyInner->GetRefCount(), 0);
  EXPECT_TRUE(copyInner->IsSpartialPartitionNode());

  // Copying into itself, into one of its nodes or into an ancestor would release what
  // the copy has still to read.
  for (Node* into : {source.Get(), inner, inner->GetLeftChild()}) {
    // One recording per round, so that the text compared holds the message of this target only,
    // reported once.
    KIVPYXScopedRecording recording;
    EXPECT_EQ(source->FullyDuplicate(*into), KIVDUXFailure);
    EXPECT_EQ(recording.sink.Text(),
              "KIVDUXBSPTreeNode::FullyDuplicate : the copy cannot be made into the source's own branch !\n");
  }
  {
    KIVPYXScopedRecording recording;
    // source is the ancestor here. Releasing its children to make room would destroy inner, the
    // very node being copied.
    EXPECT_EQ(inner->FullyDuplicate(*source), KIVDUXFailure);
  }
  // The refusal comes before anything is changed: after four failed calls the source still prints
  // as it did.
  EXPECT_EQ(KIVDUXTestTreeDescribe(source.Get()), "[1,0,0,-1|-|[0,1,0,2|O|I]]");
}

TEST(KIVDUXBSPTreeNode, SetLeafKeepsRegionAndDisplay) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(0, 0, 1, 0);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub = KIVDUXTestTreeLonePolygon();
  Node* grandChild = KIVDUXTestTreeLeaf(Node::InSide);
  grandChild->AddRef();  // held elsewhere: survives the release of the subtree
  KIVDUXScopedRef<Node> node = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeInner(
      p.Get(), KIVDUXTestTreeInner(p.Get(), grandChild, KIVDUXTestTreeLeaf(Node::OutSide)),
      KIVDUXTestTreeLeaf(Node::OutSide)));
  node->SetBoundaryPolyhedron(region.Get());
  node->SetVisuPolyhedron(display.Get());
  node->SetSubHyperplane(sub.Get());
  // The region now counts 2: one for node and one for the grandchild on top of the creator's.
  grandChild->SetBoundaryPolyhedron(region.Get());

  EXPECT_EQ(node->SetLeaf(Node::OutSide), KIVDUXNoError);
  EXPECT_TRUE(node->IsALeaf());
  EXPECT_EQ(node->GetMatterSide(), Node::OutSide);
  EXPECT_EQ(node->GetPlane(), nullptr);
  EXPECT_EQ(node->GetSubHyperplane(), nullptr);
  EXPECT_EQ(node->GetBoundaryPolyhedron(), region.Get());
  EXPECT_EQ(node->GetVisuPolyhedron(), display.Get());
  // p had two holders besides the creator, the node and its inner child; both have let go.
  EXPECT_EQ(p->GetRefCount(), 0);
  EXPECT_EQ(sub->GetRefCount(), 0);
  EXPECT_EQ(region->GetRefCount(), 1);  // creator and node; the grandchild lost its own
  EXPECT_EQ(grandChild->GetRefCount(), 0);
  // Surviving does not protect its contents: the release of the subtree strips the region from a
  // node that is held elsewhere.
  EXPECT_EQ(grandChild->GetBoundaryPolyhedron(), nullptr);
  EXPECT_EQ(grandChild->GetMother(), nullptr);
  grandChild->Release();

  // On a leaf only the kind changes.
  EXPECT_EQ(node->SetLeaf(Node::InSide), KIVDUXNoError);
  // The node has no subtree left to release, so its region stays attached as before.
  EXPECT_EQ(node->GetMatterSide(), Node::InSide);
  EXPECT_EQ(node->GetBoundaryPolyhedron(), region.Get());
}

TEST(KIVDUXBSPTreeNode, SubHyperplaneOnALeafIsReportedAndStored) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(0, 0, 1, 0);
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub = KIVDUXTestTreeLonePolygon();
  KIVDUXScopedRef<Node> leaf = KIVDUXScopedRef<Node>::Adopt(KIVDUXTestTreeLeaf(Node::InSide));
  KIVDUXScopedRef<Node> inner = KIVDUXScopedRef<Node>::Adopt(
      KIVDUXTestTreeInner(p.Get(), KIVDUXTestTreeLeaf(Node::InSide), KIVDUXTestTreeLeaf(Node::OutSide)));
  KIVPYXScopedRecording recording;
  // An inner node with a polygon and a leaf with null are both silent; only a leaf given a real
  // polygon is reported.
  inner->SetSubHyperplane(sub.Get());
  leaf->SetSubHyperplane(nullptr);
  EXPECT_EQ(recording.sink.Text(), "");
  leaf->SetSubHyperplane(sub.Get());
  // The text with colours equals the plain message, so this one is written without colour codes.
  EXPECT_EQ(recording.sink.TextWithColors(), "KIVDUXBSPTreeNode::SetSubHyperplane : i am a leaf !!!\n");
  EXPECT_EQ(leaf->GetSubHyperplane(), sub.Get());
  // The report does not refuse the polygon: inner and leaf each hold a reference besides the
  // creator.
  EXPECT_EQ(sub->GetRefCount(), 2);
}

TEST(KIVDUXBSPTreeNode, FastKillSubTreeOfNullAndOfALeaf) {
  // A named variable is needed, because FastKillSubTree takes the pointer by reference and sets it
  // to null on success.
  Node* none = nullptr;
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(Node::FastKillSubTree(none), KIVDUXFailure);
    const std::string text = recording.sink.Text();
    // rfind with start 0 tests for a prefix, so what follows the closing bracket is left open. The
    // prefix contains the source position of the check, so moving that check in its source file
    // changes the text expected here.
    EXPECT_EQ(text.rfind("[E] Error Null Pointer : (FromNode) ( Error happened in function "
                         "KIVDUXBSPTreeNode::FastKillSubTree / Source : src/kernel/KIVDUXBSPTreeNode.cpp / Line : 109)",
                         0),
              0u)
        << text;
  }
  // A leaf is released: the display polyhedron, which the release itself does not
  // strip, loses the leaf's reference only when the leaf is destroyed.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  Node* from = KIVDUXTestTreeLeaf(Node::OutSide);
  from->SetVisuPolyhedron(display.Get());
  EXPECT_EQ(Node::FastKillSubTree(from), KIVDUXNoError);
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(display->GetRefCount(), 0);
}

TEST(KIVDUXBSPTreeNode, FastKillSubTreeKeepsNodesHeldElsewhere) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(1, 1, 0, 0);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPPolygon> sub = KIVDUXTestTreeLonePolygon();
  Node* kept = KIVDUXTestTreeInner(p.Get(), KIVDUXTestTreeLeaf(Node::InSide), KIVDUXTestTreeLeaf(Node::OutSide));
  // kept now has two holders, root and this test, so it survives the kill with count 0.
  kept->AddRef();
  Node* root = KIVDUXTestTreeInner(p.Get(), KIVDUXTestTreeChain(3, true, p.Get(), Node::OutSide, Node::InSide), kept);
  // Region and polygon are put on the root, on the surviving node and on a node of the chain, so
  // that a zero count at the end covers each of these places.
  for (Node* n : {root, kept, root->GetLeftChild()}) {
    n->SetBoundaryPolyhedron(region.Get());
    n->SetSubHyperplane(sub.Get());
  }
  // This leaf is held only by kept. The region's count of 0 below shows that the kill also goes
  // through a survivor and releases what hangs under it.
  kept->GetLeftChild()->SetBoundaryPolyhedron(region.Get());

  EXPECT_EQ(Node::FastKillSubTree(root), KIVDUXNoError);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(kept->GetRefCount(), 0);
  EXPECT_TRUE(kept->IsALeaf());
  EXPECT_EQ(kept->GetMother(), nullptr);
  EXPECT_EQ(kept->GetBoundaryPolyhedron(), nullptr);
  EXPECT_EQ(kept->GetSubHyperplane(), nullptr);
  EXPECT_EQ(kept->GetPlane(), p.Get());  // the plane is not part of what is stripped
  EXPECT_EQ(region->GetRefCount(), 0);
  EXPECT_EQ(sub->GetRefCount(), 0);
  // One reference besides the creator's: kept still has its plane, until its own release two steps
  // on.
  EXPECT_EQ(p->GetRefCount(), 1);
  kept->Release();
  EXPECT_EQ(p->GetRefCount(), 0);
}

// A wide tree takes the parallel road of the top-down phase.
TEST(KIVDUXBSPTreeNode, FastKillSubTreeOfAWideTreeFreesAllGeometry) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(0, 1, 0, 0);
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  // 4096 leaves for height 12, with 4095 inner nodes above them that share p.
  std::vector<KIVDUXTestTreeSide> sides(1u << 12, Node::InSide);
  Node* root = KIVDUXTestTreeFull(12, p.Get(), sides);
  std::vector<Node*> pending{root};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    // One reference per node, leaves included.
    n->SetBoundaryPolyhedron(region.Get());
    if (n->GetLeftChild()) pending.push_back(n->GetLeftChild());
    if (n->GetRightChild()) pending.push_back(n->GetRightChild());
  }
  // 2^13 - 1 = 8191 nodes; the creator's reference is the one that does not show in the count.
  ASSERT_EQ(region->GetRefCount(), (1 << 13) - 1);
  EXPECT_EQ(Node::FastKillSubTree(root), KIVDUXNoError);
  EXPECT_EQ(region->GetRefCount(), 0);
  EXPECT_EQ(p->GetRefCount(), 0);
}

// Chains of a million nodes: the work stays proportional to the number of nodes (the
// counter sees every node taken from a work list) and nothing nests on the call stack.
TEST(KIVDUXBSPTreeNode, FastKillSubTreeOfMillionNodeChainsIsLinear) {
  KIVDUXScopedRef<KIVDUXBSPPlane> p = KIVDUXTestTreePlane(0, 0, 1, 0);
  const size_t length = 1000000;
  // Each of the length inner nodes has one leaf of its own and the last has a second: 2 * 1000000
  // + 1 = 2000001.
  const uint64_t nodes = 2 * length + 1;
  for (bool right : {true, false}) {
    Node* chain = KIVDUXTestTreeChain(length, right, p.Get(), Node::OutSide, Node::InSide);
    // Two steps down the chain, so the survivor still has nearly the whole chain below it when the
    // kill reaches it.
    Node* survivor = right ? chain->GetRightChild()->GetRightChild() : chain->GetLeftChild()->GetLeftChild();
    survivor->AddRef();
    // Reset for each direction, so that the visits of the two chains do not add up.
    KIVDUXBSPNodeVisitCounter::Reset();
    EXPECT_EQ(Node::FastKillSubTree(chain), KIVDUXNoError);
    // Allows 3 visits per node, about 6 million. Walking the rest of the chain again for each node
    // would need some 10^12.
    EXPECT_LE(KIVDUXBSPNodeVisitCounter::Get(), 3 * nodes) << (right ? "right chain" : "left chain");
    EXPECT_TRUE(survivor->IsALeaf());
    EXPECT_EQ(survivor->GetMother(), nullptr);
    survivor->Release();
    // Checked only after the survivor's release, because a stripped node keeps its plane.
    EXPECT_EQ(p->GetRefCount(), 0);
  }
}

// The last release of a long chain's root also takes it apart without nesting.
TEST(KIVDUXBSPTreeNode, ReleaseOfAMillionNodeChain) {
  for (bool right : {true, false}) {
    Node* chain = KIVDUXTestTreeChain(1000000, right, nullptr, Node::OutSide, Node::InSide);
    // Depth, copy, inversion and release each meet the full million levels; one call frame per
    // level could exhaust the stack.
    EXPECT_EQ(chain->GetLocalDepth(), 1000000u);
    Node* copy = nullptr;
    ASSERT_EQ(chain->FullyDuplicate(copy), KIVDUXNoError);
    // Works on the copy only: the leaf kinds change, the shape and so the depth do not.
    EXPECT_EQ(copy->InvertSubTree(), KIVDUXNoError);
    EXPECT_EQ(copy->GetLocalDepth(), 1000000u);
    chain->Release();
    copy->Release();
  }
  // Unlike FastKillSubTree, a plain release leaves a survivor its own subtree.
  Node* chain = KIVDUXTestTreeChain(1000, true, nullptr, Node::OutSide, Node::InSide);
  Node* middle = chain;
  // After 500 steps the middle node has 500 of the 1000 inner nodes left, itself included, which
  // is the depth expected after the release.
  for (int k = 0; k < 500; ++k) middle = middle->GetRightChild();
  middle->AddRef();
  chain->Release();
  EXPECT_EQ(middle->GetMother(), nullptr);
  EXPECT_EQ(middle->GetLocalDepth(), 500u);
  EXPECT_EQ(middle->GetRefCount(), 0);
  middle->Release();
}

}  // namespace

// A child can leave its mother while she is still alive, by being replaced or by being set to
// null, and must lose its mother link in both cases. The alias Node from the unnamed namespace is
// visible here as well.
TEST(KIVDUXBSPTreeNode, ReplacedChildHeldElsewhereForgetsItsMother) {
  KIVDUXScopedRef<Node> left = KIVDUXScopedRef<Node>::Adopt(new Node(Node::InSide));
  KIVDUXScopedRef<Node> right = KIVDUXScopedRef<Node>::Adopt(new Node(Node::OutSide));
  {
    KIVDUXScopedRef<Node> mother = KIVDUXScopedRef<Node>::Adopt(new Node());
    mother->SetLeftChild(left.Get());
    mother->SetRightChild(right.Get());
    ASSERT_EQ(left->GetMother(), mother.Get());
    // Declared after mother and so released before her; her own reference keeps it alive until she
    // goes at the end of the block.
    KIVDUXScopedRef<Node> stand = KIVDUXScopedRef<Node>::Adopt(new Node(Node::OutSide));
    mother->SetLeftChild(stand.Get());
    mother->SetRightChild(nullptr);
    EXPECT_EQ(left->GetMother(), nullptr);
    EXPECT_EQ(right->GetMother(), nullptr);
  }
  // The old mother is gone; its former children must not point at it.
  Node::MotherSide side = Node::LeftSide;
  // A link kept by mistake would be followed here into freed memory. side starts as LeftSide, so
  // NoMother has to be written by the call.
  EXPECT_EQ(left->GetMother(side), nullptr);
  EXPECT_EQ(side, Node::NoMother);
}
