#include "KIVDUXBSPBooleanOperator.h"

// Display upkeep of the boolean: first stand-in, which keeps every node's display as it
// was. The task releases what its record holds.

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateVisuInNodeAsync(UpdateVisuInNodeAsyncStr* record) {
  delete record;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateVisuInNode(UpdateVisuInNodeStr&, SplitJournalAsyncStr&) {
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateExistingPV(const KIVDUXBSPPolyhedron&, KIVDUXBSPPolyhedron&,
                                                            KIVDUXBSPConvexity, KIVDUXBSPPolyhedron*,
                                                            KIVDUXBSPPolyhedron*, KIVDUXBSPPolyhedron*,
                                                            SplitJournalAsyncStr&, KIVDUXBSPTree*,
                                                            KIVDUXBSPPolyhedron*&) {
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::AddNewPVInNode(KIVDUXBSPTreeNode&, KIVDUXBSPPolyhedron&,
                                                          KIVDUXBSPPolyhedron*, KIVDUXBSPPolyhedron*&) {
  return KIVDUXNoError;
}
