/*
 * Keeps one piece of an operand, a polyhedron with its box, convexity and optional tree, and
 * balances the reference counts of polyhedron and tree through copies, moves and destruction.
 * Copies add references, moves take over those of the source, and the destructor gives back what
 * is left.
 */
#include "KIVDUXBSPPieceOfOperand.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"

#include <algorithm>
#include <utility>

KIVDUXBSPPieceOfOperand::KIVDUXBSPPieceOfOperand(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPConvexity convexity,
                                                 const KIVMathOBB& box, KIVDUXBSPTree* tree)
    : m_OBB(box), m_Polyhedron(polyhedron), m_Convexity(convexity), m_Tree(tree) {
  if (m_Polyhedron) m_Polyhedron->AddRef();
  if (m_Tree) m_Tree->AddRef();
}

// The delegated constructor takes the new references but leaves the uncounted fields alone, hence
// the extra copy in the body.
KIVDUXBSPPieceOfOperand::KIVDUXBSPPieceOfOperand(const KIVDUXBSPPieceOfOperand& other)
    : KIVDUXBSPPieceOfOperand(other.m_Polyhedron, other.m_Convexity, other.m_OBB, other.m_Tree) {
  CopyUncountedFields(other);
}

// No count changes here: the source is left with null pointers, so its destructor releases
// nothing.
KIVDUXBSPPieceOfOperand::KIVDUXBSPPieceOfOperand(KIVDUXBSPPieceOfOperand&& other) noexcept
    : m_OBB(other.m_OBB),
      m_Polyhedron(std::exchange(other.m_Polyhedron, nullptr)),
      m_Convexity(other.m_Convexity),
      m_Tree(std::exchange(other.m_Tree, nullptr)) {
  CopyUncountedFields(other);
}

KIVDUXBSPPieceOfOperand& KIVDUXBSPPieceOfOperand::operator=(const KIVDUXBSPPieceOfOperand& other) {
  if (this == &other) return *this;
  // The new references are taken before the old ones go, so assigning a piece whose
  // polyhedron only this piece keeps alive is safe.
  KIVDUXReplaceReference(m_Polyhedron, other.m_Polyhedron);
  KIVDUXReplaceReference(m_Tree, other.m_Tree);
  m_OBB = other.m_OBB;
  m_Convexity = other.m_Convexity;
  CopyUncountedFields(other);
  return *this;
}

KIVDUXBSPPieceOfOperand& KIVDUXBSPPieceOfOperand::operator=(KIVDUXBSPPieceOfOperand&& other) noexcept {
  // Without this test a self-move would release both references and then take back the null
  // pointers left behind.
  if (this == &other) return *this;
  ReleaseReferences();
  m_Polyhedron = std::exchange(other.m_Polyhedron, nullptr);
  m_Tree = std::exchange(other.m_Tree, nullptr);
  m_OBB = other.m_OBB;
  m_Convexity = other.m_Convexity;
  CopyUncountedFields(other);
  return *this;
}

KIVDUXBSPPieceOfOperand::~KIVDUXBSPPieceOfOperand() { ReleaseReferences(); }

// Each member is nulled before its Release, so a second call finds nothing to give back.
void KIVDUXBSPPieceOfOperand::ReleaseReferences() noexcept {
  if (KIVDUXBSPPolyhedron* polyhedron = std::exchange(m_Polyhedron, nullptr)) polyhedron->Release();
  if (KIVDUXBSPTree* tree = std::exchange(m_Tree, nullptr)) tree->Release();
}

// Box and convexity are set by the callers themselves.
void KIVDUXBSPPieceOfOperand::CopyUncountedFields(const KIVDUXBSPPieceOfOperand& other) noexcept {
  m_OBBEncloses = other.m_OBBEncloses;
  m_Open = other.m_Open;
  m_FacesChecked = other.m_FacesChecked;
  m_CachedFlag = other.m_CachedFlag;
  std::copy(std::begin(other.m_CachedValues), std::end(other.m_CachedValues), std::begin(m_CachedValues));
  m_LastValue = other.m_LastValue;
}
