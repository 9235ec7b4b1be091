#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

class KIVDUXBSPObjectFactory;
class KIVDUXBSPTree;
class KIVDUXPerfo;

// Makes the display polygons of a tree's inner nodes one closed surface, in place:
// coinciding vertex objects become one object, and every vertex lying strictly inside an
// edge of another display polygon of its plane becomes a vertex of that polygon too. No
// plane or point is created; the tree's nodes are left as they are. The loops always run
// in parallel, whatever the serial switch says, and give the same edit in any schedule.
class KIVDUXBSPTreeVisuClosureOperator {
public:
  explicit KIVDUXBSPTreeVisuClosureOperator(KIVDUXBSPTree* tree);

  // Kept for the callers that hand their factory to every operator; no stage uses it.
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  void SetSpy(KIVDUXPerfo* spy) { m_Spy = spy; }

  // 1 without a tree, else 0.
  KIVDUXErrorTypes Run();

private:
  KIVDUXErrorTypes AllInOnce();

  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPTree* m_Tree = nullptr;
  KIVDUXPerfo* m_Spy = nullptr;
};
KIVDUX_EXPORTED_END
