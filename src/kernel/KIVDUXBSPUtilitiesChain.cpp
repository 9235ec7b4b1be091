#include "KIVDUXBSPNodeGrowth.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTrace.h"

namespace KIVDUXBSPUtilities {

void AddAPlane(KIVDUXBSPPlane*& plane, KIVDUXBSPTreeNode*& node, bool continueInFront, double tolerance) {
  if (!plane) return;
  // The reference is the caller's on entry and ours from here: whatever happens below,
  // it is released once and the caller's pointer comes back null.
  KIVDUXScopedRef<KIVDUXBSPPlane> held = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(plane);
  plane = nullptr;
  if (!node) return;
  if (held->GetNormal().SquareNorm() < tolerance) {
    KIVDUXLogPlain("KIVDUXBSPUtilities::AddAPlane", " : remove plane with pitchoun normal !!");
    return;
  }
  const KIVDUXBSPTreeNode::MatterSide behind =
      continueInFront ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::OpenSide;
  const KIVDUXBSPTreeNode::MatterSide inFront =
      continueInFront ? KIVDUXBSPTreeNode::OpenSide : KIVDUXBSPTreeNode::OutSide;
  KIVDUXBSPTreeNode* left = nullptr;
  KIVDUXBSPTreeNode* right = nullptr;
  // Without memory for the children the chain stays as it was, like a dropped plane.
  if (KIVDUXBSPGrowNode(node, held.Get(), behind, inFront, left, right) != KIVDUXNoError) return;
  node = continueInFront ? right : left;
}

}  // namespace KIVDUXBSPUtilities
