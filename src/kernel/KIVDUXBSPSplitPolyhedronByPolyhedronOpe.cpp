/*
 * Splits polyhedron A by the solid B into four sets of pieces: inside, outside, and lying on B's
 * border with the same or the opposite orientation. B arrives either as a polyhedron, which Run
 * first converts to a BSP tree, or as a ready tree. Run then classifies A down that tree from its
 * root and keeps the four results until the object dies or Run is called again.
 */
#include "KIVDUXBSPSplitPolyhedronByPolyhedronOpe.h"

#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTrace.h"

namespace {
constexpr const char* kRunName = "KIVDUXBSPSplitPolyhedronByPolyhedronOpe::Run";
}  // namespace

// A and B are only borrowed here: no reference is taken and the destructor releases neither, so
// the caller keeps both alive until Run has returned.
KIVDUXBSPSplitPolyhedronByPolyhedronOpe::KIVDUXBSPSplitPolyhedronByPolyhedronOpe(KIVDUXBSPPolyhedron* a,
                                                                                 KIVDUXBSPPolyhedron* b)
    : m_A(a), m_B(b) {}

KIVDUXBSPSplitPolyhedronByPolyhedronOpe::KIVDUXBSPSplitPolyhedronByPolyhedronOpe(KIVDUXBSPPolyhedron* a,
                                                                                 KIVDUXBSPTree* treeOfB)
    : m_A(a), m_BAsTree(treeOfB) {
  // Matches the release in the destructor, which treats a tree passed in and a tree built by
  // ConvertBToTree alike.
  if (m_BAsTree) m_BAsTree->AddRef();
}

KIVDUXBSPSplitPolyhedronByPolyhedronOpe::~KIVDUXBSPSplitPolyhedronByPolyhedronOpe() {
  KIVDUXBSPTree::ReleaseObject(m_BAsTree);
  KIVDUXBSPPolyhedron::ReleaseObject(m_ResultIn);
  KIVDUXBSPPolyhedron::ReleaseObject(m_ResultOut);
  KIVDUXBSPPolyhedron::ReleaseObject(m_ResultCoplanarSame);
  KIVDUXBSPPolyhedron::ReleaseObject(m_ResultCoplanarOpposite);
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPolyhedronOpe::ConvertBToTree() {
  KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*m_B, m_PlaneSelector);
  conversion.m_CheckInput = false;  // pieces made inside the library
  conversion.m_IsConvex = m_ConvexityB;
  const KIVDUXErrorTypes err = conversion.Run();
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "Conversion into BSP Tree failed", "KIVDUXBSPSplitPolyhedronByPolyhedronOpe::ConvertBToTree",
                          KIVDUX_SOURCE, 65);
  // The tree from GetTree is stored without a further AddRef; the destructor's release gives that
  // reference back.
  KIVDUXBSPTree::ReleaseObject(m_BAsTree);
  m_BAsTree = conversion.GetTree();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPolyhedronOpe::Run() {
  if (!m_A) return KIVDUXLogNullPointer("m_A", kRunName, KIVDUX_SOURCE, 72);
  if (!m_B && !m_BAsTree) return KIVDUXLogNullPointer("m_B", kRunName, KIVDUX_SOURCE, 75);
  // A tree kept from an earlier Run is used again, so B is converted once at most per object.
  if (!m_BAsTree) {
    const KIVDUXErrorTypes err = ConvertBToTree();
    if (err != KIVDUXNoError) return KIVDUXLogError(err, "Conversion to Tree Failed", kRunName, KIVDUX_SOURCE, 80);
  }
  if (!m_BAsTree || !m_BAsTree->GetRootNode()) return KIVDUXLogNullPointer("m_BAsTree", kRunName, KIVDUX_SOURCE, 83);
  KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(m_A, m_BAsTree->GetRootNode());
  classifier.SetObjectFactory(m_BAsTree->GetFactory());
  classifier.SetPolyhedronConvexity(m_ConvexityA);
  const KIVDUXErrorTypes err = classifier.Run();
  // The four results are replaced before the error is returned, so the caller must check the code
  // before using them.
  KIVDUXBSPPolyhedron::Replace(m_ResultIn, classifier.GetInParts());
  KIVDUXBSPPolyhedron::Replace(m_ResultOut, classifier.GetOutParts());
  KIVDUXBSPPolyhedron::Replace(m_ResultCoplanarSame, classifier.GetOnBorderWithSameOrientationParts());
  KIVDUXBSPPolyhedron::Replace(m_ResultCoplanarOpposite, classifier.GetOnBorderWithOppositeOrientationParts());
  return err;
}
