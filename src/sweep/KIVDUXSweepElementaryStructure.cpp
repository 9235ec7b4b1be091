/*
 * Copies, moves and destroys the result of a sweep, whose polyhedron and tree are counted
 * references. A copy adds a reference to both, a move takes over the source's and leaves it with
 * nulls, and the destructor gives back whatever is still held. The bounding planes travel as a
 * plain list, with no counting done here.
 */
#include "KIVDUXSweepElementaryStructure.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"

#include <utility>

KIVDUXSweepElementaryStructure::KIVDUXSweepElementaryStructure(const KIVDUXSweepElementaryStructure& other)
    : m_SweepOBB(other.m_SweepOBB),
      m_BoundingPlanes(other.m_BoundingPlanes),
      m_Polyhedron(other.m_Polyhedron),
      m_Tree(other.m_Tree),
      m_IsConvex(other.m_IsConvex),
      m_IsComputed(other.m_IsComputed) {
  ShareReferences();
}

KIVDUXSweepElementaryStructure::KIVDUXSweepElementaryStructure(KIVDUXSweepElementaryStructure&& other) noexcept
    : m_SweepOBB(other.m_SweepOBB),
      m_BoundingPlanes(std::move(other.m_BoundingPlanes)),
      m_Polyhedron(other.m_Polyhedron),
      m_Tree(other.m_Tree),
      m_IsConvex(other.m_IsConvex),
      m_IsComputed(other.m_IsComputed) {
  // A moved-from vector may still hold elements, so it is emptied explicitly. With both pointers
  // null as well, the source's destructor releases nothing.
  other.m_BoundingPlanes.clear();
  other.m_Polyhedron = nullptr;
  other.m_Tree = nullptr;
}

KIVDUXSweepElementaryStructure::~KIVDUXSweepElementaryStructure() { ReleaseReferences(); }

KIVDUXSweepElementaryStructure& KIVDUXSweepElementaryStructure::operator=(const KIVDUXSweepElementaryStructure& other) {
  if (this == &other) return *this;
  // The new references are taken before the old ones go, so that a structure assigned
  // from a copy of itself never sees its polyhedron die in between.
  if (other.m_Tree) other.m_Tree->AddRef();
  if (other.m_Polyhedron) other.m_Polyhedron->AddRef();
  ReleaseReferences();
  m_SweepOBB = other.m_SweepOBB;
  m_BoundingPlanes = other.m_BoundingPlanes;
  m_Polyhedron = other.m_Polyhedron;
  m_Tree = other.m_Tree;
  m_IsConvex = other.m_IsConvex;
  m_IsComputed = other.m_IsComputed;
  return *this;
}

KIVDUXSweepElementaryStructure& KIVDUXSweepElementaryStructure::operator=(KIVDUXSweepElementaryStructure&& other) noexcept {
  // Without this test a self-move would release both references and then copy back the nulls left
  // by ReleaseReferences.
  if (this == &other) return *this;
  ReleaseReferences();
  m_SweepOBB = other.m_SweepOBB;
  m_BoundingPlanes = std::move(other.m_BoundingPlanes);
  other.m_BoundingPlanes.clear();
  m_Polyhedron = other.m_Polyhedron;
  m_Tree = other.m_Tree;
  other.m_Polyhedron = nullptr;
  other.m_Tree = nullptr;
  m_IsConvex = other.m_IsConvex;
  m_IsComputed = other.m_IsComputed;
  return *this;
}

void KIVDUXSweepElementaryStructure::SetPolyhedron(KIVDUXBSPPolyhedron* polyhedron, bool release) {
  // The caller's reference arrives before the old one goes, so handing the held
  // polyhedron back in is safe.
  KIVDUXBSPPolyhedron* old = m_Polyhedron;
  // Stored without AddRef: the structure takes over one reference from the caller. With release
  // false the old pointer is simply overwritten and its count stays as it was.
  m_Polyhedron = polyhedron;
  if (release && old) old->Release();
}

void KIVDUXSweepElementaryStructure::ShareReferences() noexcept {
  if (m_Tree) m_Tree->AddRef();
  if (m_Polyhedron) m_Polyhedron->AddRef();
}

// Both members are nulled before Release is called on their object, so a second call finds null
// and does nothing.
void KIVDUXSweepElementaryStructure::ReleaseReferences() noexcept {
  KIVDUXBSPTree* tree = m_Tree;
  m_Tree = nullptr;
  if (tree) tree->Release();
  KIVDUXBSPPolyhedron* polyhedron = m_Polyhedron;
  m_Polyhedron = nullptr;
  if (polyhedron) polyhedron->Release();
}
