#include "KIVDUXBSPVisuOperator.h"

#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <unordered_set>
#include <vector>

namespace {
constexpr const char* kGroup = "KIVDUXBSPVisuOperator";
constexpr const char* kTaskName = "KIVDUXBSPVisuOperator::ComputeVisuFromSHPClassification::ComputeNodeVisu";

typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// An ancestor's plane may be the same point set held as another object: the plane
// of the opposite orientation (a face shared by two solids) is a distinct factory plane.
bool HasAncestorOnPlane(const KIVDUXBSPTreeNode* node, const KIVDUXBSPPlane* plane) {
  for (const KIVDUXBSPTreeNode* ancestor = node->GetMother(); ancestor; ancestor = ancestor->GetMother()) {
    const KIVDUXBSPPlane* other = ancestor->GetPlane();
    if (other == plane) return true;
    if (other && other->GetSharingHash() == plane->GetSharingHash() &&
        KIVDUXBSPPredicates::ArePlanesCoincident(other, plane) == KIVDUXTrue)
      return true;
  }
  return false;
}

void AppendPolygons(KIVDUXBSPPolyhedron& display, const KIVDUXBSPPolyhedron* parts, KIVDUXOrientation orientation) {
  if (!parts) return;
  for (int k = 0; k < parts->GetNbPolygons(); ++k)
    if (KIVDUXBSPPolygon* polygon = parts->GetPolygon(k)) display.AddAPolygon(polygon, orientation);
}
}  // namespace

KIVDUXBSPVisuOperator::KIVDUXBSPVisuOperator(KIVDUXBSPTree& tree, KIVDUXPerfo* spy) : m_Tree(&tree), m_Perfo(spy) {}

KIVDUXBSPVisuOperator::~KIVDUXBSPVisuOperator() {
  m_Perfo = nullptr;
  m_ObjectFactory = nullptr;
}

KIVDUXErrorTypes KIVDUXBSPVisuOperator::Run() {
  KIVPYXOutput::GetOut() << "\t--> Passage dans " << "KIVDUXBSPVisuOperator::Run" << KIVPYXEndl;
  if (m_RemoveExistingVisu) {
    if (m_Perfo) m_Perfo->StartTimer(kGroup, "CleanVisu", 0);
    m_Tree->IterateOverNodeAndCallFunction([](KIVDUXBSPTreeNode* node, bool&) { node->SetVisuPolyhedron(nullptr); });
    if (m_Perfo) m_Perfo->StopTimer(kGroup, "CleanVisu");
  }
  if (m_Perfo) m_Perfo->StartTimer(kGroup, "ComputeVisu", 0);
  ComputeVisu();
  if (m_Perfo) m_Perfo->StopTimer(kGroup, "ComputeVisu");
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPVisuOperator::ComputeVisu() { return ComputeVisuFromSHPClassification(); }

KIVDUXErrorTypes KIVDUXBSPVisuOperator::ComputeVisuFromSHPClassification() {
  // Sharing hashes of the planes met so far: equal for both orientations of a plane, so
  // the walk up to the ancestors is taken only when a coincident plane may be above.
  std::unordered_set<uint64_t> planesSeen;
  std::vector<KIVDUXBSPTreeNode*> level{m_Tree->GetRootNode()};
  std::vector<KIVDUXBSPTreeNode*> next;
  while (!level.empty()) {
    next.clear();
    next.reserve(2 * level.size());
    // With the serial switch set, every task runs at once in this thread.
    KIVDUXTaskGroup tasks(true);
    for (KIVDUXBSPTreeNode* node : level) {
      if (!node || node->IsALeaf()) continue;
      KIVDUXBSPPlane* plane = node->GetPlane();
      // A plane repeated from an ancestor lies on the boundary of this node's cell: its
      // surface there was already found by that ancestor.
      const bool repeatedPlane = plane && !planesSeen.insert(plane->GetSharingHash()).second &&
                                 HasAncestorOnPlane(node, plane);
      if (!repeatedPlane) {
        KIVDUXBSPPolygon* subHyperplane = nullptr;
        const KIVDUXErrorTypes err =
            KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*m_Tree, node, subHyperplane, nullptr, m_ObjectFactory);
        if (!subHyperplane) {
          // A plane that misses the node's known cell is legitimate: the node shows
          // nothing, and the surface below it is still looked for.
          if (!node->IsRegionAvailable()) {
            KIVDUXLogError(err != KIVDUXNoError ? err : KIVDUXFailure, "KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode",
                           kTaskName, KIVDUX_SOURCE, 238);
            continue;
          }
          node->SetVisuPolyhedron(nullptr);
        } else {
          KIVDUXBSPPolyhedron* piece = new KIVDUXBSPPolyhedron();
          piece->AddAPolygon(subHyperplane, 1);
          // The task reads the subtree below the node and writes only the node's display
          // polyhedron; the sub-hyperplanes computed meanwhile write other fields.
          tasks.Run([this, piece, node] { ClassifySubHyperplane(piece, node); });
        }
      }
      next.push_back(node->GetLeftChild());
      next.push_back(node->GetRightChild());
    }
    // The next level's sub-hyperplane computations write regions below these nodes.
    tasks.Wait();
    level.swap(next);
  }
  return KIVDUXNoError;
}

// Takes over the reference to subHyperplane.
void KIVDUXBSPVisuOperator::ClassifySubHyperplane(KIVDUXBSPPolyhedron* subHyperplane, KIVDUXBSPTreeNode* node) const {
  PolyhedronRef piece = PolyhedronRef::Adopt(subHyperplane);
  if (!piece) return;
  KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), node);
  classifier.SetObjectFactory(m_ObjectFactory);
  const KIVDUXErrorTypes err = classifier.Run();
  if (err != KIVDUXNoError) {
    KIVDUXLogError(err, "KIVDUXBSPClassifyPolyhedronInTreeOpe::Run", kTaskName, KIVDUX_SOURCE, 153);
    return;
  }
  KIVDUXBSPPolyhedron* same = classifier.GetOnBorderWithSameOrientationParts();
  KIVDUXBSPPolyhedron* opposite = classifier.GetOnBorderWithOppositeOrientationParts();
  if (!same && !opposite) {
    // No surface on this node any more: an old display polyhedron would be a ghost face.
    node->SetVisuPolyhedron(nullptr);
    return;
  }
  PolyhedronRef display = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  AppendPolygons(*display, same, 1);
  AppendPolygons(*display, opposite, -1);
  node->SetVisuPolyhedron(display.Get());
}
