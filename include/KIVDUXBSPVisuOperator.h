#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;
class KIVDUXBSPTreeNode;
class KIVDUXPerfo;

// Computes the display polyhedron of every inner node of a tree: the pieces of the
// node's sub-hyperplane that lie on the surface of the solid, oriented outwards. The
// tree is walked level by level; the sub-hyperplanes of a level are computed in the
// calling thread, and each node's pieces are then sorted by a task of its own.
class KIVDUXBSPVisuOperator {
public:
  KIVDUXBSPVisuOperator(KIVDUXBSPTree& tree, KIVDUXPerfo* spy);
  ~KIVDUXBSPVisuOperator();
  KIVDUXBSPVisuOperator(const KIVDUXBSPVisuOperator&) = delete;
  KIVDUXBSPVisuOperator& operator=(const KIVDUXBSPVisuOperator&) = delete;

  void SetRemoveExistingVisu() { m_RemoveExistingVisu = true; }
  KIVDUXErrorTypes Run();

  // Assigned directly by the callers that have one.
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;

private:
  KIVDUXBSPTree* m_Tree = nullptr;

public:
  bool m_RemoveExistingVisu = false;

private:
  KIVDUXErrorTypes ComputeVisu();
  KIVDUXErrorTypes ComputeVisuFromSHPClassification();
  KIVDUXErrorTypes ClassifySubHyperplane(KIVDUXBSPPolyhedron* subHyperplane, KIVDUXBSPTreeNode* node) const;

  KIVDUXPerfo* m_Perfo = nullptr;
};
KIVDUX_EXPORTED_END
