/*
 * Sets a polyhedron against a second one, given either as a polyhedron or as a ready tree. The
 * setters only store options, so they must come before Run, which reports through an error code.
 * The getters then lend out the stored result pointers, which start null.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

class KIVDUXBSPPlaneSelector;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;

// Classifies polyhedron A in the tree of polyhedron B (built from B when no tree is
// given) and hands out the four results.
class KIVDUXBSPSplitPolyhedronByPolyhedronOpe {
public:
  KIVDUXBSPSplitPolyhedronByPolyhedronOpe(KIVDUXBSPPolyhedron* a, KIVDUXBSPPolyhedron* b);
  // One reference to the tree is taken.
  KIVDUXBSPSplitPolyhedronByPolyhedronOpe(KIVDUXBSPPolyhedron* a, KIVDUXBSPTree* treeOfB);
  ~KIVDUXBSPSplitPolyhedronByPolyhedronOpe();
  // The members are raw pointers, one of them to a counted tree, so a memberwise copy would share
  // references nobody counted.
  KIVDUXBSPSplitPolyhedronByPolyhedronOpe(const KIVDUXBSPSplitPolyhedronByPolyhedronOpe&) = delete;
  KIVDUXBSPSplitPolyhedronByPolyhedronOpe& operator=(const KIVDUXBSPSplitPolyhedronByPolyhedronOpe&) = delete;

  // The shapes are not checked here; both flags start false, so convexity must be stated by the
  // caller.
  void SetConvexityOperand(bool convexA, bool convexB) {
    m_ConvexityA = convexA;
    m_ConvexityB = convexB;
  }
  // Stores the bare pointer without adding a reference here.
  void SetPlaneSelector(KIVDUXBSPPlaneSelector* selector) { m_PlaneSelector = selector; }

  KIVDUXErrorTypes Run();

  // No reference added.
  KIVDUXBSPPolyhedron* GetResultPolyhedronIn() const { return m_ResultIn; }
  KIVDUXBSPPolyhedron* GetResultPolyhedronOut() const { return m_ResultOut; }
  KIVDUXBSPPolyhedron* GetResultPolyhedronCoplanarSameOrient() const { return m_ResultCoplanarSame; }
  KIVDUXBSPPolyhedron* GetResultPolyhedronCoplanarOppositeOrient() const { return m_ResultCoplanarOpposite; }

private:
  KIVDUXErrorTypes ConvertBToTree();

  KIVDUXBSPPolyhedron* m_A = nullptr;
  KIVDUXBSPPolyhedron* m_B = nullptr;
  // Null until a tree is given or built from m_B.
  KIVDUXBSPTree* m_BAsTree = nullptr;
  KIVDUXBSPPlaneSelector* m_PlaneSelector = nullptr;
  KIVDUXBSPPolyhedron* m_ResultIn = nullptr;
  KIVDUXBSPPolyhedron* m_ResultOut = nullptr;
  KIVDUXBSPPolyhedron* m_ResultCoplanarSame = nullptr;
  KIVDUXBSPPolyhedron* m_ResultCoplanarOpposite = nullptr;
  bool m_ConvexityA = false;
  bool m_ConvexityB = false;
};
KIVDUX_EXPORTED_END
