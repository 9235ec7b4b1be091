/*
 * Sweeps a tool over a range of trajectory intervals, calling RunInternal once per interval
 * between the manager's PreRun and PostRun. The shapes themselves come from variants of
 * RunInternal and DumpToolAsPolyhedronInternal; the versions here just answer KIVDUXUnhandledCase.
 * Helpers place the tool points along the path, unite several pieces into one polyhedron and fill
 * in the result's box and convexity. m_BoundingPlanes is state shared between these steps and is
 * emptied before each interval. The generator holds a reference on its tool and its trajectory.
 */
#include "KIVDUXBSPSweepGenerator.h"

#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPNewObject.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVPYXOutput.h"
#include "KIVDUXTrace.h"

#include <string>

// Shared by all generators; being atomic, the counters can be raised from several threads without
// a lock.
std::atomic<uint64_t> KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes{0};
std::atomic<uint64_t> KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes{0};

KIVDUXBSPSweepGenerator::KIVDUXBSPSweepGenerator(KIVDUXAnalyticalTool* tool, KIVVORNTrajectory::MoveType kind,
                                                 KIVDUXBSPSweepGeneratorManager* manager)
    : m_MoveKind(kind), m_Tool(tool), m_Manager(manager) {
  if (m_Tool) {
    m_Tool->AddRef();
    bool closed = false;
    bool convex = false;
    // IsUsable also fills closed and convex, but only its return value is kept. Without a tool the
    // flag keeps its initial value.
    m_IsToolUsable = m_Tool->IsUsable(closed, convex);
  }
}

KIVDUXBSPSweepGenerator::~KIVDUXBSPSweepGenerator() {
  KIVDUXBase::ReleaseObject(m_Tool);
  m_Tool = nullptr;
  m_ObjectFactory = nullptr;
  m_Manager = nullptr;
  KIVDUXBase::ReleaseObject(m_Trajectory);
  m_Trajectory = nullptr;
  KIVPYXOutput::GetOut() << "KIVDUXBSPSweepGenerator::~KIVDUXBSPSweepGenerator" << " : sweeper time = "
                         << m_SweeperTime << " , nb calls " << static_cast<int32_t>(m_NbCalls) << KIVPYXEndl;
}

// Gives up the piece's references and nulls both pointers, so the piece cannot be left pointing at
// an object it no longer holds.
void KIVDUXBSPSweepGenerator::ReleasePiece(PieceOfSweepResult_t& piece) {
  KIVDUXBSPPolyhedron::ReleaseObject(piece.m_Polyhedron);
  KIVDUXBSPTree::ReleaseObject(piece.m_Tree);
  piece.m_Polyhedron = nullptr;
  piece.m_Tree = nullptr;
}

// A null trajectory is ignored and the previous one stays in place. Otherwise the move kind given
// to the constructor is replaced by the trajectory's.
void KIVDUXBSPSweepGenerator::SetTrajectory(KIVVORNTrajectory* trajectory) {
  if (!trajectory) return;
  // Taken before the old reference is dropped: if the same trajectory is set again, a count of 1
  // goes to 2 and back to 1 instead of reaching 0.
  trajectory->AddRef();
  KIVDUXBase::ReleaseObject(m_Trajectory);
  m_Trajectory = trajectory;
  m_MoveKind = trajectory->GetTrajectoryType();
}

// Valid indices run from 0 to the number of points minus one; on false, point is left untouched.
bool KIVDUXBSPSweepGenerator::GetTrajectoryPoint(int i, KIVMathPoint& point) const {
  if (!m_Trajectory || i < 0) return false;
  const std::vector<KIVMathPoint>& points = m_Trajectory->GetAllPoints();
  if (static_cast<size_t>(i) >= points.size()) return false;
  point = points[static_cast<size_t>(i)];
  return true;
}

// The planes are forgotten, not released.
void KIVDUXBSPSweepGenerator::ClearBoundingPlanes() {
  for (KIVDUXBSPPlane*& plane : m_BoundingPlanes) plane = nullptr;
}

KIVDUXErrorTypes KIVDUXBSPSweepGenerator::RunInternal(int, int, SweepResult_t&, PlanePositionMap*,
                                                      KIVDUXBSPSilhouetteDescriptor*) {
  return KIVDUXUnhandledCase;
}

KIVDUXErrorTypes KIVDUXBSPSweepGenerator::DumpToolAsPolyhedronInternal(int, SweepResult_t&) {
  return KIVDUXUnhandledCase;
}

namespace {
// The result trees keep only what the boolean reads: the root's region (marked stale),
// no sub-hyperplane and no inner region.
void TrimSweepTree(KIVDUXBSPTree& tree) {
  KIVDUXBSPTreeNode* root = tree.GetRootNode();
  tree.IterateOverNodeAndCallFunction([root](KIVDUXBSPTreeNode* node, bool&) {
    node->SetSubHyperplane(nullptr);
    if (node != root) node->SetBoundaryPolyhedron(nullptr);
    node->SetRegionIsUpToDate(false);
  });
}
}  // namespace

// The range is half open: start 2 and end 5 sweep the intervals (2,3), (3,4) and (4,5), all into
// the same result. A failing interval returns at once, before its PostRun and before any tree is
// trimmed.
KIVDUXErrorTypes KIVDUXBSPSweepGenerator::Run(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                                              KIVDUXBSPSilhouetteDescriptor* silhouette) {
  // The variants sweep one interval per call; every interval of the range is swept, each
  // framed by the manager so that the next one can take over the bottom plane it left.
  // Sweeping only the first interval of a range would leave the rest of the stock uncut.
  if (end <= start) return KIVDUXBadIndexRange;
  for (int i = start; i < end; ++i) {
    if (m_Manager) m_Manager->PreRun(this);
    ClearBoundingPlanes();
    const KIVDUXErrorTypes code = RunInternal(i, i + 1, result, faceMap, silhouette);
    if (code != KIVDUXNoError) return code;
    if (m_Manager) m_Manager->PostRun(this);
  }
  // Trimming waits until every interval has succeeded, and covers all pieces in result, including
  // those it held before this call.
  for (PieceOfSweepResult_t& piece : result.m_Pieces)
    if (piece.m_Tree) TrimSweepTree(*piece.m_Tree);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSweepGenerator::DumpToolAsPolyhedron(int index, SweepResult_t& result) {
  if (m_Manager) m_Manager->PreRun(this);
  const KIVDUXErrorTypes code = DumpToolAsPolyhedronInternal(index, result);
  if (code != KIVDUXNoError) return code;
  if (m_Manager) m_Manager->PostRun(this);
  return KIVDUXNoError;
}

// The tool points are offsets from the tool's position, so placing the tool is a plain
// translation, with no rotation.
std::vector<KIVMathPoint> KIVDUXBSPSweepGenerator::GetToolPointAtPos(const KIVMathPoint& position) const {
  std::vector<KIVMathPoint> points;
  points.reserve(m_ToolPoints.size());
  for (const KIVMathPoint& p : m_ToolPoints) points.push_back(position + p.AsVector());
  return points;
}

KIVMathOBB KIVDUXBSPSweepGenerator::GetToolOBBAtPos(const KIVMathPoint& position) const {
  KIVMathOBB box;
  box.DefineElements(GetToolPointAtPos(position));
  box.Inflate(m_ChordalTolerance);
  return box;
}

// Each tool point gives two neighbouring entries, 2k at the segment's start and 2k+1 at its end.
// For a convex tool spanned by these points, their convex hull is the volume swept by the straight
// move.
std::vector<KIVMathPoint> KIVDUXBSPSweepGenerator::GetSweepPoints() const {
  std::vector<KIVMathPoint> points;
  points.reserve(2 * m_ToolPoints.size());
  for (const KIVMathPoint& p : m_ToolPoints) {
    points.push_back(m_SegmentStart + p.AsVector());
    points.push_back(m_SegmentEnd + p.AsVector());
  }
  return points;
}

// Orders planes by how far their normals point along the sweep. With direction (0,0,1), a normal
// (0,0,-1) gives -1 and comes before (1,0,0), which gives 0. The strict comparison makes equal
// planes compare false both ways, as a sort needs.
bool KIVDUXBSPSweepGenerator::ComparePlanesAlongDirection(const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b) const {
  const KIVMathVector na(a->GetCoefficient(0), a->GetCoefficient(1), a->GetCoefficient(2));
  const KIVMathVector nb(b->GetCoefficient(0), b->GetCoefficient(1), b->GetCoefficient(2));
  return na.Dot(m_SweepDirection) < nb.Dot(m_SweepDirection);
}

void KIVDUXBSPSweepGenerator::AccountRun(int64_t elapsedNanoseconds) {
  const float seconds = static_cast<float>(elapsedNanoseconds) / 1e9f;
  m_SweeperTime += static_cast<double>(seconds);
  ++m_NbCalls;
}

// A single piece hands over its own planes, box and convexity. Several pieces get a box around the
// tool at all positions of the range and count as not convex, and the result's bounding planes are
// not touched.
KIVDUXErrorTypes KIVDUXBSPSweepGenerator::FillOutputStruct(const std::vector<PieceOfSweepResult_t>& pieces,
                                                           SweepResult_t& result, int start, int end) {
  if (pieces.empty()) return KIVDUXNoSweepPiece;
  if (pieces.size() == 1) {
    const PieceOfSweepResult_t& piece = pieces.front();
    for (int k = 0; k < 6; ++k) result.m_BoundingPlanes[k] = piece.m_BoundingPlanes[k];
    result.m_OBB = piece.m_OBB;
    result.m_IsConvex = piece.m_IsConvex;
    return KIVDUXNoError;
  }
  std::vector<KIVMathPoint> points;
  if (start <= end && !m_Trajectory) return KIVDUXFailure;
  // The end is included because interval i lies between points i and i+1: a range from 2 to 4 has
  // two intervals but needs the three positions 2, 3 and 4.
  for (int i = start; i <= end; ++i) {
    KIVMathPoint position;
    // An index past the trajectory has no tool position to enclose.
    if (!GetTrajectoryPoint(i, position)) return KIVDUXFailure;
    const std::vector<KIVMathPoint> toolPoints = GetToolPointAtPos(position);
    points.insert(points.end(), toolPoints.begin(), toolPoints.end());
  }
  result.m_OBB.DefineElements(points);
  result.m_IsConvex = false;
  return KIVDUXNoError;
}

// One piece is passed through, tree included. Several are united one by one, and out then carries
// a polyhedron without a tree, marked not convex.
KIVDUXErrorTypes KIVDUXBSPSweepGenerator::ReduceByBooleanOpe(std::vector<PieceOfSweepResult_t>& pieces,
                                                             PieceOfSweepResult_t& out) {
  if (pieces.empty()) return KIVDUXNoSweepPieceFound;
  if (pieces.size() == 1) {
    out = pieces.front();
    // out now shares the piece's tree and polyhedron, so it takes its own references; releasing
    // either one leaves the other valid.
    if (out.m_Tree) out.m_Tree->AddRef();
    if (out.m_Polyhedron) out.m_Polyhedron->AddRef();
    return KIVDUXNoError;
  }
  const char* const name = "KIVDUXBSPSweepGenerator::ReduceByBooleanOpe";
  KIVDUXLogPlain(name, " : reduce " + std::to_string(pieces.size()) + " sweeps");
  KIVMathBox enclosing;
  for (const PieceOfSweepResult_t& piece : pieces) enclosing.AddInside(piece.m_OBB.GetBox());
  // The pieces are united in an empty box tree on the stock's box; a generator that was
  // given none unites them in a box around the pieces.
  KIVMathOBB space = m_GlobalOBB;
  if (space.IsEmpty()) {
    KIVMathBox around = enclosing;
    // The margin keeps the faces of the pieces off the faces of the box tree.
    around.Inflate(1.0);
    space = KIVMathOBB(around);
  } else {
    // A tool longer than the stock's box is high reaches out of it; a piece that does not
    // fit the box tree cannot be united in it, so the box grows, in its own frame, around it.
    bool grown = false;
    for (const PieceOfSweepResult_t& piece : pieces)
      if (!piece.m_OBB.IsEmpty() && !space.IsContaining(piece.m_OBB)) {
        space.Absorb(piece.m_OBB);
        grown = true;
      }
    // The margin is added once after the loop, however many pieces were absorbed: a half extent of
    // 50 becomes 51, which is 2 more across the box.
    if (grown)
      for (double& half : space.halfExtent) half += 1.0;
  }
  KIVDUXBSPVisuCallback callback;
  KIVDUXScopedRef<KIVDUXBSPTree> united = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      KIVDUXBSPNewObject<KIVDUXBSPTree>(space, m_ObjectFactory, KIVDUXBSPTreeNode::OutSide));
  if (!united) return KIVDUXFailure;
  if (united->GetBoxTreeStatus() != KIVDUXNoError) {
    KIVDUXLogPlain(name, " : error in boolean ope");
    return united->GetBoxTreeStatus();
  }
  // Every piece is united into the same tree, so each union starts from the result of those before
  // it.
  for (PieceOfSweepResult_t& piece : pieces) {
    KIVDUXBSPBooleanOperator union_;
    union_.DisableOBBInclusionTest();
    union_.SetFirstOperand(united.Get(), nullptr, nullptr);
    union_.SetVisuCallback(&callback);
    union_.SetSecondOperand(piece.m_Polyhedron, piece.m_Tree, piece.m_IsConvex, nullptr);
    const KIVDUXErrorTypes code = union_.RunUnion(1, nullptr);
    if (code != KIVDUXNoError) {
      KIVDUXLogPlain(name, " : error in boolean ope");
      return code;
    }
  }
  out.m_IsConvex = false;
  out.m_Tree = nullptr;
  // out may come in with a polyhedron from earlier use, so on entry its pointer must be null or a
  // reference that out holds.
  KIVDUXBSPPolyhedron::ReleaseObject(out.m_Polyhedron);
  out.m_Polyhedron = nullptr;
  std::vector<KIVDUXBSPPolyhedron*> display;
  // The display is read once, after the last union: rebuilt from the united tree, so that
  // it is the union's boundary whatever the unions' upkeep left on faces they overlapped.
  united->SetVisuStale(true);
  KIVDUXErrorTypes code = KIVDUXBSPBooleanOperator::RefreshStaleVisu(*united, m_ObjectFactory);
  if (code == KIVDUXNoError) code = united->CollectVisuPolygon(display, nullptr);
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(name, " : error in collecte");
    return code;
  }
  out.m_Polyhedron = KIVDUXBSPNewObject<KIVDUXBSPPolyhedron>(display);
  if (!out.m_Polyhedron) return KIVDUXFailure;
  ClearBoundingPlanes();
  // The display parts were collected from this tree, so it is dropped only once out's polyhedron
  // has been built from them.
  united.Reset();
  out.m_OBB = KIVMathOBB(enclosing);
  return KIVDUXNoError;
}
