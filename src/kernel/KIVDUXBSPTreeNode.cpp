#include "KIVDUXBSPTreeNode.h"

#include "KIVDUXBSPNodeVisitCounter.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTrace.h"

#include <cassert>
#include <new>
#include <utility>
#include <vector>

#include "KIVDUXAllocator.h"

// Nodes are created concurrently inside parallel loops; relaxed is enough for a pure
// creation count, which nothing orders against.
std::atomic<uint32_t> KIVDUXBSPTreeNode::m_GID{0};

KIVDUXBSPTreeNode::KIVDUXBSPTreeNode() : KIVDUXBSPTreeNode(OpenSide) {}

KIVDUXBSPTreeNode::KIVDUXBSPTreeNode(MatterSide side) : m_MatterSide(side) {
  KIVDUXCountCreation(m_GID);
}

KIVDUXBSPTreeNode::~KIVDUXBSPTreeNode() {
  KIVDUXReplaceReference(m_Plane, static_cast<KIVDUXBSPPlane*>(nullptr));
  KIVDUXReplaceReference(m_SubHyperplane, static_cast<KIVDUXBSPPolygon*>(nullptr));
  KIVDUXReplaceReference(m_BoundaryPolyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
  KIVDUXReplaceReference(m_VisuPolyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
  ReleaseChildrenWithoutRecursion();
  m_Mother = nullptr;
}

void* KIVDUXBSPTreeNode::operator new(size_t size) {
  void* p = KIVDUXAllocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPTreeNode::operator delete(void* p, size_t size) { KIVDUXDeallocate(p, size); }

void KIVDUXBSPTreeNode::Release() const noexcept {
  assert(m_RefCount.load() >= 0);
  if (m_RefCount.fetch_sub(1) == 0) delete this;
}

void KIVDUXBSPTreeNode::Replace(KIVDUXBSPTreeNode*& ref, KIVDUXBSPTreeNode* node) noexcept {
  KIVDUXReplaceReference(ref, node);
}

void KIVDUXBSPTreeNode::ReleaseChildrenWithoutRecursion() {
  // Nodes whose count has reached zero but whose children are still attached. A dying
  // node is deleted only once its children have been taken from it, so no destructor
  // ever runs inside another one, whatever the depth of the subtree.
  std::vector<KIVDUXBSPTreeNode*> dying;
  auto releaseChildrenOf = [&dying](KIVDUXBSPTreeNode* owner) {
    for (KIVDUXBSPTreeNode** field : {&owner->m_LeftChild, &owner->m_RightChild}) {
      KIVDUXBSPTreeNode* child = std::exchange(*field, nullptr);
      if (!child) continue;
      // A child that survives must not keep a link to a mother that is going away.
      if (child->m_Mother == owner) child->m_Mother = nullptr;
      assert(child->m_RefCount.load() >= 0);
      if (child->m_RefCount.fetch_sub(1) != 0) continue;
      if (child->IsALeaf())
        delete child;
      else
        dying.push_back(child);
    }
  };
  releaseChildrenOf(this);
  while (!dying.empty()) {
    KIVDUXBSPTreeNode* node = dying.back();
    dying.pop_back();
    releaseChildrenOf(node);
    delete node;
  }
}

bool KIVDUXBSPTreeNode::IsOnBranchOf(const KIVDUXBSPTreeNode* node, const KIVDUXBSPTreeNode* ancestor) {
  // Mother links form chains towards a root; the bound only guards a corrupted cycle.
  uint64_t steps = 0;
  for (const KIVDUXBSPTreeNode* n = node; n && steps <= UINT32_MAX; n = n->m_Mother, ++steps)
    if (n == ancestor) return true;
  return false;
}

KIVDUXBSPTreeNode* KIVDUXBSPTreeNode::GetMother(MotherSide& side) const {
  side = NoMother;
  if (!m_Mother) return nullptr;
  if (m_Mother->m_LeftChild == this)
    side = LeftSide;
  else if (m_Mother->m_RightChild == this)
    side = RightSide;
  return m_Mother;
}

void KIVDUXBSPTreeNode::GetMotherAndSide(KIVDUXBSPTreeNode*& mother, MotherSide& side) const {
  mother = GetMother(side);
}

bool KIVDUXBSPTreeNode::IsASpatialPartitionLeaf() const {
  if (!m_SpatialPartition) return false;
  if (!m_LeftChild && !m_RightChild) return true;
  return m_LeftChild && m_RightChild && !m_LeftChild->m_SpatialPartition && !m_RightChild->m_SpatialPartition;
}

// A replaced child held elsewhere must not keep a link to this node, which may die
// first; one still hanging on the other side keeps it.
void KIVDUXBSPTreeNode::SetLeftChild(KIVDUXBSPTreeNode* child) {
  KIVDUXBSPTreeNode* old = m_LeftChild;
  if (old && old != child && old != m_RightChild && old->m_Mother == this) old->m_Mother = nullptr;
  KIVDUXReplaceReference(m_LeftChild, child);
  if (child) child->m_Mother = this;
}

void KIVDUXBSPTreeNode::SetRightChild(KIVDUXBSPTreeNode* child) {
  KIVDUXBSPTreeNode* old = m_RightChild;
  if (old && old != child && old != m_LeftChild && old->m_Mother == this) old->m_Mother = nullptr;
  KIVDUXReplaceReference(m_RightChild, child);
  if (child) child->m_Mother = this;
}

void KIVDUXBSPTreeNode::ReplaceChildOnSide(MotherSide side, KIVDUXBSPTreeNode* child) {
  if (side != LeftSide && side != RightSide) return;
  KIVDUXReplaceReference(side == LeftSide ? m_LeftChild : m_RightChild, child);
  if (child) child->m_Mother = this;
}

void KIVDUXBSPTreeNode::SetPlane(KIVDUXBSPPlane* plane) { KIVDUXReplaceReference(m_Plane, plane); }

void KIVDUXBSPTreeNode::SetBoundaryPolyhedron(KIVDUXBSPPolyhedron* region) {
  KIVDUXReplaceReference(m_BoundaryPolyhedron, region);
}

void KIVDUXBSPTreeNode::SetVisuPolyhedron(KIVDUXBSPPolyhedron* display) {
  KIVDUXReplaceReference(m_VisuPolyhedron, display);
}

void KIVDUXBSPTreeNode::SetSubHyperplane(KIVDUXBSPPolygon* subHyperplane) {
  if (IsALeaf() && subHyperplane) KIVDUXLogPlain("KIVDUXBSPTreeNode::SetSubHyperplane", " : i am a leaf !!!");
  KIVDUXReplaceReference(m_SubHyperplane, subHyperplane);
}

void KIVDUXBSPTreeNode::CopyAttributeFrom(const KIVDUXBSPTreeNode* other) {
  if (!other) return;
  m_MatterSide = other->m_MatterSide;
  m_RegionUpToDate = other->m_RegionUpToDate;
  m_SpatialPartition = other->m_SpatialPartition;
  SetPlane(other->m_Plane);
  KIVDUXReplaceReference(m_SubHyperplane, other->m_SubHyperplane);
  SetBoundaryPolyhedron(other->m_BoundaryPolyhedron);
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::FullyDuplicate(KIVDUXBSPTreeNode& copy) const {
  KIVDUXBSPTreeNode* target = &copy;
  return FullyDuplicate(target);
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::FullyDuplicate(KIVDUXBSPTreeNode*& copy) const {
  // Copying into itself would release the very subtree it is about to read.
  // A target on the source's own branch would lose, before the walk reads them, nodes
  // of the source (or the source itself).
  if (copy && (IsOnBranchOf(copy, this) || IsOnBranchOf(this, copy))) {
    KIVDUXLogPlain("KIVDUXBSPTreeNode::FullyDuplicate", " : the copy cannot be made into the source's own branch !");
    return KIVDUXFailure;
  }
  if (!copy) copy = new KIVDUXBSPTreeNode();
  // The copy reproduces the source's shape: whatever hung below a given target goes.
  if (copy->m_LeftChild) FastKillSubTree(copy->m_LeftChild);
  if (copy->m_RightChild) FastKillSubTree(copy->m_RightChild);
  copy->CopyAttributeFrom(this);

  std::vector<std::pair<const KIVDUXBSPTreeNode*, KIVDUXBSPTreeNode*>> pending;
  pending.emplace_back(this, copy);
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    if (!source || !target) return KIVDUXFailure;
    const KIVDUXBSPTreeNode* sourceChildren[2] = {source->m_LeftChild, source->m_RightChild};
    KIVDUXBSPTreeNode** targetFields[2] = {&target->m_LeftChild, &target->m_RightChild};
    for (int side = 0; side < 2; ++side) {
      const KIVDUXBSPTreeNode* child = sourceChildren[side];
      if (!child) continue;
      // The target is the new node's one holder: its count stays 0.
      KIVDUXBSPTreeNode* twin = new KIVDUXBSPTreeNode();
      *targetFields[side] = twin;
      twin->CopyAttributeFrom(child);
      twin->m_Mother = target;
      pending.emplace_back(child, twin);
    }
  }
  return KIVDUXNoError;
}

uint32_t KIVDUXBSPTreeNode::GetLocalDepth() const {
  uint32_t depth = 0;
  std::vector<const KIVDUXBSPTreeNode*> level;
  std::vector<const KIVDUXBSPTreeNode*> next;
  auto appendChildren = [](const KIVDUXBSPTreeNode* node, std::vector<const KIVDUXBSPTreeNode*>& out) {
    if (node->m_LeftChild) out.push_back(node->m_LeftChild);
    if (node->m_RightChild) out.push_back(node->m_RightChild);
  };
  appendChildren(this, level);
  while (!level.empty()) {
    ++depth;
    next.clear();
    for (const KIVDUXBSPTreeNode* node : level) appendChildren(node, next);
    level.swap(next);
  }
  return depth;
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::InvertSubTree() {
  std::vector<KIVDUXBSPTreeNode*> pending{this};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (node->m_MatterSide == InSide)
      node->m_MatterSide = OutSide;
    else if (node->m_MatterSide == OutSide)
      node->m_MatterSide = InSide;
    if (node->m_LeftChild) pending.push_back(node->m_LeftChild);
    if (node->m_RightChild) pending.push_back(node->m_RightChild);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::SetLeaf(MatterSide side) {
  if (IsALeaf()) {
    m_MatterSide = side;
    return KIVDUXNoError;
  }
  if (m_LeftChild) FastKillSubTree(m_LeftChild);
  if (m_RightChild) FastKillSubTree(m_RightChild);
  // FastKillSubTree nulls the fields it is given; these only guard a field it left.
  Replace(m_LeftChild, nullptr);
  Replace(m_RightChild, nullptr);
  SetPlane(nullptr);
  KIVDUXReplaceReference(m_SubHyperplane, static_cast<KIVDUXBSPPolygon*>(nullptr));
  m_MatterSide = side;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPTreeNode::FastKillSubTree(KIVDUXBSPTreeNode*& from) {
  if (!from) return KIVDUXLogNullPointer("FromNode", "KIVDUXBSPTreeNode::FastKillSubTree", KIVDUX_SOURCE, 109);

  // Top-down: the heavy geometry (regions, sub-hyperplanes) is freed, and every node is
  // recorded after its mother. In the calling thread: the blocks were made by many
  // threads, and freeing them from several at once queued the threads on the allocator's
  // locks (a balanced tree of 32,768 nodes was released in 2.7 ms instead of 1.3, and a
  // ramped V-bit path on all cores spent a fifth of its samples waiting on them).
  std::vector<KIVDUXBSPTreeNode*> order{from};
  for (size_t i = 0; i < order.size(); ++i) {
    KIVDUXBSPTreeNode* node = order[i];
    KIVDUXReplaceReference(node->m_BoundaryPolyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
    KIVDUXReplaceReference(node->m_SubHyperplane, static_cast<KIVDUXBSPPolygon*>(nullptr));
    if (node->m_LeftChild) order.push_back(node->m_LeftChild);
    if (node->m_RightChild) order.push_back(node->m_RightChild);
  }
  KIVDUXBSPNodeVisitCounter::Add(order.size());

  // Bottom-up in reverse order: every child is released after its own children were,
  // so each release meets a node without children and destroys at most that node. One
  // visit per node keeps the cost linear also on chains, where a pass-by-pass strip
  // from the leaves would take one pass per level.
  for (size_t i = order.size(); i-- > 0;) {
    KIVDUXBSPTreeNode* node = order[i];
    for (KIVDUXBSPTreeNode** field : {&node->m_LeftChild, &node->m_RightChild}) {
      KIVDUXBSPTreeNode* child = std::exchange(*field, nullptr);
      if (!child) continue;
      // A child held elsewhere survives, and is detached from its mother.
      if (child->m_Mother == node) child->m_Mother = nullptr;
      child->Release();
    }
  }
  KIVDUXBSPNodeVisitCounter::Add(order.size());

  KIVDUXBSPTreeNode* last = std::exchange(from, nullptr);
  last->Release();
  return KIVDUXNoError;
}
