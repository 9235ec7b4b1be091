/*
 * Turns a tool and a trajectory into swept volumes. SetTool offsets a copy of the tool's profile,
 * breaks it into points and asks the manager for a generator; SetTrajectory asks for a new one
 * from the same points. Run then sweeps a range of trajectory points, and ComputeElementarySweep3X
 * moves the generator's pieces into m_Output. Run needs a trajectory and a generator, and making
 * the generator needs a manager and a tool. Tool, discretized tool and trajectory are counted
 * references, while manager, generator and spy are plain pointers that are not released here.
 */
#include "KIVVORNBSPNTrajSweeper.h"

#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTool.h"
#include "KIVDUXToolUtilities.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"
#include "KIVVORNTrajectory.h"

namespace {
const char* const kSetTool = "KIVVORNBSPNTrajSweeper::SetTool";
const char* const kSetTrajectory = "KIVVORNBSPNTrajSweeper::SetTrajectory";
const char* const kRun = "KIVVORNBSPNTrajSweeper::Run";
const char* const kCompute = "KIVVORNBSPNTrajSweeper::ComputeElementarySweep3X";
const char* const kPrepare = "KIVVORNBSPNTrajSweeper::PrepareProfile";
const char* const kUpdateOpe = "KIVVORNBSPUpdateStockFromSingleSweepOpe";
// Bound on the x of the profile's first point, which has to be almost 0: a start at 0.0005 passes,
// one at 0.002 is refused.
constexpr double kMaximalStartRadius = 0.001;

// Reusable sweep patterns and polyhedral sweeps: reported, never made.
uint32_t s_NbReusableSweepPatterns = 0;
uint32_t s_NbPolyhedralSweepUsed = 0;

// Times a scope on the spy when there is one.
class SpyTimer {
public:
  SpyTimer(KIVDUXPerfo* spy, const char* group, const char* name) : m_Spy(spy), m_Group(group), m_Name(name) {
    if (m_Spy) m_Spy->StartTimer(m_Group, m_Name, 0);
  }
  ~SpyTimer() {
    if (m_Spy) m_Spy->StopTimer(m_Group, m_Name);
  }
  // A copy would stop the same timer a second time when destroyed, so copying is ruled out.
  SpyTimer(const SpyTimer&) = delete;
  SpyTimer& operator=(const SpyTimer&) = delete;

private:
  KIVDUXPerfo* m_Spy;
  const char* m_Group;
  const char* m_Name;
};
}  // namespace

KIVVORNBSPNTrajSweeper::~KIVVORNBSPNTrajSweeper() {
  KIVDUXBase::ReleaseObject(m_Trajectory);
  m_Trajectory = nullptr;
  KIVDUXBase::ReleaseObject(m_Tool);
  m_Tool = nullptr;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  out << "KIVVORNBSPUpdateStockFromSingleSweepOpe::~KIVVORNBSPUpdateStockFromSingleSweepOpe . Has NbMoveToolOpe = "
      << NbMoveToolOpe << KIVPYXEndl;
  out << "KIVVORNBSPUpdateStockFromSingleSweepOpe::~KIVVORNBSPUpdateStockFromSingleSweepOpe . Has "
      << s_NbReusableSweepPatterns << " Reusable sweep Pattern " << KIVPYXEndl;
  out << "KIVVORNBSPNTrajSweeper::~KIVVORNBSPNTrajSweeper" << " : NbPolyhedralSweepUsed = " << s_NbPolyhedralSweepUsed
      << KIVPYXEndl;
  m_BSPSweeper = nullptr;
  m_Manager = nullptr;
  m_PerfoSpy = nullptr;
  KIVDUXBase::ReleaseObject(m_DiscretizedTool);
  m_DiscretizedTool = nullptr;
  ClearOutput();
}

void KIVVORNBSPNTrajSweeper::SetFixedDiscretizationParameters(int32_t meridians, int32_t parallelsPerCircle) {
  // Mode 0 uses the two counts, mode 1 the chordal tolerance. They are read when SetTool takes a
  // tool it does not hold yet; setting the held tool again returns before the discretization.
  m_DiscretizationMode = 0;
  m_Meridians = meridians;
  m_ParallelsPerCircle = parallelsPerCircle;
}

void KIVVORNBSPNTrajSweeper::ClearOutput() {
  // The polyhedra are released here. The clear that follows destroys the structures, whose
  // destructors release the trees and find no polyhedron left.
  for (KIVDUXSweepElementaryStructure& sweep : m_Output) sweep.SetPolyhedron(nullptr, true);
  m_Output.clear();
}

// On success the caller owns the returned tool and must release it. On failure the return is null
// and error tells the cause: KIVDUXFailure when there is no analytical implementation,
// KIVDUXToolProfileFailure when the start point is refused.
KIVDUXAnalyticalTool* KIVVORNBSPNTrajSweeper::PrepareProfile(const KIVDUXTool& tool, KIVDUXErrorTypes& error) const {
  error = KIVDUXFailure;
  const KIVDUXAnalyticalTool* analytical = tool.GetAnalyticalTool();
  const KIVDUXAnalyticalToolImpl* impl = analytical ? analytical->GetToolImpl() : nullptr;
  if (!impl) return nullptr;
  if (impl->GetStartPoint().x > kMaximalStartRadius) {
    KIVPYXOutput::GetOut() << kPrepare << " : tool is invalid : Startpoint.x is > " << kMaximalStartRadius << KIVPYXEndl;
    error = KIVDUXToolProfileFailure;
    return nullptr;
  }
  // The offset works on a copy: the host's tool comes back unchanged, so a tool set again
  // after another one is not offset twice.
  KIVDUXAnalyticalToolImpl* copy = new KIVDUXAnalyticalToolImpl(impl->GetStartPoint());
  const KIVDUXToolProfile& profile = impl->GetProfileData();
  for (int k = 0; k < profile.GetNbElements(); ++k) {
    const KIVDUXToolProfileElement& element = profile.GetElement(k);
    // Arcs are copied with their centre and direction, so the offset below still sees arcs;
    // DiscretizeTool breaks them into points later.
    if (element.GetKind() == KIVDUXToolProfileElement::Arc)
      copy->AppendProfileArc(element.GetEndPoint(), element.GetCentre(), element.IsCounterClockwise(), element.IsCutting());
    else
      copy->AppendProfilePoint(element.GetEndPoint(), element.IsCutting(), 0);
  }
  // The offset comes before the removal, so that segments are tested for colinearity in their
  // final position.
  copy->OffsetProfile(0.0002);
  copy->RemoveColinearSegment(1e-4f);
  error = KIVDUXNoError;
  return copy;
}

KIVDUXErrorTypes KIVVORNBSPNTrajSweeper::SetTool(KIVDUXTool* tool) {
  if (!tool) return KIVDUXLogNullPointer("iTool", kSetTool, KIVDUX_SOURCE, 113);
  if (tool == m_Tool) {
    // The trajectory given since may have no generator (a 6-axis path): the tool is
    // then unusable on it, which the caller must hear now rather than at the sweep.
    if (!m_BSPSweeper) return KIVDUXLogNullPointer("m_BSPSweeper", kSetTool, KIVDUX_SOURCE, 198);
    // The held tool needs no new discretization: its generator is kept and given the current
    // trajectory again.
    if (m_Trajectory) m_BSPSweeper->SetTrajectory(m_Trajectory);
    return KIVDUXNoError;
  }
  // Stopped on every way out, failures included, so that the spy's depth stays true.
  SpyTimer changeTool(m_PerfoSpy, kUpdateOpe, "ChangeTool");
  // Everything is made aside and taken only once nothing can fail any more: a refused
  // tool leaves the previous tool, profile and generator in place.
  KIVDUXScopedRef<KIVDUXAnalyticalTool> discretized;
  KIVDUXErrorTypes code = DiscretizeTool(*tool, discretized);
  KIVDUXBSPSweepGenerator* generator = nullptr;
  if (code == KIVDUXNoError && !m_Manager) code = KIVDUXFailure;
  if (code == KIVDUXNoError) {
    generator = m_Manager->CreateInstanceOfSweeper(discretized.Get(), m_Trajectory);
    if (!generator) code = KIVDUXLogNullPointer("m_BSPSweeper", kSetTool, KIVDUX_SOURCE, 198);
  }
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kSetTool, " : tool refused, the sweeper keeps its previous tool");
    return code;
  }
  tool->AddRef();
  KIVDUXBase::ReleaseObject(m_Tool);
  m_Tool = tool;
  KIVDUXBase::ReleaseObject(m_DiscretizedTool);
  // The member takes over the scoped reference. SetTrajectory builds later generators from this
  // discretized tool, so it is kept as long as the tool it came from.
  m_DiscretizedTool = discretized.Detach();
  m_BSPSweeper = generator;
  if (m_DiscretizationMode == 1)
    m_BSPSweeper->SetToolChordalDiscretizationTol(m_ChordalTolerance);
  else
    m_BSPSweeper->SetFixedDiscretizationMode(m_Meridians);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPNTrajSweeper::DiscretizeTool(const KIVDUXTool& tool,
                                                        KIVDUXScopedRef<KIVDUXAnalyticalTool>& discretized) const {
  KIVDUXErrorTypes code = KIVDUXNoError;
  KIVDUXAnalyticalTool* prepared = PrepareProfile(tool, code);
  if (code != KIVDUXNoError) return code;
  std::vector<KIVMathPoint2D> profile;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  if (m_DiscretizationMode == 1) {
    profile = KIVDUXToolUtilities::DiscretizeProfile2(code, prepared, m_ChordalTolerance, 0.001);
    out << "# Tool discretization : Chordal Error =" << m_ChordalTolerance;
  } else {
    profile = KIVDUXToolUtilities::DiscretizeProfileFixedParallels(code, prepared, m_ParallelsPerCircle, 0.001);
    out << "# Tool discretization : Fixed NbParallels by Circle=" << m_ParallelsPerCircle;
  }
  // Released before the code is looked at, so that a failed discretization does not leak the
  // prepared copy.
  prepared->Release();
  // Consecutive points bound one segment, so 9 points are reported as 8; an empty profile prints
  // -1.
  out << " ; NbParallels obtained For ToolProfile=" << static_cast<int32_t>(profile.size()) - 1 << KIVPYXEndl;
  if (code != KIVDUXNoError) {
    out << kSetTool << " : error in KIVDUXToolUtilities::DiscretizeProfile2 : " << static_cast<int32_t>(code)
        << KIVPYXEndl;
    return code;
  }
  const size_t n = profile.size();
  // Extends the end of the profile to 100 when its last but one segment is not vertical. For
  // example (0,0) (3,0) (5,2) (0,2) becomes (0,0) (3,0) (5,2) (5,100) (0,100): the last point is
  // replaced and a closing one is added at x = 0. The test on n comes first because n - 3 would
  // wrap around on a shorter profile.
  if (m_Reverse && n >= 4 && profile[n - 2].x != profile[n - 3].x) {
    profile[n - 1] = KIVMathPoint2D(profile[n - 2].x, 100.0);
    profile.push_back(KIVMathPoint2D(0.0, 100.0));
  }
  // The first point starts the new tool, which is why the loop below begins at index 1. An empty
  // profile gives null instead of a call to front(), and is then reported as a null pointer.
  discretized.ResetAdopt(profile.empty() ? nullptr : KIVCreateDUXAnalyticalTool(profile.front()));
  if (!discretized) return KIVDUXLogNullPointer("pDiscretizedAnalyticalTool", kSetTool, KIVDUX_SOURCE, 188);
  for (size_t k = 1; k < profile.size(); ++k) discretized->AppendProfilePoint(profile[k], true, 0);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORNBSPNTrajSweeper::SetTrajectory(KIVVORNTrajectory* trajectory) {
  // Setting the held trajectory again leaves its count alone, but the axis is still read and the
  // generator made again below.
  if (trajectory != m_Trajectory) {
    if (trajectory) trajectory->AddRef();
    KIVDUXBase::ReleaseObject(m_Trajectory);
    m_Trajectory = trajectory;
  }
  if (!m_Trajectory) return KIVDUXFailure;
  KIVMathVector axis;
  // A machining trajectory gives its initial axis without further test; in the other modes it must
  // first report itself sweep compatible.
  if (m_Trajectory->GetManufacturingMode() == KIVVORNTrajectory::Machining) {
    m_Trajectory->GetInitialAxis(axis);
  } else {
    if (m_Trajectory->IsSweepCompatible() != 1)
      return KIVDUXLogError(KIVDUXTrajectoryFailure, "Incompatible Trajectory Type", kSetTrajectory, KIVDUX_SOURCE, 271);
    m_Trajectory->GetStartAxis(axis);
  }
  if (axis.x != m_ToolAxis[0] || axis.y != m_ToolAxis[1] || axis.z != m_ToolAxis[2]) {
    m_ToolAxis[0] = axis.x;
    m_ToolAxis[1] = axis.y;
    m_ToolAxis[2] = axis.z;
  }
  // A null generator is not reported here: SetTool and ComputeElementarySweep3X test for it.
  if (m_Manager && m_Tool) m_BSPSweeper = m_Manager->CreateInstanceOfSweeper(m_DiscretizedTool, m_Trajectory);
  return KIVDUXNoError;
}

// Both start and end are indices of existing points: with 5 points, 0 to 4 is the widest range,
// and 3 to 3 is refused because it holds no move. The old output is dropped before the range is
// checked, so a refused range leaves m_Output empty.
KIVDUXErrorTypes KIVVORNBSPNTrajSweeper::Run(uint32_t start, uint32_t end) {
  if (!m_Trajectory) return KIVDUXLogNullPointer("m_Trajectory", kRun, KIVDUX_SOURCE, 338);
  ClearOutput();
  if (end <= start)
    return KIVDUXLogError(KIVDUXBadIndexRange, "Trajectory End index is Lower than StartIndex", kRun, KIVDUX_SOURCE, 342);
  // The cutting index of a point the trajectory does not have is never read.
  if (static_cast<size_t>(end) >= m_Trajectory->GetAllPoints().size())
    return KIVDUXLogError(KIVDUXBadIndexRange, "Trajectory End index is beyond the last point", kRun, KIVDUX_SOURCE, 342);
  const int* cuttingIndices = m_Trajectory->GetAllCuttingIndices();
  // The whole range carries the cutting index of its start point, or 0 when the trajectory has no
  // such table. An ink colour of the tool replaces the grey but not the index.
  KIVDUXBSPExtraAttribute attribute(155, 155, 155, 255, cuttingIndices ? cuttingIndices[start] : 0);
  if (m_Tool && m_Tool->IsInkColorIgnored() == 0) {
    const KIVDUXTool::Color ink = m_Tool->GetInkColor();
    attribute.r = ink.r;
    attribute.g = ink.g;
    attribute.b = ink.b;
    attribute.a = ink.a;
  }
  return ComputeElementarySweep3X(start, end, &attribute, m_Output);
}

// Appends to output without clearing it. Pieces converted before a failing one stay there, so the
// caller must go by the returned code and not by the size of output.
KIVDUXErrorTypes KIVVORNBSPNTrajSweeper::ComputeElementarySweep3X(uint32_t start, uint32_t end,
                                                                  const KIVDUXBSPExtraAttribute* attribute,
                                                                  std::vector<KIVDUXSweepElementaryStructure>& output) {
  SpyTimer total(m_PerfoSpy, "Sweeper", "SweepTotalTime");
  if (!m_BSPSweeper) return KIVDUXLogNullPointer("m_BSPSweeper", kCompute, KIVDUX_SOURCE, 359);
  KIVDUXBSPSweepGenerator::SweepResult_t result;
  const KIVDUXErrorTypes code =
      m_BSPSweeper->Run(static_cast<int>(start), static_cast<int>(end), result, nullptr, nullptr);
  if (code != KIVDUXNoError) {
    // A failed run may already have made some pieces, and nobody else would release them.
    for (auto& piece : result.m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
    return code;
  }
  SpyTimer conversion(m_PerfoSpy, "Sweeper", "Run");
  // Order in which the six plane slots are read. Empty slots are skipped, so a plane's place in
  // the list does not tell its slot: with slots 0 and 2 filled, the flat order gives 0, 2 and the
  // other one 2, 0.
  static const int kFlatOrder[6] = {0, 2, 3, 4, 5, 1};
  static const int kOtherOrder[6] = {2, 3, 4, 5, 0, 1};
  const int* order = m_BSPSweeper->GetTrajectoryKind() == KIVVORNTrajectory::Move25Axes ? kFlatOrder : kOtherOrder;
  for (size_t k = 0; k < result.m_Pieces.size(); ++k) {
    KIVDUXBSPSweepGenerator::PieceOfSweepResult_t& piece = result.m_Pieces[k];
    if (!piece.m_Polyhedron) {
      KIVDUXLogPlain(kCompute, " : failed to compute sweep as polyhedron !");
      // The pieces not handed over are released here, not leaked. A range swept in part
      // is a failed range: applying its first pieces would leave the rest uncut.
      for (size_t rest = k; rest < result.m_Pieces.size(); ++rest)
        KIVDUXBSPSweepGenerator::ReleasePiece(result.m_Pieces[rest]);
      return KIVDUXFailure;
    }
    if (attribute)
      for (KIVDUXBSPPolygon* polygon : piece.m_Polyhedron->GetPolygons()) polygon->SetAttribute(*attribute);
    KIVDUXSweepElementaryStructure sweep;
    sweep.SetSweepComputationState(true);
    sweep.SetSweepConvexity(piece.m_IsConvex);
    sweep.SetSweepOBB(piece.m_OBB);
    sweep.SetBSPTree(piece.m_Tree);
    sweep.SetPolyhedron(piece.m_Polyhedron, false);
    // The sweep holds these now; nulling them keeps the piece from referring to the same objects.
    piece.m_Tree = nullptr;
    piece.m_Polyhedron = nullptr;
    for (int slot = 0; slot < 6; ++slot)
      if (KIVDUXBSPPlane* plane = piece.m_BoundingPlanes[order[slot]]) sweep.GetBoundingPlanes().push_back(plane);
    // The push copies the structure and adds references, then the local one gives its own back at
    // the end of the loop body, so the element in output is left holding them.
    output.push_back(sweep);
  }
  return KIVDUXNoError;
}
