#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathOBB.h"
#include <vector>

class KIVDUXBSPPlane;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;

// One swept piece handed from the sweeps to the stock: its oriented box, the planes that
// bound it (not counted: the object factory and the sweep memory keep them), a counted
// polyhedron and an optional counted tree of the same volume.
class KIVDUXSweepElementaryStructure {
public:
  KIVDUXSweepElementaryStructure() = default;
  // Takes its own reference to the tree and to the polyhedron.
  KIVDUXSweepElementaryStructure(const KIVDUXSweepElementaryStructure& other);
  // Takes the source's references and planes; the source keeps none.
  KIVDUXSweepElementaryStructure(KIVDUXSweepElementaryStructure&& other) noexcept;
  virtual ~KIVDUXSweepElementaryStructure();
  KIVDUXSweepElementaryStructure& operator=(const KIVDUXSweepElementaryStructure& other);
  KIVDUXSweepElementaryStructure& operator=(KIVDUXSweepElementaryStructure&& other) noexcept;

  KIVMathOBB GetSweepOBB() const { return m_SweepOBB; }
  void SetSweepOBB(const KIVMathOBB& box) { m_SweepOBB = box; }
  std::vector<KIVDUXBSPPlane*>& GetBoundingPlanes() { return m_BoundingPlanes; }
  const std::vector<KIVDUXBSPPlane*>& GetBoundingPlanes() const { return m_BoundingPlanes; }
  // No reference is taken by the getters.
  KIVDUXBSPPolyhedron* GetPolyhedron() const { return m_Polyhedron; }
  // The caller hands its reference over. With release set the polyhedron held is
  // released first; without it the old pointer is simply overwritten.
  void SetPolyhedron(KIVDUXBSPPolyhedron* polyhedron, bool release);
  KIVDUXBSPTree* GetBSPTree() const { return m_Tree; }
  // The caller hands its reference over; nothing is released.
  void SetBSPTree(KIVDUXBSPTree* tree) { m_Tree = tree; }
  bool IsSweepConvex() const { return m_IsConvex; }
  void SetSweepConvexity(bool convex) { m_IsConvex = convex; }
  bool HasSweepAsBeenComputed() const { return m_IsComputed; }
  void SetSweepComputationState(bool computed) { m_IsComputed = computed; }

private:
  void ReleaseReferences() noexcept;
  void ShareReferences() noexcept;

  KIVMathOBB m_SweepOBB;
  std::vector<KIVDUXBSPPlane*> m_BoundingPlanes;
  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
  KIVDUXBSPTree* m_Tree = nullptr;
  bool m_IsConvex = false;
  bool m_IsComputed = false;
};
KIVDUX_EXPORTED_END
