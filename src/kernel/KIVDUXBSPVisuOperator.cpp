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

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {
constexpr const char* kGroup = "KIVDUXBSPVisuOperator";
constexpr const char* kTaskName = "KIVDUXBSPVisuOperator::ComputeVisuFromSHPClassification::ComputeNodeVisu";

typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// An ancestor's plane may be the same point set held as another object: the plane
// of the opposite orientation (a face shared by two solids) is a distinct factory plane.
// Mother links form chains towards a root; the bound only guards a corrupted cycle.
constexpr uint64_t kMaxMotherChainLength = UINT32_MAX;

bool HasAncestorOnPlane(const KIVDUXBSPTreeNode* node, const KIVDUXBSPPlane* plane) {
  uint64_t steps = 0;
  for (const KIVDUXBSPTreeNode* ancestor = node->GetMother(); ancestor && steps < kMaxMotherChainLength;
       ancestor = ancestor->GetMother(), ++steps) {
    const KIVDUXBSPPlane* other = ancestor->GetPlane();
    if (other == plane) return true;
    if (other && other->GetSharingHash() == plane->GetSharingHash() &&
        KIVDUXBSPPredicates::ArePlanesCoincident(other, plane) == KIVDUXTrue)
      return true;
  }
  return false;
}

// Tasks of one level may fail at once: the first code is the one the run returns.
void KeepFirstFailure(std::atomic<int32_t>& firstFailure, KIVDUXErrorTypes code) {
  if (code == KIVDUXNoError) return;
  int32_t expected = KIVDUXNoError;
  firstFailure.compare_exchange_strong(expected, code);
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
  const KIVDUXErrorTypes err = ComputeVisu();
  if (m_Perfo) m_Perfo->StopTimer(kGroup, "ComputeVisu");
  return err;
}

KIVDUXErrorTypes KIVDUXBSPVisuOperator::ComputeVisu() { return ComputeVisuFromSHPClassification(); }

KIVDUXErrorTypes KIVDUXBSPVisuOperator::ComputeVisuFromSHPClassification() {
  // Sharing hashes of the planes met so far: equal for both orientations of a plane, so
  // the walk up to the ancestors is taken only when a coincident plane may be above.
  std::unordered_set<uint64_t> planesSeen;
  std::atomic<int32_t> firstFailure{KIVDUXNoError};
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
          // A node left without cell by its mother's cut lies in empty space: neither it
          // nor its subtree has surface to show. Without a cell for any other reason the
          // node is a failure, and the subtrees below, which may hold cells of their
          // own, are still shown.
          // The cut of the regions on the way down stops at the first empty cell: the
          // node lies in it when some node on its way up has no cell below a mother
          // that has one (a node on a plane repeated from an ancestor is walked through).
          bool inEmptyCell = false;
          for (const KIVDUXBSPTreeNode* child = node; child->GetMother() && !child->IsRegionAvailable();
               child = child->GetMother())
            if (child->GetMother()->IsRegionAvailable()) inEmptyCell = true;
          if (inEmptyCell) {
            node->SetVisuPolyhedron(nullptr);
            continue;
          }
          if (!node->IsRegionAvailable())
            KeepFirstFailure(firstFailure, KIVDUXLogError(err != KIVDUXNoError ? err : KIVDUXFailure,
                                                          "KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode", kTaskName,
                                                          KIVDUX_SOURCE, 238));
          else
            node->SetVisuPolyhedron(nullptr);
        } else {
          // Shared by the task's copies until it runs: a task that is never scheduled
          // releases the piece with its last copy.
          auto piece = std::make_shared<PolyhedronRef>(PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron()));
          (*piece)->AddAPolygon(subHyperplane, 1);
          // The task reads the subtree below the node and writes only the node's display
          // polyhedron; the sub-hyperplanes computed meanwhile write other fields.
          tasks.Run([this, piece, node, &firstFailure] {
            KeepFirstFailure(firstFailure, ClassifySubHyperplane(piece->Detach(), node));
          });
        }
      }
      next.push_back(node->GetLeftChild());
      next.push_back(node->GetRightChild());
    }
    // The next level's sub-hyperplane computations write regions below these nodes.
    tasks.Wait();
    level.swap(next);
  }
  return static_cast<KIVDUXErrorTypes>(firstFailure.load());
}

// Takes over the reference to subHyperplane.
KIVDUXErrorTypes KIVDUXBSPVisuOperator::ClassifySubHyperplane(KIVDUXBSPPolyhedron* subHyperplane,
                                                              KIVDUXBSPTreeNode* node) const {
  PolyhedronRef piece = PolyhedronRef::Adopt(subHyperplane);
  if (!piece) return KIVDUXNoError;
  KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(piece.Get(), node);
  classifier.SetObjectFactory(m_ObjectFactory);
  const KIVDUXErrorTypes err = classifier.Run();
  if (err != KIVDUXNoError) return KIVDUXLogError(err, "KIVDUXBSPClassifyPolyhedronInTreeOpe::Run", kTaskName, KIVDUX_SOURCE, 153);
  KIVDUXBSPPolyhedron* same = classifier.GetOnBorderWithSameOrientationParts();
  KIVDUXBSPPolyhedron* opposite = classifier.GetOnBorderWithOppositeOrientationParts();
  if (!same && !opposite) {
    // No surface on this node any more: an old display polyhedron would be a ghost face.
    node->SetVisuPolyhedron(nullptr);
    return KIVDUXNoError;
  }
  PolyhedronRef display = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  AppendPolygons(*display, same, 1);
  AppendPolygons(*display, opposite, -1);
  node->SetVisuPolyhedron(display.Get());
  return KIVDUXNoError;
}
