/*
 * Holds a binary space partition of a solid: inner nodes carry planes, leaves carry a matter side,
 * and the root is reference counted together with the rest. Queries and edits walk the nodes with
 * explicit stacks or level lists rather than recursion, several of them through
 * IterateOverNodeAndCallFunction. Setting a new bounding box first clears the regions stored on
 * the nodes, since they were cut from the old one. The lists of spatial partition leaves hold
 * references of their own and must be let go before the root is destroyed.
 */
#include "KIVDUXBSPTree.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXParallel.h"
#include "KIVPYXOutput.h"

#include <cassert>
#include <string>
#include <unordered_set>

#include <oneapi/tbb/concurrent_vector.h>

std::atomic<uint32_t> KIVDUXBSPTree::m_GID{0};

namespace {
// Levels of the simplification's search below this size are walked in the calling thread.
constexpr size_t kParallelLevelThreshold = 8;

// Every line of the drawing holds 12 << depth characters, whatever its level, and there
// are two per level: the output doubles with each level of depth. Trees of real stocks
// are 20 to 30 deep (gigabytes to hundreds of gigabytes of drawing); depth 13 still
// draws in under 3 MB, depth 14 would take 6 MB.
constexpr int32_t kMaxDrawableDepth = 14;

// Point classification for either kind of point: the walk only descends into the
// children on the point's side, both for a point on the plane.
template <class Point, class Predicate>
KIVDUXExtendedBool ClassifyPointInTree(KIVDUXBSPTreeNode* root, const Point& point, Predicate predicate,
                                       const KIVDUXBSPTree::ClassifyCallback& callback) {
  // The two flags gather what kinds of leaf the point reached. Only IN leaves give True, only
  // other leaves give False, and both kinds give Neither, as for a point on a plane that parts IN
  // from OUT. A null root reaches no leaf and gives NotEvaluated.
  bool reachedIn = false;
  bool reachedOther = false;
  std::vector<KIVDUXBSPTreeNode*> pending{root};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    if (node->IsALeaf()) {
      if (callback) callback(node, KIVDUXNotEvaluated);
      if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide)
        reachedIn = true;
      else
        reachedOther = true;
      continue;
    }
    // Behind leads to the left child and in front to the right. With any other answer than these
    // two or on-plane, nothing is pushed and this branch ends without reaching a leaf.
    const KIVDUXExtendedBool position = predicate(node->GetPlane(), point);
    if (callback) callback(node, position);
    if (position == KIVDUXOnPlane) {
      pending.push_back(node->GetLeftChild());
      pending.push_back(node->GetRightChild());
    } else if (position == KIVDUXBehind) {
      pending.push_back(node->GetLeftChild());
    } else if (position == KIVDUXInFront) {
      pending.push_back(node->GetRightChild());
    }
  }
  if (reachedIn) return reachedOther ? KIVDUXNeither : KIVDUXTrue;
  return reachedOther ? KIVDUXFalse : KIVDUXNotEvaluated;
}

void WriteRepeated(KIVPYXOutput& out, char c, int64_t count) {
  if (count <= 0) return;
  // Writes in chunks of at most 4096 characters, so a wide line needs no string of its full
  // length. A count of 5000 writes one full chunk, then the first 904 characters of it.
  const std::string chunk(static_cast<size_t>(count < 4096 ? count : 4096), c);
  for (int64_t left = count; left > 0; left -= static_cast<int64_t>(chunk.size()))
    out << (left >= static_cast<int64_t>(chunk.size()) ? chunk : chunk.substr(0, static_cast<size_t>(left)));
}

// Eight characters, left-aligned; a longer text keeps six characters and "..".
std::string DumpLabel(const KIVDUXBSPTreeNode* node) {
  // The fixed width keeps the columns of Dump in line. A plane at address 140000 gives \" P
  // 140000\", nine characters, which becomes \" P 140..\".
  std::string label;
  if (node->GetPlane())
    label = " P " + std::to_string(reinterpret_cast<uintptr_t>(node->GetPlane()));
  else if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide)
    label = "  IN";
  else if (node->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
    label = "  OUT";
  else
    label = "NO Plane";
  if (label.size() > 8) return label.substr(0, 6) + "..";
  label.resize(8, ' ');
  return label;
}
}  // namespace

KIVDUXBSPTree::KIVDUXBSPTree(KIVDUXBSPObjectFactory* factory) : m_Factory(factory) {
  KIVDUXCountCreation(m_GID);
}

KIVDUXBSPTree::~KIVDUXBSPTree() {
  // Released first: a listed node held past the root's death would outlive the tree.
  ReleaseSpatialPartitionLists();
  if (m_Root) KIVDUXBSPTreeNode::FastKillSubTree(m_Root);
}

// The count holds the holders beyond the first, so 0 means one holder is left. fetch_sub returns
// the value before the decrement, so the release that finds 0 is the last one and deletes the
// tree.
void KIVDUXBSPTree::Release() const noexcept {
  assert(m_RefCount.load() >= 0);
  if (m_RefCount.fetch_sub(1) == 0) delete this;
}

void KIVDUXBSPTree::Replace(KIVDUXBSPTree*& ref, KIVDUXBSPTree* tree) noexcept { KIVDUXReplaceReference(ref, tree); }

void KIVDUXBSPTree::SetRootNode(KIVDUXBSPTreeNode* root) { KIVDUXBSPTreeNode::Replace(m_Root, root); }

KIVDUXBSPTreeNode* KIVDUXBSPTree::BuildRootNode() {
  // The tree is the new node's one holder: its count stays 0.
  if (!m_Root) m_Root = new KIVDUXBSPTreeNode();
  return m_Root;
}

KIVMathBox KIVDUXBSPTree::GetAABoundingBox() const { return m_OBB.GetBox(); }

// Hands out the root's own region without adding a reference. It is null for a tree without a root
// and after InvalidateAllRegions, until a new region is set.
KIVDUXBSPPolyhedron* KIVDUXBSPTree::GetOBBAsPolyhedron() const {
  return m_Root ? m_Root->GetBoundaryPolyhedron() : nullptr;
}

void KIVDUXBSPTree::SetOBB(const KIVMathOBB& box) {
  // Must come before the root gets its new region: the walk clears the boundary polyhedron of
  // every node, the root included. Only the root is given a region here; the nodes below stay
  // without one.
  InvalidateAllRegions();
  m_OBB = box;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> region = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
      new KIVDUXBSPPolyhedron(box, m_Factory));
  if (m_Root) m_Root->SetBoundaryPolyhedron(region.Get());
}

void KIVDUXBSPTree::SetOBBAsPolyhedron(KIVDUXBSPPolyhedron* region) {
  InvalidateAllRegions();
  if (m_Root) m_Root->SetBoundaryPolyhedron(region);
  // A null region resets the box to a default one, so that box and root region are cleared
  // together.
  m_OBB = region ? region->GetOBB(nullptr) : KIVMathOBB();
}

void KIVDUXBSPTree::IterateOverNodeAndCallFunction(const NodeCallback& callback, KIVDUXBSPTreeNode* start) const {
  KIVDUXBSPTreeNode* begin = start ? start : m_Root;
  if (!begin) return;
  std::vector<KIVDUXBSPTreeNode*> pending{begin};
  bool stop = false;
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    // The callback runs before the children are read, so it may change them and the walk follows
    // the new ones. The node itself must survive the callback. Setting stop ends the walk before
    // another node is visited.
    callback(node, stop);
    pending.pop_back();
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
    if (stop) return;
  }
}

KIVDUXExtendedBool KIVDUXBSPTree::ClassifyPoint(const KIVDUXBSPPoint* point, bool fast,
                                               const ClassifyCallback& callback) const {
  auto predicate = [fast](const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* p) {
    return fast ? KIVDUXBSPPredicates::IsPointInFrontOfPlaneFast(plane, p)
                : KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, p);
  };
  return ClassifyPointInTree(m_Root, point, predicate, callback);
}

KIVDUXExtendedBool KIVDUXBSPTree::ClassifyPoint(const KIVMathPoint& point, bool fast,
                                               const ClassifyCallback& callback) const {
  auto predicate = [fast](const KIVDUXBSPPlane* plane, const KIVMathPoint& p) {
    return fast ? KIVDUXBSPPredicates::IsPointInFrontOfPlaneFast(plane, p)
                : KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, p);
  };
  return ClassifyPointInTree(m_Root, point, predicate, callback);
}

uint32_t KIVDUXBSPTree::GetNbNodes() const {
  uint32_t count = 0;
  IterateOverNodeAndCallFunction([&count](KIVDUXBSPTreeNode*, bool&) { ++count; });
  return count;
}

uint64_t KIVDUXBSPTree::GetNbPolyhedralRegions() const {
  uint64_t count = 0;
  std::vector<const KIVDUXBSPTreeNode*> pending;
  if (m_Root) pending.push_back(m_Root);
  while (!pending.empty()) {
    const KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (node->GetBoundaryPolyhedron()) ++count;
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
  return count;
}

uint32_t KIVDUXBSPTree::GetDepth() const { return m_Root ? m_Root->GetLocalDepth() : 0; }

// A tree counts as empty as long as no leaf is marked IN, so a tree without a root is empty too.
// The walk stops at the first IN leaf.
bool KIVDUXBSPTree::IsEmpty() const {
  bool empty = true;
  IterateOverNodeAndCallFunction([&empty](KIVDUXBSPTreeNode* node, bool& stop) {
    if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) {
      empty = false;
      stop = true;
    }
  });
  return empty;
}

KIVDUXErrorTypes KIVDUXBSPTree::Invert() { return m_Root ? m_Root->InvertSubTree() : KIVDUXFailure; }

KIVDUXErrorTypes KIVDUXBSPTree::BuildBoundaryRepresentation(std::vector<KIVDUXBSPPolyhedron*>&) {
  return KIVDUXUnhandledCase;
}

void KIVDUXBSPTree::Dump() const {
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  if (!m_Root) {
    out << "Empty tree !\n";
    return;
  }
  const int32_t depth = static_cast<int32_t>(m_Root->GetLocalDepth());
  if (depth < 0) {
    out << "@@@@ bad max depth\n";
    return;
  }
  if (depth >= kMaxDrawableDepth) {
    out << "@@@@ Max depth = " << depth << " --> too big to print :-(\n";
    return;
  }

  std::vector<const KIVDUXBSPTreeNode*> level{m_Root};
  std::vector<const KIVDUXBSPTreeNode*> next;
  for (int32_t l = 0;; ++l) {
    // Widths in 64 bits: 6 << 30 does not fit in 32.
    int64_t a = 2, b = 0, c = 0, e = 0;
    if (l < depth) {
      const int64_t w = int64_t(6) << (depth - l - 1);
      a = w;
      b = w - 1;
      c = w - 4;
      e = w - 4;
    }
    // Space between the two slashes: both fillings plus the eight characters of the label. For w =
    // 12 the connector line is 11+1+24+1+11 = 48, the same width as the node line above it.
    const int64_t middle = 2 * c + 8;

    for (const KIVDUXBSPTreeNode* node : level) {
      WriteRepeated(out, ' ', a);
      if (!node) {
        WriteRepeated(out, ' ', e + 8 + e);
      } else {
        const bool withPlane = node->GetPlane() != nullptr;
        WriteRepeated(out, withPlane ? '_' : ' ', withPlane ? c : e);
        out << DumpLabel(node);
        WriteRepeated(out, withPlane ? '_' : ' ', withPlane ? c : e);
      }
      WriteRepeated(out, ' ', a);
    }
    out << "\n";

    bool anyChild = false;
    next.clear();
    for (const KIVDUXBSPTreeNode* node : level) {
      const KIVDUXBSPTreeNode* left = node ? node->GetLeftChild() : nullptr;
      const KIVDUXBSPTreeNode* right = node ? node->GetRightChild() : nullptr;
      if (left) {
        WriteRepeated(out, ' ', b);
        out << "/";
      } else {
        WriteRepeated(out, ' ', a);
      }
      WriteRepeated(out, ' ', middle);
      if (right) {
        out << "\\";
        WriteRepeated(out, ' ', b);
      } else {
        WriteRepeated(out, ' ', a);
      }
      anyChild = anyChild || left || right;
      // Missing children are queued as null, so that each level keeps its full number of cells and
      // the nodes below stay in their columns. The drawing ends at the first level without any
      // child.
      next.push_back(left);
      next.push_back(right);
    }
    out << "\n";
    if (!anyChild) break;
    level.swap(next);
  }
}

void KIVDUXBSPTree::InvalidateAllRegions() {
  IterateOverNodeAndCallFunction([](KIVDUXBSPTreeNode* node, bool&) {
    node->SetRegionIsUpToDate(false);
    node->SetBoundaryPolyhedron(nullptr);
    node->SetSubHyperplane(nullptr);
  });
}

// Turns a node whose two leaves have the same matter side into a leaf of that side, and repeats
// this upwards. Given candidates replace the search for nodes to fold, while start still limits
// how far the folding climbs.
KIVDUXErrorTypes KIVDUXBSPTree::SimplifySameMatterSideLeaves(KIVDUXBSPTreeNode* start,
                                                             const KIVDUXBSPTreeNodeSet* candidates) {
  // Spatial partition nodes are left out, so they keep their children even when both leaves are of
  // one side.
  auto foldable = [](const KIVDUXBSPTreeNode* node) {
    const KIVDUXBSPTreeNode* left = node->GetLeftChild();
    const KIVDUXBSPTreeNode* right = node->GetRightChild();
    return !node->IsSpartialPartitionNode() && left && right && left->IsALeaf() && right->IsALeaf();
  };

  // Every member of the working set holds one reference, so that a node released by
  // the fold of its mother stays readable until its own turn.
  std::vector<KIVDUXBSPTreeNode*> current;
  if (candidates) {
    for (KIVDUXBSPTreeNode* node : *candidates) {
      if (!node || node->IsALeaf()) continue;
      node->AddRef();
      current.push_back(node);
    }
  } else if (KIVDUXBSPTreeNode* begin = start ? start : m_Root) {
    KIVDUXBSPTreeNodeSet found;
    oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> level{begin};
    oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> next;
    while (!level.empty()) {
      next.clear();
      KIVDUXParallelFor(level.size(), kParallelLevelThreshold, [&](size_t i) {
        KIVDUXBSPTreeNode* node = level[i];
        if (!node || node->IsALeaf()) return;
        // Both children are leaves here, so there is nothing further down to search, whether or
        // not their sides match.
        if (foldable(node)) {
          if (node->GetLeftChild()->GetMatterSide() == node->GetRightChild()->GetMatterSide() &&
              found.insert(node).second)
            node->AddRef();
          return;
        }
        if (node->GetLeftChild()) next.push_back(node->GetLeftChild());
        if (node->GetRightChild()) next.push_back(node->GetRightChild());
      });
      level.swap(next);
    }
    // The references taken during the search pass over to current with the pointers; each is
    // released when its node has had its turn.
    current.assign(found.begin(), found.end());
  }

  // Serial passes; a folded node's mother is looked at again in the next pass, so
  // subtrees of one kind fold up from the bottom. The climb ends at start: sibling
  // subtrees simplified at once never reach the ancestors they share.
  std::vector<KIVDUXBSPTreeNode*> next;
  while (!current.empty()) {
    std::unordered_set<KIVDUXBSPTreeNode*> queued;
    next.clear();
    for (KIVDUXBSPTreeNode* node : current) {
      // Tested again because a queued mother may still have a child that is no leaf, or leaves of
      // unlike sides. Take a root with an IN leaf and a node holding two IN leaves: the first pass
      // folds the node and queues the root, the second folds the root into a single IN leaf.
      if (foldable(node) && node->GetLeftChild()->GetMatterSide() == node->GetRightChild()->GetMatterSide()) {
        // Side and mother are read before the children are dropped, since the side is known only
        // from them.
        const KIVDUXBSPTreeNode::MatterSide side = node->GetLeftChild()->GetMatterSide();
        KIVDUXBSPTreeNode* mother = node->GetMother();
        // Two children folding in the same pass queue their mother once, with one reference, which
        // matches the single Release at the end of her turn.
        if (mother && node != start && queued.insert(mother).second) {
          mother->AddRef();
          next.push_back(mother);
        }
        node->SetLeftChild(nullptr);
        node->SetRightChild(nullptr);
        node->SetPlane(nullptr);
        node->SetMatterSide(side);
        node->SetSubHyperplane(nullptr);
      }
      node->Release();
    }
    current.swap(next);
  }
  return KIVDUXNoError;
}

void KIVDUXBSPTree::SetTreeContainSpatialNodes(bool contains) {
  m_ContainsSpatialNodes = contains;
  FillSpatialTreeNodesSet();
}

void KIVDUXBSPTree::FillSpatialTreeNodesSet() {
  // Each list entry and each counter key holds its own reference: a node cut from the
  // tree stays readable, and its address cannot be reused by a new node that would
  // then inherit its counter.
  IterateOverNodeAndCallFunction([this](KIVDUXBSPTreeNode* node, bool&) {
    if (!node->IsASpatialPartitionLeaf()) return;
    node->AddRef();
    m_SpatialPartitionLeaves.push_back(node);
    // A node that already has a counter keeps its value, and no second reference is taken for the
    // key.
    if (m_RebuildCounters.emplace(node, 0).second) node->AddRef();
  });
}

void KIVDUXBSPTree::ReleaseSpatialPartitionLists() {
  // Both members are emptied by the swaps before any node is released, so nothing that runs during
  // a release finds a dying node in them. A node listed as leaf and as key is released once for
  // each.
  std::vector<KIVDUXBSPTreeNode*> leaves;
  leaves.swap(m_SpatialPartitionLeaves);
  std::map<KIVDUXBSPTreeNode*, int32_t> counters;
  counters.swap(m_RebuildCounters);
  for (KIVDUXBSPTreeNode* node : leaves) node->Release();
  for (auto& entry : counters) entry.first->Release();
}
