// Release of long chains and of balanced trees: FastKillSubTree should cost the same per
// node whatever the shape, and no more than building the tree did.
#include "KIVDUXBSPTreeNode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

typedef KIVDUXBSPTreeNode Node;

// Takes over the caller's references to both children: the mother is left holding them, so callers
// must not release left or right themselves.
Node* Adopt(Node* mother, Node* left, Node* right) {
  mother->SetLeftChild(left);
  mother->SetRightChild(right);
  left->Release();
  right->Release();
  return mother;
}

// Built upwards from the deepest leaf, without recursion however long the chain. Length 2 gives 5
// nodes: the InSide leaf at the bottom, then a mother and an OutSide leaf per step.
Node* BuildChain(size_t length, bool continueRight) {
  Node* below = new Node(Node::InSide);
  for (size_t k = 0; k < length; ++k) {
    Node* branch = new Node(Node::OutSide);
    Node* mother = new Node(Node::InnerNode);
    below = continueRight ? Adopt(mother, branch, below) : Adopt(mother, below, branch);
  }
  return below;
}

// Pairs neighbours level by level: 4 leaves get 2 mothers, then 1 root, 7 nodes in all. The number
// of leaves must be a power of two, so that every level below the root pairs up evenly.
Node* BuildBalanced(size_t leaves) {
  std::vector<Node*> level;
  for (size_t k = 0; k < leaves; ++k) level.push_back(new Node(k % 2 ? Node::InSide : Node::OutSide));
  while (level.size() > 1) {
    std::vector<Node*> above;
    for (size_t k = 0; k + 1 < level.size(); k += 2) above.push_back(Adopt(new Node(Node::InnerNode), level[k], level[k + 1]));
    level.swap(above);
  }
  return level.front();
}

// Baseline: building the same number of nodes.
void BM_BuildRightChain(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    Node* chain = BuildChain(length, true);
    state.PauseTiming();
    Node::FastKillSubTree(chain);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// ContinueRight picks the side the chain goes down, so a release that favours one side shows as a
// difference between the two runs.
template <bool ContinueRight> void BM_FastKillChain(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Node* chain = BuildChain(length, ContinueRight);
    state.ResumeTiming();
    Node::FastKillSubTree(chain);
  }
  state.SetComplexityN(state.range(0));
}

void BM_FastKillBalanced(benchmark::State& state) {
  const size_t leaves = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Node* root = BuildBalanced(leaves);
    state.ResumeTiming();
    Node::FastKillSubTree(root);
  }
  // N counts leaves here, so 2N - 1 nodes against the chain's 2N + 1: the fitted coefficients
  // compare directly.
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_BuildRightChain)->RangeMultiplier(8)->Range(1 << 11, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastKillChain<true>)->RangeMultiplier(8)->Range(1 << 11, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastKillChain<false>)->RangeMultiplier(8)->Range(1 << 11, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
// The sizes are 2048, 16384, 131072 and 1048576, all powers of two as BuildBalanced needs.
BENCHMARK(BM_FastKillBalanced)->RangeMultiplier(8)->Range(1 << 11, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
