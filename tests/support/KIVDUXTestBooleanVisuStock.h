#pragma once
// A box stock whose display polygons the boolean keeps, and the checks made after each
// boolean: the kept display against independent truth, against a display computed from
// scratch, and against what the display listener was told.
#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVMathBox.h"

#include <string>
#include <vector>


// A box tree of matter with its display computed; the listener, when given, is shown
// that display.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanVisuMakeStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                              KIVDUXTestBooleanVisuListener* listener);

// What the operator says it changed.
struct KIVDUXTestBooleanVisuFlags {
  bool treeModified = false;
  bool visuModified = false;
};

typedef std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> KIVDUXTestBooleanVisuPolygons;

// One boolean of the tree with one polyhedron, display upkeep on. The intersection result
// goes to result when given, with one reference per entry for the caller.
KIVDUXErrorTypes KIVDUXTestBooleanVisuRun(KIVDUXBSPTree& tree, KIVDUXBSPPolyhedron* operand, bool convex,
                                          KIVDUXBSPBooleanOperationType operation, KIVDUXBSPVisuCallback* listener,
                                          KIVDUXTestBooleanVisuPolygons* result = nullptr,
                                          KIVDUXTestBooleanVisuFlags* flags = nullptr);
KIVDUXErrorTypes KIVDUXTestBooleanVisuRunBox(KIVDUXBSPTree& tree, const KIVMathBox& box,
                                             KIVDUXBSPBooleanOperationType operation, KIVDUXBSPVisuCallback* listener,
                                             KIVDUXTestBooleanVisuFlags* flags = nullptr);

// What is wrong with the tree's kept display: inward or off-axis polygons, an open surface,
// an inner node holding a display without polygons,
// faces other than truth's, faces other than those of a display computed from scratch,
// and (with a listener) events that do not lead to the kept polygons. Empty when all is well.
std::vector<std::string> KIVDUXTestBooleanVisuCheck(const KIVDUXBSPTree& tree, const KIVDUXTestBooleanVisuFaces& truth,
                                                    KIVDUXTestBooleanVisuListener* listener);

std::string KIVDUXTestBooleanVisuDescribe(const KIVDUXTestBooleanVisuFaces& faces);
