/*
 * Checks the operator that measures a tree in one Run: depth, greatest width, number of nodes and
 * number of leaves. Depth counts the levels below the root, so a single leaf has depth 0 and a
 * tree without root gives zeros throughout. The tests also cover a null tree, which makes Run
 * fail, and the reference the operator holds on its tree.
 */
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeInfoOpe.h"
#include "KIVDUXTestTree.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;

struct Shape {
  uint32_t depth;
  uint64_t width, nodes, leaves;
};

// Takes over root: the tree, and the nodes with it, end when this returns, so a root can be
// measured only once.
Shape Measure(Node* root) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestTreeWithRoot(root);
  KIVDUXBSPTreeInfoOpe info(tree.Get());
  EXPECT_EQ(info.Run(), KIVDUXNoError);
  return {info.GetDepth(), info.GetMaxWidth(), info.GetNbNodes(), info.GetNbLeaves()};
}

TEST(KIVDUXBSPTreeInfoOpe, ShapesOfTrees) {
  struct Case {
    const char* name;
    Node* root;
    Shape expected;
  };
  // The chain has 1000000 inner nodes and 1000001 leaves, 2000001 together; each level below its
  // root holds two nodes, hence width 2.
  const Case cases[] = {
      {"no root", nullptr, {0, 0, 0, 0}},
      {"one leaf", KIVDUXTestTreeLeaf(Node::InSide), {0, 1, 1, 1}},
      {"full, height 3", KIVDUXTestTreeFull(3, nullptr, std::vector<KIVDUXTestTreeSide>(8, Node::OutSide)), {3, 8, 15, 8}},
      {"one-child node", KIVDUXTestTreeInner(nullptr, nullptr, KIVDUXTestTreeLeaf(Node::InSide)), {1, 1, 2, 1}},
      {"chain of a million", KIVDUXTestTreeChain(1000000, true, nullptr, Node::OutSide, Node::InSide),
       {1000000, 2, 2000001, 1000001}},
  };
  for (const Case& c : cases) {
    const Shape s = Measure(c.root);
    EXPECT_EQ(s.depth, c.expected.depth) << c.name;
    EXPECT_EQ(s.width, c.expected.width) << c.name;
    EXPECT_EQ(s.nodes, c.expected.nodes) << c.name;
    EXPECT_EQ(s.leaves, c.expected.leaves) << c.name;
  }
}

TEST(KIVDUXBSPTreeInfoOpe, NullTreeIsAnError) {
  KIVDUXBSPTreeInfoOpe info(nullptr);
  KIVPYXScopedRecording recording;
  EXPECT_EQ(info.Run(), KIVDUXFailure);
  EXPECT_EQ(recording.sink.Text().rfind("[E] Error Null Pointer : (m_Tree) ( Error happened in function "
                                        "KIVDUXBSPTreeInfoOpe::Run",
                                        0),
            0u);
  EXPECT_EQ(info.GetNbNodes(), 0u);
}

TEST(KIVDUXBSPTreeInfoOpe, HoldsItsTree) {
  // A raw pointer, since the test gives up its own reference before Run.
  KIVDUXBSPTree* tree = new KIVDUXBSPTree();
  tree->BuildRootNode();
  KIVDUXBSPTreeInfoOpe info(tree);
  EXPECT_EQ(tree->GetRefCount(), 1);
  tree->Release();  // the operator's reference keeps it
  EXPECT_EQ(info.Run(), KIVDUXNoError);
  EXPECT_EQ(info.GetNbLeaves(), 1u);
}

}  // namespace
