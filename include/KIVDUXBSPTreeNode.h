#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPExtraAttribute.h"
#include "KIVDUXErrorTypes.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPPolygon;
class KIVDUXBSPPolyhedron;

// Node of a BSP solid. An inner node carries a splitting plane and two children (left
// behind the plane, right in front of it); a leaf carries only its kind. Besides the
// structure a node caches its region (boundary polyhedron), its sub-hyperplane and its
// display polyhedron. Nodes are shared by counting with the rule of the primitives (a
// new node has count 0, one holder); the mother link is not counted. No virtual
// operation and no base class: nodes are created by the million.
class KIVDUXBSPTreeNode {
public:
  enum MatterSide : uint8_t {
    OpenSide = 0,   // not yet decided
    InSide = 1,     // matter
    OutSide = 2,    // void
    InnerNode = 3   // has a plane and children
  };
  enum MotherSide : int32_t {
    NoMother = 0,   // no mother, or the node is neither of its children
    LeftSide = 1,
    RightSide = 2
  };

  // Every creation of a node, by any constructor, counts here; never decremented.
  static std::atomic<uint32_t> m_GID;

  KIVDUXBSPTreeNode();
  explicit KIVDUXBSPTreeNode(MatterSide side);
  KIVDUXBSPTreeNode(const KIVDUXBSPTreeNode&) = delete;
  KIVDUXBSPTreeNode& operator=(const KIVDUXBSPTreeNode&) = delete;

  void AddRef() const noexcept { m_RefCount.fetch_add(1); }
  void Release() const noexcept;
  int GetRefCount() const noexcept { return m_RefCount.load(); }
  static void ReleaseObject(KIVDUXBSPTreeNode* node) noexcept {
    if (node) node->Release();
  }
  static void Replace(KIVDUXBSPTreeNode*& ref, KIVDUXBSPTreeNode* node) noexcept;

  KIVDUXBSPPlane* GetPlane() const { return m_Plane; }
  KIVDUXBSPTreeNode* GetLeftChild() const { return m_LeftChild; }
  KIVDUXBSPTreeNode* GetRightChild() const { return m_RightChild; }
  KIVDUXBSPTreeNode* GetMother() const { return m_Mother; }
  KIVDUXBSPPolygon* GetSubHyperplane() const { return m_SubHyperplane; }
  KIVDUXBSPPolyhedron* GetBoundaryPolyhedron() const { return m_BoundaryPolyhedron; }
  KIVDUXBSPPolyhedron* GetVisuPolyhedron() const { return m_VisuPolyhedron; }
  KIVDUXBSPExtraAttribute GetAttribute() const { return m_Attribute; }
  MatterSide GetMatterSide() const { return m_MatterSide; }
  bool IsRegionUpToDate() const { return m_RegionUpToDate; }
  bool IsSpartialPartitionNode() const { return m_SpatialPartition; }
  void GetChildrenNodes(KIVDUXBSPTreeNode*& left, KIVDUXBSPTreeNode*& right) const {
    left = m_LeftChild;
    right = m_RightChild;
  }

  bool IsALeaf() const { return !m_LeftChild && !m_RightChild; }
  bool IsRegionAvailable() const { return m_BoundaryPolyhedron != nullptr; }
  KIVDUXBSPTreeNode* GetOtherChild(const KIVDUXBSPTreeNode* child) const {
    return m_LeftChild != child ? m_LeftChild : m_RightChild;
  }
  KIVDUXBSPTreeNode* GetMother(MotherSide& side) const;
  void GetMotherAndSide(KIVDUXBSPTreeNode*& mother, MotherSide& side) const;
  bool IsASpatialPartitionLeaf() const;

  // Counted replace of the child; a new child's mother link becomes this node.
  void SetLeftChild(KIVDUXBSPTreeNode* child);
  void SetRightChild(KIVDUXBSPTreeNode* child);
  // Counted replace of the child on one side (LeftSide or RightSide; any other side
  // does nothing), which reads and writes no other field of this node: another thread
  // may replace the other child meanwhile. The new child's mother link is set; the old
  // child's mother link is the caller's to clear.
  void ReplaceChildOnSide(MotherSide side, KIVDUXBSPTreeNode* child);
  void SetMother(KIVDUXBSPTreeNode* mother) { m_Mother = mother; }
  void SetPlane(KIVDUXBSPPlane* plane);
  void SetBoundaryPolyhedron(KIVDUXBSPPolyhedron* region);
  void SetVisuPolyhedron(KIVDUXBSPPolyhedron* display);
  // A leaf has no sub-hyperplane: storing one there is reported, and done anyway.
  void SetSubHyperplane(KIVDUXBSPPolygon* subHyperplane);
  void SetMatterSide(MatterSide side) { m_MatterSide = side; }
  void SetRegionIsUpToDate(bool upToDate) { m_RegionUpToDate = upToDate; }
  void SetSpatialPartionFlag(bool flag) { m_SpatialPartition = flag; }
  void SetAttribute(const KIVDUXBSPExtraAttribute& attribute) { m_Attribute = attribute; }

  // Side, both flags, and shared (counted) plane, sub-hyperplane and region of other.
  void CopyAttributeFrom(const KIVDUXBSPTreeNode* other);
  // Deep copy of the subtree: new nodes sharing the geometry of the source (counted),
  // without display polyhedra. A null copy receives a new node held by the caller; a
  // given copy loses its previous children.
  KIVDUXErrorTypes FullyDuplicate(KIVDUXBSPTreeNode*& copy) const;
  KIVDUXErrorTypes FullyDuplicate(KIVDUXBSPTreeNode& copy) const;
  // Height of the subtree: 0 for a leaf.
  uint32_t GetLocalDepth() const;
  // IN and OUT swap in the whole subtree.
  KIVDUXErrorTypes InvertSubTree();
  // Drops plane, sub-hyperplane and both subtrees; region and display polyhedron stay.
  KIVDUXErrorTypes SetLeaf(MatterSide side);
  // Takes the subtree held in from apart without recursion, in time linear in its size,
  // then releases from's reference and nulls it. Nodes that someone else still holds
  // survive without region, sub-hyperplane and children.
  static KIVDUXErrorTypes FastKillSubTree(KIVDUXBSPTreeNode*& from);

  // ---- Node regions (defined in KIVDUXBSPTreeRegions.cpp) ----
  // Computes the region of this node from the nearest stored region above it (rootRegion
  // when none), writing the regions and sub-hyperplanes of the ancestors on the way.
  KIVDUXErrorTypes ComputeRegionAtNode(KIVDUXBSPPolyhedron* rootRegion, KIVDUXBSPObjectFactory* factory);
  // ---- end of node regions ----

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

private:
  ~KIVDUXBSPTreeNode();
  // Releases both children; subtrees that die with them are dismantled with a work
  // list, so that the destruction of a long chain never nests destructors.
  void ReleaseChildrenWithoutRecursion();
  // Whether ancestor is node itself or one of its mothers, grandmothers, ...
  static bool IsOnBranchOf(const KIVDUXBSPTreeNode* node, const KIVDUXBSPTreeNode* ancestor);

  KIVDUXBSPPlane* m_Plane = nullptr;
  KIVDUXBSPTreeNode* m_LeftChild = nullptr;
  KIVDUXBSPTreeNode* m_RightChild = nullptr;
  KIVDUXBSPTreeNode* m_Mother = nullptr;
  KIVDUXBSPPolygon* m_SubHyperplane = nullptr;
  KIVDUXBSPPolyhedron* m_BoundaryPolyhedron = nullptr;
  KIVDUXBSPPolyhedron* m_VisuPolyhedron = nullptr;
  KIVDUXBSPExtraAttribute m_Attribute;
  mutable std::atomic<int32_t> m_RefCount{0};
  MatterSide m_MatterSide = OpenSide;
  bool m_RegionUpToDate = false;
  bool m_SpatialPartition = false;
};
KIVDUX_EXPORTED_END
