#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPConvexity.h"
#include "KIVMathOBB.h"

class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;

// One piece of the second operand of a boolean, or of the dispatcher's input: a
// polyhedron with its oriented box, its convexity and, optionally, a tree built from
// it. The piece holds one counted reference to the polyhedron and one to the tree.
// Pieces live by value in vectors that copy and move them as they grow, so every copy
// takes its own references and every move hands them over.
class KIVDUXBSPPieceOfOperand {
public:
  // References are added to the polyhedron and the tree when they are not null. A piece
  // derived from another one is given that piece's box, which a split never shrinks.
  KIVDUXBSPPieceOfOperand(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPConvexity convexity, const KIVMathOBB& box,
                          KIVDUXBSPTree* tree);
  KIVDUXBSPPieceOfOperand(const KIVDUXBSPPieceOfOperand& other);
  KIVDUXBSPPieceOfOperand(KIVDUXBSPPieceOfOperand&& other) noexcept;
  // A memberwise assignment would keep the old references and share the new ones
  // without counting, so both release twice later: assignment counts like the copy.
  KIVDUXBSPPieceOfOperand& operator=(const KIVDUXBSPPieceOfOperand& other);
  KIVDUXBSPPieceOfOperand& operator=(KIVDUXBSPPieceOfOperand&& other) noexcept;
  ~KIVDUXBSPPieceOfOperand();

  KIVMathOBB m_OBB;
  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
  KIVDUXBSPConvexity m_Convexity = KIVDUXBSPNotConvex;
  KIVDUXBSPTree* m_Tree = nullptr;
  // Whether the box is known to enclose the exact polyhedron (1), known not to (-1) or
  // not yet checked (0): a split that hands the polyhedron on whole passes it on.
  signed char m_OBBEncloses = 0;
  // A part cut from another piece without its cap.
  bool m_Open = false;
  // Whether the convexity was already tested for several faces on one plane, where the
  // piece was made (a copy of the piece keeps it: the polyhedron is the same).
  bool m_FacesChecked = false;
  // Carried data: copies and the dispatcher's split parts keep them, nothing reads them.
  unsigned char m_CachedFlag = 0;
  double m_CachedValues[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double m_LastValue = -1.0;

private:
  void ReleaseReferences() noexcept;
  // Every field but the box, the convexity and the counted references.
  void CopyUncountedFields(const KIVDUXBSPPieceOfOperand& other) noexcept;
};
KIVDUX_EXPORTED_END
