/*
 * Stores solids and tool paths in memory and cuts the paths into trajectories for a requested
 * range of moves. AddTrajectory checks a path, takes its references and gives it the next free
 * move numbers; Generate later intersects the requested range with each path's numbers and lets
 * MakeTrajectory copy the points concerned. Both public generation calls go through Generate, one
 * of them without machine paths. The move numbering rests on the order in which paths are added.
 */
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXTrace.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVIPolyMesh.h"
#include <cmath>
#include <new>

KIVDUXLiveObjectCounter KIVDUXTestHostScenario::s_LiveObjects("KIVDUXTestHostScenario");

namespace {
bool IsFinite(const KIVMathVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Why a path is refused, or empty when it is acceptable.
std::string CheckPath(const KIVDUXTestHostPath& path) {
  if (path.m_Points.empty()) return "a path without point";
  if (path.m_Type < KIVVORNTrajectory::Move3Axes || path.m_Type > KIVVORNTrajectory::MoveVertical)
    return "unknown trajectory type " + std::to_string(path.m_Type);
  if (path.m_ManufacturingMode != KIVVORNTrajectory::Machining && path.m_ManufacturingMode != KIVVORNTrajectory::Deposition)
    return "unknown manufacturing mode " + std::to_string(path.m_ManufacturingMode);
  for (const KIVMathPoint& p : path.m_Points)
    if (!IsFinite(p.AsVector())) return "a point with a non-finite coordinate";
  const bool perPoint = KIVDUXTestHostPath::HasAxisPerPoint(path.m_Type);
  if (perPoint && path.m_Axes.size() != path.m_Points.size()) return "an axis-per-point path needs one axis per point";
  if (!perPoint && !path.m_Axes.empty()) return "a fixed-axis path cannot carry an axis per point";
  // Normalize works on copies here and in the loop below, so the check leaves the path's axes at
  // the length they were given.
  KIVMathVector axis = path.m_Axis;
  if (!perPoint && (!IsFinite(axis) || !axis.Normalize())) return "a zero or non-finite tool axis";
  for (KIVMathVector a : path.m_Axes)
    if (!IsFinite(a) || !a.Normalize()) return "a zero or non-finite tool axis";
  return "";
}
}  // namespace

KIVDUXTestHostScenario::KIVDUXTestHostScenario() = default;

KIVDUXTestHostScenario::~KIVDUXTestHostScenario() {
  // Gives back the references taken by AddSolid and AddTrajectory; an entry without machine path
  // has a null nozzle.
  for (const KIVDUXScenarioSolid& s : m_Solids) KIVPolyRefCounted::ReleaseObject(s.m_Mesh);
  for (const Entry& e : m_Entries) {
    KIVDUXBase::ReleaseObject(e.tool);
    KIVDUXBase::ReleaseObject(e.nozzle);
  }
}

HRESULT KIVDUXTestHostScenario::AddSolid(KIVIPolyMesh* mesh, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!mesh) return E_POINTER;
  mesh->AddRef();
  KIVDUXScenarioSolid solid;
  solid.m_Mesh = mesh;
  solid.m_R = r; solid.m_G = g; solid.m_B = b; solid.m_A = a;
  m_Solids.push_back(solid);
  return S_OK;
}

HRESULT KIVDUXTestHostScenario::AddTrajectory(const KIVDUXTestHostPath& path, KIVDUXTool* tool,
                                              const KIVDUXTestHostPath* machinePath, KIVDUXTool* nozzle) {
  // A machine path is examined only when the main path is acceptable, so the first fault found is
  // the one reported.
  std::string fault = tool ? CheckPath(path) : "no tool";
  if (fault.empty() && machinePath) {
    fault = CheckPath(*machinePath);
    if (fault.empty() && machinePath->m_Points.size() != path.m_Points.size()) fault = "a machine path of another length";
    if (fault.empty() && !nozzle) fault = "a machine path without nozzle";
  }
  if (!fault.empty()) {
    KIVDUXLogError(KIVDUXHostFailure, "trajectory refused: " + fault, "KIVDUXTestHostScenario::AddTrajectory",
                   KIVDUX_SOURCE, __LINE__);
    return tool ? E_INVALIDARG : E_POINTER;
  }
  Entry entry;
  entry.path = path;
  entry.tool = tool;
  // References are taken only after all checks have passed, so a refusal leaves the counts as they
  // were.
  tool->AddRef();
  if (machinePath) {
    entry.hasMachinePath = true;
    entry.machinePath = *machinePath;
    entry.nozzle = nozzle;
    nozzle->AddRef();
  }
  // A path of p points adds p - 1 moves. Paths of 5 and 3 points start at moves 0 and 4 and bring
  // the total to 6; index 4 is then both the last point of the first path and the first point of
  // the second.
  entry.firstMove = m_NbIntervals;
  m_NbIntervals += static_cast<int>(path.m_Points.size()) - 1;
  m_Entries.push_back(std::move(entry));
  return S_OK;
}

void KIVDUXTestHostScenario::SetPathSource(int i, int line, int toolNumber) {
  if (i < 0 || i >= static_cast<int>(m_Entries.size())) return;
  m_Entries[static_cast<size_t>(i)].line = line;
  m_Entries[static_cast<size_t>(i)].toolNumber = toolNumber;
}

int KIVDUXTestHostScenario::FindPathOfMove(int m) const {
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const int n = static_cast<int>(m_Entries[i].path.m_Points.size()) - 1;
    // The range is half open, so an index shared by two paths belongs to the later one, and the
    // index after the last move gives -1.
    if (m >= m_Entries[i].firstMove && m < m_Entries[i].firstMove + n) return static_cast<int>(i);
  }
  return -1;
}

HRESULT KIVDUXTestHostScenario::GetGlobalBox(KIVMathBox& box) const {
  // The box is written even when it is not set; the return code tells the caller whether to use
  // it.
  box = m_GlobalBox;
  return m_GlobalBox.IsSet() ? S_OK : E_FAIL;
}

// Counts move indices rather than intervals: 6 intervals have the indices 0 to 6, hence 7.
int KIVDUXTestHostScenario::GetNbMoves() const { return m_Entries.empty() ? 0 : m_NbIntervals + 1; }

const KIVDUXScenarioSolid* KIVDUXTestHostScenario::GetSolid(unsigned int index) const {
  // The pointer goes into the vector, so a later AddSolid may invalidate it.
  return index < m_Solids.size() ? &m_Solids[index] : nullptr;
}

KIVVORNTrajectory* KIVDUXTestHostScenario::MakeTrajectory(const KIVDUXTestHostPath& path, int first, int last,
                                                          int firstCuttingIndex) {
  // Both ends are included, so first equal to last gives a trajectory of a single point.
  if (first < 0 || last < first || last >= static_cast<int>(path.m_Points.size())) return nullptr;
  const std::vector<KIVMathPoint> points(path.m_Points.begin() + first, path.m_Points.begin() + last + 1);
  std::vector<int> cutting;
  // Points 1 to 3 with a first cutting index of 5 get the indices 5, 6 and 7.
  for (int k = first; k <= last; ++k) cutting.push_back(firstCuttingIndex + (k - first));
  if (KIVDUXTestHostPath::HasAxisPerPoint(path.m_Type)) {
    // The axes are cut with the same bounds as the points, which relies on CheckPath having
    // required one axis per point.
    const std::vector<KIVMathVector> axes(path.m_Axes.begin() + first, path.m_Axes.begin() + last + 1);
    KIVDUXTrajectory5X* t = new (std::nothrow) KIVDUXTrajectory5X(points, axes, path.m_Type);
    if (!t) return nullptr;
    t->SetCuttingIndices(cutting);
    t->SetManufacturingMode(path.m_ManufacturingMode);
    return t;
  }
  KIVDUXTrajectory3X* t = new (std::nothrow) KIVDUXTrajectory3X(points, path.m_Axis, path.m_Type);
  if (!t) return nullptr;
  t->SetCuttingIndices(cutting);
  t->SetManufacturingMode(path.m_ManufacturingMode);
  return t;
}

HRESULT KIVDUXTestHostScenario::Generate(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                                         KIVRawCollPV* machineTrajectories, KIVRawCollPV* nozzles, int reserved,
                                         bool reservedFlag) const {
  if (reserved != 0 || reservedFlag) {
    KIVDUXLogError(KIVDUXHostFailure, "no option of the trajectory generation is defined",
                   "KIVDUXTestHostScenario::GenerateTrajectoriesFrom", KIVDUX_SOURCE, __LINE__);
    return E_INVALIDARG;
  }
  if (start < 0 || target < start) {
    KIVDUXLogError(KIVDUXHostFailure, "bad move range " + std::to_string(start) + " to " + std::to_string(target),
                   "KIVDUXTestHostScenario::GenerateTrajectoriesFrom", KIVDUX_SOURCE, __LINE__);
    return E_INVALIDARG;
  }
  // A target past the last move index means "to the end".
  const int end = target > m_NbIntervals ? m_NbIntervals : target;
  // The scoped references own the new trajectories until the end, so an early return releases
  // those already made.
  std::vector<KIVDUXScopedRef<KIVVORNTrajectory>> made, madeMachine;
  std::vector<KIVDUXTool*> madeTools, madeNozzles;
  for (const Entry& e : m_Entries) {
    const int n = static_cast<int>(e.path.m_Points.size()) - 1;
    // Intersects the request with the path's moves. For a path with first move 4 and 2 moves, the
    // range 2 to 5 gives lo = 4 and hi = 5, hence points 0 and 1 with cutting indices 4 and 5.
    const int lo = start > e.firstMove ? start : e.firstMove;
    const int hi = end < e.firstMove + n ? end : e.firstMove + n;
    // A path of no move belongs to the range that holds its position.
    const bool wanted = n > 0 ? lo < hi : (start <= e.firstMove && e.firstMove < end);
    if (!wanted) continue;
    const int first = lo - e.firstMove, last = n > 0 ? hi - e.firstMove : 0;
    made.push_back(KIVDUXScopedRef<KIVVORNTrajectory>::Adopt(MakeTrajectory(e.path, first, last, lo)));
    if (!made.back()) return E_OUTOFMEMORY;
    madeTools.push_back(e.tool);
    if (machineTrajectories) {
      // A path without machine path still adds a null here, and its null nozzle below, so that
      // position i means the same path in all four lists.
      madeMachine.push_back(KIVDUXScopedRef<KIVVORNTrajectory>::Adopt(
          e.hasMachinePath ? MakeTrajectory(e.machinePath, first, last, lo) : nullptr));
      // Null is a failure only if a machine path exists. Its point count equals the main path's,
      // so the same bounds fit both.
      if (e.hasMachinePath && !madeMachine.back()) return E_OUTOFMEMORY;
      madeNozzles.push_back(e.nozzle);
    }
  }
  // Handed over only once everything is made, so that a failure leaves the lists as they were.
  for (size_t i = 0; i < made.size(); ++i) {
    // Detach passes the creation reference on with the pointer, while tools and nozzles are
    // appended without a new reference and remain held by the entries.
    trajectories.Append(made[i].Detach());
    tools.Append(madeTools[i]);
    if (machineTrajectories) {
      machineTrajectories->Append(madeMachine[i].Detach());
      nozzles->Append(madeNozzles[i]);
    }
  }
  return S_OK;
}

HRESULT KIVDUXTestHostScenario::GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories,
                                                         KIVRawCollPV& tools, KIVRawCollPV& machineTrajectories,
                                                         KIVRawCollPV& nozzles, int reserved, bool reservedFlag) const {
  return Generate(start, target, trajectories, tools, &machineTrajectories, &nozzles, reserved, reservedFlag);
}

HRESULT KIVDUXTestHostScenario::GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories,
                                                         KIVRawCollPV& tools, int reserved, bool reservedFlag) const {
  return Generate(start, target, trajectories, tools, nullptr, nullptr, reserved, reservedFlag);
}
