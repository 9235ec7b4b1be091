#include "KIVHULMDEDBSPCustomSpatialPartition.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"
#include "KIVHULMDEDBSPSpatialPartition.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {
const char* const kSubdivide = "KIVHULMDEDBSPCustomSpatialPartition::Subdivide";

// Centres of the balanced cutting order, counted from 1: the middle slice boundary
// first, then the middles of the lower and upper halves, then the rest.
constexpr int kBalancedOrder[] = {4, 2, 1, 3, 6, 5, 7};

// Axis of the plane's largest coefficient in absolute value; on ties the later of
// y and z, and x before z, as with signed coefficients.
int GetCuttingAxis(const KIVDUXBSPPlane* plane) {
  const double a = std::fabs(plane->GetCoefficient(0));
  const double b = std::fabs(plane->GetCoefficient(1));
  const double c = std::fabs(plane->GetCoefficient(2));
  if (b > c) return b > a ? 1 : 0;
  return a > c ? 0 : 2;
}

// A group of candidate planes around one centre (candidate indices).
struct PlaneGroup {
  size_t centre = 0;
  std::vector<size_t> members;
  bool settled = false;
};
}  // namespace

KIVHULMDEDBSPCustomSpatialPartition::KIVHULMDEDBSPCustomSpatialPartition(KIVDUXBSPTreeNode* node,
                                                                         KIVDUXBSPObjectFactory* factory,
                                                                         const CountedPlanes& countedPlanes,
                                                                         const KIVMathBox& globalBox)
    : m_Node(node), m_Factory(factory), m_CountedPlanes(countedPlanes), m_GlobalBox(globalBox) {
  if (m_Node) m_Node->AddRef();
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = globalBox.high[axis] - globalBox.low[axis];
}

KIVHULMDEDBSPCustomSpatialPartition::KIVHULMDEDBSPCustomSpatialPartition(
    const KIVHULMDEDBSPCustomSpatialPartition& other)
    : m_Node(other.m_Node),
      m_Factory(other.m_Factory),
      m_CountedPlanes(other.m_CountedPlanes),
      m_GlobalBox(other.m_GlobalBox) {
  if (m_Node) m_Node->AddRef();
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = other.m_Extents[axis];
}

KIVHULMDEDBSPCustomSpatialPartition& KIVHULMDEDBSPCustomSpatialPartition::operator=(
    const KIVHULMDEDBSPCustomSpatialPartition& other) {
  if (this == &other) return *this;
  KIVDUXBSPTreeNode::Replace(m_Node, other.m_Node);
  m_Factory = other.m_Factory;
  m_CountedPlanes = other.m_CountedPlanes;
  m_GlobalBox = other.m_GlobalBox;
  for (int axis = 0; axis < 3; ++axis) m_Extents[axis] = other.m_Extents[axis];
  return *this;
}

KIVHULMDEDBSPCustomSpatialPartition::~KIVHULMDEDBSPCustomSpatialPartition() {
  KIVDUXBSPTreeNode::ReleaseObject(std::exchange(m_Node, nullptr));
}

int KIVHULMDEDBSPCustomSpatialPartition::GetMaxNbCuttingPlanes() {
  double x = 1.0;
  int count = 1;
  do {
    x *= 0.5;
    count *= 2;
  } while (x > 0.2);
  return count - 1;
}

double KIVHULMDEDBSPCustomSpatialPartition::GetHeight(const KIVDUXBSPPlane* plane) {
  return -plane->GetCoefficient(3) / plane->GetCoefficient(2);
}

void KIVHULMDEDBSPCustomSpatialPartition::SplitABoxByAPlane(const KIVMathBox& box, const KIVDUXBSPPlane* plane,
                                                            KIVMathBox& upper, KIVMathBox& lower) {
  if (!plane) return;
  const int axis = GetCuttingAxis(plane);
  const double position = -plane->GetCoefficient(3) / plane->GetCoefficient(axis);
  upper = box;
  lower = box;
  upper.set = lower.set = true;
  upper.low[axis] = position;
  lower.high[axis] = position;
}

std::vector<KIVDUXBSPPlane*> KIVHULMDEDBSPCustomSpatialPartition::ChoosePlanes(const CountedPlanes& counted) const {
  const size_t maxPlanes = static_cast<size_t>(GetMaxNbCuttingPlanes());
  const size_t nbPlanes = counted.size();
  std::vector<KIVDUXBSPPlane*> cutting;
  if (nbPlanes <= maxPlanes) {
    for (const auto& entry : counted) cutting.push_back(entry.first);
    return cutting;
  }
  KIVPYXOutput::GetOut() << kSubdivide << ", choice of " << static_cast<int32_t>(maxPlanes) << " planes among "
                         << static_cast<uint64_t>(nbPlanes) << KIVPYXEndl;

  // Every plane tied with the first (highest) count comes in, and at least maxPlanes.
  std::vector<KIVDUXBSPPlane*> candidates;
  const int firstCount = counted.front().second;
  for (size_t i = 0; i < nbPlanes; ++i) {
    if (candidates.size() >= maxPlanes && counted[i - 1].second != firstCount) break;
    candidates.push_back(counted[i].first);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q) {
    return GetHeight(p) < GetHeight(q);
  });

  const size_t nbCandidates = candidates.size();
  std::vector<PlaneGroup> groups(maxPlanes);
  for (size_t j = 0; j < maxPlanes; ++j) groups[j].centre = j * nbCandidates / maxPlanes;

  if (nbPlanes > 2 * maxPlanes) {
    for (size_t i = 0; i < nbCandidates; ++i) {
      const double height = GetHeight(candidates[i]);
      size_t nearest = 0;
      double best = std::fabs(height - GetHeight(candidates[groups[0].centre]));
      for (size_t t = 1; t < maxPlanes; ++t) {
        const double distance = std::fabs(height - GetHeight(candidates[groups[t].centre]));
        if (distance <= best) {  // the later centre wins ties
          best = distance;
          nearest = t;
        }
      }
      groups[nearest].members.push_back(i);
    }
    // A centre that lost all its planes to a later centre of the same height has no
    // mean: it takes no part in the refinement and cuts nothing.
    for (PlaneGroup& group : groups) group.settled = group.members.empty();
    // Memberships never change, so a moved group settles on the next pass: the bound
    // is never reached.
    long previousFirstUnsettled = -1;
    for (size_t pass = 0; pass <= 2 * maxPlanes; ++pass) {
      for (PlaneGroup& group : groups) {
        if (group.settled) continue;
        size_t sum = 0;
        for (size_t member : group.members) sum += member;
        const size_t mean = sum / group.members.size();
        if (mean == group.centre) group.settled = true;
        else group.centre = mean;
      }
      long firstUnsettled = -1;
      for (size_t t = 0; t < maxPlanes && firstUnsettled < 0; ++t)
        if (!groups[t].settled) firstUnsettled = static_cast<long>(t);
      if (firstUnsettled < 0 || firstUnsettled == previousFirstUnsettled) break;
      previousFirstUnsettled = firstUnsettled;
    }
  }

  for (int t : kBalancedOrder) {
    const PlaneGroup& group = groups[static_cast<size_t>(t - 1)];
    if (nbPlanes > 2 * maxPlanes && group.members.empty()) continue;
    cutting.push_back(candidates[group.centre]);
  }
  return cutting;
}

KIVDUXErrorTypes KIVHULMDEDBSPCustomSpatialPartition::Subdivide(double ratio) {
  if (!m_Node) return KIVDUXLogNullPointer("m_Node", kSubdivide, KIVDUX_SOURCE, 172);
  if (!m_Node->IsALeaf())
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPCustomSpatialPartition::Subdivide : the node is not a leaf",
                          kSubdivide, KIVDUX_SOURCE, 174);
  if (!KIVHULMDEDBSPSpatialPartition::IsPartitionableBox(m_GlobalBox) ||
      !KIVHULMDEDBSPSpatialPartition::IsPartitionableRatio(ratio))
    return KIVDUXLogError(KIVDUXFailure, "KIVHULMDEDBSPCustomSpatialPartition::Subdivide : bad box or ratio",
                          kSubdivide, KIVDUX_SOURCE, 178);
  // Heights are -d / c and cell boxes are cut across z: only an exactly horizontal plane
  // has one height over the whole box. A tilted one would leave boxes that no longer match
  // their cells, and later planes would be placed in the wrong cell: such planes are left
  // out of the choice, and the horizontal ones still cut.
  CountedPlanes horizontal;
  horizontal.reserve(m_CountedPlanes.size());
  for (const auto& counted : m_CountedPlanes) {
    if (!counted.first) return KIVDUXLogNullPointer("CountedPlane", kSubdivide, KIVDUX_SOURCE, 183);
    if (counted.first->GetCoefficient(0) == 0.0 && counted.first->GetCoefficient(1) == 0.0 &&
        counted.first->GetCoefficient(2) != 0.0)
      horizontal.push_back(counted);
  }
  if (horizontal.size() != m_CountedPlanes.size())
    KIVDUXLogPlain(kSubdivide, " : " + std::to_string(m_CountedPlanes.size() - horizontal.size()) +
                                   " non horizontal planes ignored");
  const std::vector<KIVDUXBSPPlane*> cuttingPlanes = ChoosePlanes(horizontal);
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  const int previousPrecision = out.GetPrecision();
  out.SetPrecision(10);
  out << kSubdivide << ", m_GlobalBox zMin = " << m_GlobalBox.low[2] << ", zMax = " << m_GlobalBox.high[2]
      << KIVPYXEndl;
  for (size_t k = 0; k < cuttingPlanes.size(); ++k)
    out << kSubdivide << ", Plan #" << static_cast<uint64_t>(k + 1) << " z = " << GetHeight(cuttingPlanes[k])
        << KIVPYXEndl;
  out.SetPrecision(previousPrecision);

  std::vector<CellOfPartition> cells{{m_GlobalBox, m_Node, 0}};
  std::vector<const KIVDUXBSPPlane*> planesCut;
  for (KIVDUXBSPPlane* plane : cuttingPlanes) {
    // Equal planes (the same height counted twice, or in both orientations) cut once:
    // a second cut would only make an empty slice.
    const bool alreadyCut = std::any_of(planesCut.begin(), planesCut.end(), [plane](const KIVDUXBSPPlane* cut) {
      return KIVDUXBSPPredicates::ArePlanesCoincident(cut, plane) == KIVDUXTrue;
    });
    if (alreadyCut) continue;
    auto crossed = std::find_if(cells.begin(), cells.end(), [plane](const CellOfPartition& cell) {
      return KIVDUXBSPPredicates::IsCrossingOBB(plane, KIVMathOBB(cell.m_Box)) != 0;
    });
    if (crossed == cells.end()) continue;
    KIVMathBox upper, lower;
    SplitABoxByAPlane(crossed->m_Box, plane, upper, lower);
    const int axis = GetCuttingAxis(plane);
    // The box corners are rounded: a plane on a cell's face may seem to cross it, and
    // would leave a flat slice.
    if (!(upper.low[axis] > crossed->m_Box.low[axis] && lower.high[axis] < crossed->m_Box.high[axis])) continue;
    if (!crossed->m_Node) return KIVDUXLogNullPointer("CellNode", kSubdivide, KIVDUX_SOURCE, 220);
    KIVDUXBSPTreeNode* left = nullptr;
    KIVDUXBSPTreeNode* right = nullptr;
    KIVHULMDEDBSPSpatialPartition::CutSpatialCell(crossed->m_Node, plane, left, right);
    planesCut.push_back(plane);
    // The right child stands for the front of the plane: the upper box for an upward
    // normal, the lower box for a downward one.
    const bool upward = plane->GetCoefficient(axis) > 0.0;
    const uint32_t depth = crossed->m_Depth + 1;
    *crossed = {upward ? lower : upper, left, depth};
    cells.push_back({upward ? upper : lower, right, depth});
  }

  // Every slice is an empty leaf before any is partitioned, so a failure leaves no
  // open cell behind.
  for (const CellOfPartition& cell : cells) cell.m_Node->SetMatterSide(KIVDUXBSPTreeNode::OutSide);
  for (const CellOfPartition& cell : cells) {
    KIVHULMDEDBSPSpatialPartition partition(cell.m_Node, m_Factory, cell.m_Box);
    const KIVDUXErrorTypes result = partition.Subdivide(ratio);
    if (result != KIVDUXNoError) {
      KIVDUXLogPlain(kSubdivide, " : error in PartitionOper.Subdivide !!!");
      return result;
    }
  }
  return KIVDUXNoError;
}
