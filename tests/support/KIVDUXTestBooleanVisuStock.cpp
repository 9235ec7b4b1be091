/*
 * Prepares a box stock with its display, runs single booleans on it and checks the display that
 * results. The same listener goes through all three stages: it is seeded with the first kept
 * polygons, notified during the runs, then replayed and compared with the tree by the check. A
 * listener that was not seeded would report the removal of an initial polygon as a problem.
 */
#include "KIVDUXTestBooleanVisuStock.h"

#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXTestBoolean.h"
#include "KIVMathOBB.h"

#include <map>
#include <sstream>

KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestBooleanVisuMakeStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                              KIVDUXTestBooleanVisuListener* listener) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXTestBooleanBoxStock(factory, box);
  KIVDUXBSPVisuOperator visu(*tree, nullptr);
  visu.m_ObjectFactory = factory;
  // The factory and this option are set before Run, which computes the display.
  visu.SetRemoveExistingVisu();
  visu.Run();
  // Show logs no event, so a later replay starts from this display and holds only what the runs
  // changed.
  if (listener) listener->Show(KIVDUXTestBooleanVisuKeptSurface(*tree).polygons);
  return tree;
}

// On a refused operand or an unhandled operation, returns before flags and result are written.
// After a run they are filled whatever its code, so the caller looks at the code first.
KIVDUXErrorTypes KIVDUXTestBooleanVisuRun(KIVDUXBSPTree& tree, KIVDUXBSPPolyhedron* operand, bool convex,
                                          KIVDUXBSPBooleanOperationType operation, KIVDUXBSPVisuCallback* listener,
                                          KIVDUXTestBooleanVisuPolygons* result,
                                          KIVDUXTestBooleanVisuFlags* flags) {
  KIVDUXBSPBooleanOperator boolean;
  boolean.SetObjectFactory(tree.GetFactory());
  boolean.SetFirstOperand(&tree, nullptr, nullptr);
  KIVDUXErrorTypes code = boolean.SetSecondOperand(operand, nullptr, convex, nullptr);
  if (code != KIVDUXNoError) return code;
  // The listener has to be in place before the run that notifies it.
  boolean.SetVisuCallback(listener);
  switch (operation) {
    case KIVDUXBSPBooleanIntersection: code = boolean.RunIntersection(1, nullptr); break;
    case KIVDUXBSPBooleanIntersectionWithoutModification:
      code = boolean.RunIntersectionNoModification(1, nullptr);
      break;
    case KIVDUXBSPBooleanUnion: code = boolean.RunUnion(1, nullptr); break;
    case KIVDUXBSPBooleanDifference: code = boolean.RunSubstract(1, nullptr); break;
    default: return KIVDUXUnhandledCase;
  }
  if (flags) {
    flags->treeModified = boolean.IsTreeModified();
    flags->visuModified = boolean.IsVisuModified();
  }
  if (result)
    for (const auto& entry : boolean.GetResultIntersection()) {
      // The operator is local and ends with this function, so each polygon gets a reference of its
      // own that goes into result with the entry.
      entry.first->AddRef();
      result->push_back({entry.first, static_cast<KIVDUXOrientation>(entry.second)});
    }
  return code;
}

KIVDUXErrorTypes KIVDUXTestBooleanVisuRunBox(KIVDUXBSPTree& tree, const KIVMathBox& box,
                                             KIVDUXBSPBooleanOperationType operation, KIVDUXBSPVisuCallback* listener,
                                             KIVDUXTestBooleanVisuFlags* flags) {
  // The scoped reference keeps the operand alive until the run has returned.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> operand =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), tree.GetFactory()));
  return KIVDUXTestBooleanVisuRun(tree, operand.Get(), true, operation, listener, nullptr, flags);
}

// Writes each face as axis, direction, position and area: an area of 4 facing up the z axis at 3/2
// gives " z+@3/2:4". The leading space lets the text follow a label directly.
std::string KIVDUXTestBooleanVisuDescribe(const KIVDUXTestBooleanVisuFaces& faces) {
  std::ostringstream text;
  for (const auto& face : faces)
    text << " " << "xyz"[face.first.axis] << (face.first.outward > 0 ? "+" : "-") << "@" << face.first.value.get_str()
         << ":" << face.second.get_str();
  return text.str();
}

// Gathers every problem instead of stopping at the first. Both the kept display and one recomputed
// from the tree are held against the truth: if only the kept one differs, the upkeep of the
// display is the place to look; if both differ, the tree itself is suspect.
std::vector<std::string> KIVDUXTestBooleanVisuCheck(const KIVDUXBSPTree& tree, const KIVDUXTestBooleanVisuFaces& truth,
                                                    KIVDUXTestBooleanVisuListener* listener) {
  std::vector<std::string> problems;
  const KIVDUXTestBooleanVisuSurface kept = KIVDUXTestBooleanVisuKeptSurface(tree);
  const KIVDUXTestBooleanVisuSurface recomputed = KIVDUXTestBooleanVisuRecomputedSurface(tree);
  int emptyDisplays = 0;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    // An inner node may have no display at all, but one without polygons counts as a problem.
    // Leaves are not looked at.
    if (!node->IsALeaf() && node->GetVisuPolyhedron() && node->GetVisuPolyhedron()->GetNbPolygons() == 0)
      ++emptyDisplays;
  });
  if (emptyDisplays) problems.push_back(std::to_string(emptyDisplays) + " inner nodes hold an empty display");
  if (kept.inward) problems.push_back(std::to_string(kept.inward) + " kept polygons point inwards");
  if (kept.unsupported) problems.push_back(std::to_string(kept.unsupported) + " kept polygons are not axis-aligned");
  if (!kept.closed) problems.push_back("the kept polygons do not close");
  // Areas and positions are rationals, so this comparison has no tolerance.
  if (kept.faces != truth)
    problems.push_back("kept faces" + KIVDUXTestBooleanVisuDescribe(kept.faces) + "\n  truth" +
                       KIVDUXTestBooleanVisuDescribe(truth));
  if (recomputed.faces != truth)
    problems.push_back("recomputed faces" + KIVDUXTestBooleanVisuDescribe(recomputed.faces) + "\n  truth" +
                       KIVDUXTestBooleanVisuDescribe(truth));
  if (listener) {
    // Must come before GetShown, which otherwise would still give the state before the run.
    // Inconsistent events land in the same list of problems.
    listener->PlayEvents(problems);
    std::map<KIVDUXBSPPolygon*, int> shown;
    // Counts instead of a plain set, so a polygon kept twice must also have been shown twice.
    for (KIVDUXBSPPolygon* polygon : kept.polygons) ++shown[polygon];
    // Compares the polygons themselves, while the message gives only the numbers of distinct ones;
    // the two numbers can be equal and the sets still differ.
    if (shown != listener->GetShown())
      problems.push_back("the listener was told of " + std::to_string(listener->GetShown().size()) +
                         " shown polygons, the tree shows " + std::to_string(shown.size()));
  }
  return problems;
}
