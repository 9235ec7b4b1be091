/*
 * A scenario is built in memory from paths, tools and a nozzle, then asked for the trajectories
 * between two move indices. Paths are joined into one numbering in which the end index of a path
 * is also the first index of the next, and a request is cut into one slice per path it touches.
 * The tests check the slices' points, axes, cutting indices and tools, and who owns which
 * reference: trajectories belong to the caller, tools stay with the scenario. The last tests cover
 * solids and the trajectory classes by themselves.
 */
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVDUXTrajectory5X.h"
#include "KIVDUXTrajectoryUtilities.h"
#include "KIVPYXOutput.h"

namespace {
typedef KIVDUXScopedRef<KIVDUXTestHostTool> ToolRef;

// The outline runs from the tip out to the radius, up to height 10 and back to the axis, which
// gives a flat-ended cylinder.
ToolRef FlatTool(double radius) {
  KIVDUXScopedRef<KIVDUXAnalyticalTool> a = KIVDUXScopedRef<KIVDUXAnalyticalTool>::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
  a->AppendProfilePoint({radius, 0}, true, 0);
  a->AppendProfilePoint({radius, 10}, true, 0);
  a->AppendProfilePoint({0, 10}, true, 0);
  return ToolRef::Adopt(new KIVDUXTestHostTool(a.Get()));
}

// Points lie one unit apart along x from x0, so Path(4, 0) has x = 0, 1, 2, 3 and three moves. A
// type with an axis per point gets (0, k, 1), different at each point and not of unit length, so
// that a slice taken one point too early or late shows up.
KIVDUXTestHostPath Path(int nbPoints, double x0, KIVVORNTrajectory::MoveType type = KIVVORNTrajectory::Move25Axes) {
  KIVDUXTestHostPath path;
  path.m_Type = type;
  for (int k = 0; k < nbPoints; ++k) {
    path.m_Points.push_back({x0 + k, 0, 0});
    if (KIVDUXTestHostPath::HasAxisPerPoint(type)) path.m_Axes.push_back({0, double(k), 1});
  }
  return path;
}

// The lists one generation hands out; releases the trajectories at the end.
struct Generated {
  KIVRawCollPV trajectories, tools, machineTrajectories, nozzles;
  // Done in the destructor because a failed ASSERT returns from the test at once. The machine list
  // may hold null entries for paths without a machine path. Tools and nozzles are left alone,
  // being borrowed.
  ~Generated() {
    KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1);
    KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(machineTrajectories, 1, -1);
  }
  KIVVORNTrajectory* Trajectory(int i) const { return static_cast<KIVVORNTrajectory*>(trajectories[i]); }
  // Number of moves the slices cover together, which a caller adds to its last index to advance.
  int Intervals() const {
    int n = 0;
    for (int i = 1; i <= trajectories.Size(); ++i) n += Trajectory(i)->GetNbIntervals();
    return n;
  }
};
}  // namespace

class KIVDUXTestHostScenarioTest : public KIVDUXTestHostLeakCheck {
protected:
  // Three paths: 3 moves with tool A, 2 five-axis moves with tool B, 2 deposition moves
  // with tool A and a nozzle on a machine path.
  void SetUp() override {
    KIVDUXTestHostLeakCheck::SetUp();
    m_Scenario = KIVDUXScopedRef<KIVDUXTestHostScenario>::Adopt(new KIVDUXTestHostScenario());
    m_Scenario->SetGlobalBox(KIVMathBox(-10, -10, -10, 10, 10, 10));
    m_ToolA = FlatTool(2);
    m_ToolB = FlatTool(3);
    m_Nozzle = FlatTool(1);
    // The box is what makes this tool usable as a nozzle; the other two have none, and asking them
    // for it fails.
    m_Nozzle->SetNozzleBox(KIVMathBox(-1, -1, 0, 1, 1, 4));
    ASSERT_GE(m_Scenario->AddTrajectory(Path(4, 0), m_ToolA.Get()), 0);
    ASSERT_GE(m_Scenario->AddTrajectory(Path(3, 10, KIVVORNTrajectory::Move5Axes), m_ToolB.Get()), 0);
    KIVDUXTestHostPath deposition = Path(3, 20);
    deposition.m_ManufacturingMode = KIVVORNTrajectory::Deposition;
    // Three points, as many as the deposition path: a machine path of another length is refused.
    const KIVDUXTestHostPath machine = Path(3, 30, KIVVORNTrajectory::Move5Axes);
    ASSERT_GE(m_Scenario->AddTrajectory(deposition, m_ToolA.Get(), &machine, m_Nozzle.Get()), 0);
  }
  void TearDown() override {
    // Dropped by hand because members would otherwise live until the fixture is destroyed, which
    // is after the base class's TearDown.
    m_Scenario.Reset();
    m_ToolA.Reset();
    m_ToolB.Reset();
    m_Nozzle.Reset();
    KIVDUXTestHostLeakCheck::TearDown();
  }
  KIVDUXScopedRef<KIVDUXTestHostScenario> m_Scenario;
  ToolRef m_ToolA, m_ToolB, m_Nozzle;
};

TEST_F(KIVDUXTestHostScenarioTest, SlicesHoldExactlyTheMovesAskedFor) {
  // The paths start at the moves 0, 3 and 5, and the last index is 3 + 2 + 2 = 7.
  ASSERT_EQ(m_Scenario->GetNbMoves(), 8);  // 7 moves, indices 0 ... 7
  // One slice: the path it comes from, the point of that path it starts at, and its number of
  // intervals.
  struct Expected {
    int path, firstPoint, nbIntervals;
  };
  // For example, 2 to 5 takes the last interval of path 0 (2 to 3) and both of path 1 (3 to 5).
  // Equal start and target give no slice, and a target of 100 is cut back to 7.
  const struct {
    int start, target;
    std::vector<Expected> slices;
  } cases[] = {
      {0, 3, {{0, 0, 3}}},
      {2, 5, {{0, 2, 1}, {1, 0, 2}}},
      {0, 7, {{0, 0, 3}, {1, 0, 2}, {2, 0, 2}}},
      {4, 6, {{1, 1, 1}, {2, 0, 1}}},
      {3, 3, {}},
      {0, 100, {{0, 0, 3}, {1, 0, 2}, {2, 0, 2}}},
  };
  // Indexed by path; the third path uses tool A again.
  KIVDUXTool* tools[3] = {m_ToolA.Get(), m_ToolB.Get(), m_ToolA.Get()};
  for (const auto& c : cases) {
    Generated g;
    ASSERT_GE(m_Scenario->GenerateTrajectoriesFrom(c.start, c.target, g.trajectories, g.tools, 0, false), 0);
    ASSERT_EQ(g.trajectories.Size(), static_cast<int>(c.slices.size())) << c.start << " " << c.target;
    ASSERT_EQ(g.tools.Size(), g.trajectories.Size());
    EXPECT_EQ(g.Intervals(), std::min(c.target, 7) - c.start);
    for (int i = 1; i <= g.trajectories.Size(); ++i) {
      const Expected& e = c.slices[static_cast<size_t>(i - 1)];
      KIVVORNTrajectory* t = g.Trajectory(i);
      EXPECT_EQ(t->GetRefCount(), 1);  // the caller's one reference
      EXPECT_EQ(t->GetNbIntervals(), e.nbIntervals);
      EXPECT_EQ(g.tools[i], tools[e.path]);
      const KIVDUXTestHostPath& path = m_Scenario->GetPath(e.path);
      const int* cutting = t->GetAllCuttingIndices();
      ASSERT_NE(cutting, nullptr);
      // A slice has one point more than it has intervals, hence the inclusive bound.
      for (int k = 0; k <= e.nbIntervals; ++k) {
        // The index is that of the move within the whole scenario. For the slice {1, 1, 1} it is 3
        // + 1 + 0 = 4, then 5.
        EXPECT_EQ(cutting[k], m_Scenario->GetFirstMove(e.path) + e.firstPoint + k);
        KIVMathPoint p;
        KIVMathVector axis;
        ASSERT_GE(t->GetPoint(k, p, &axis), 0);
        EXPECT_EQ(p, path.m_Points[static_cast<size_t>(e.firstPoint + k)]);
        if (e.path == 1) {
          KIVMathVector expected = path.m_Axes[static_cast<size_t>(e.firstPoint + k)];
          // The scenario keeps axes as given, but the trajectory returns unit ones: (0, 1, 1)
          // comes out as about (0, 0.707, 0.707).
          expected.Normalize();
          EXPECT_EQ(axis, expected);
        }
      }
      EXPECT_EQ(t->GetManufacturingMode(), e.path == 2 ? 1 : 0);
      EXPECT_EQ(t->GetAsTrajectory5X() != nullptr, e.path == 1);
    }
  }
  // Tools are borrowed: the scenario's references only.
  EXPECT_EQ(m_ToolA->GetRefCount(), 3);
}

TEST_F(KIVDUXTestHostScenarioTest, ConsecutiveRequestsAdvanceLikeTheMoveLoop) {
  // Each request starts where the last one ended: its intervals must bring the last
  // move index exactly to the target, and its first cutting index is that last index.
  int last = 0;
  // The targets stop inside a path (1, 4, 6), exactly at the end of one (3, 7), and repeat the
  // last one, which must give an empty list and leave the index where it is.
  for (int target : {1, 3, 4, 6, 7, 7}) {
    Generated g;
    ASSERT_GE(m_Scenario->GenerateTrajectoriesFrom(last, target, g.trajectories, g.tools, 0, false), 0);
    if (g.trajectories.Size() > 0) {
      EXPECT_EQ(g.Trajectory(1)->GetAllCuttingIndices()[0], last);
    }
    last += g.Intervals();
    EXPECT_EQ(last, target);
  }
}

TEST_F(KIVDUXTestHostScenarioTest, MachineFormPairsNozzlesAndMachinePaths) {
  Generated g;
  // Moves 2 to 6 touch all three paths. The four lists have the same length, with null where a
  // path has no machine path or nozzle, so one index fits all of them.
  ASSERT_GE(m_Scenario->GenerateTrajectoriesFrom(2, 6, g.trajectories, g.tools, g.machineTrajectories, g.nozzles, 0, false), 0);
  ASSERT_EQ(g.trajectories.Size(), 3);
  ASSERT_EQ(g.machineTrajectories.Size(), 3);
  ASSERT_EQ(g.nozzles.Size(), 3);
  EXPECT_EQ(g.machineTrajectories[1], nullptr);
  EXPECT_EQ(g.nozzles[2], nullptr);
  auto* machine = static_cast<KIVVORNTrajectory*>(g.machineTrajectories[3]);
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->GetNbIntervals(), g.Trajectory(3)->GetNbIntervals());
  // The machine slice carries the same move numbers as its trajectory, and path 2 starts at move
  // 5.
  EXPECT_EQ(machine->GetAllCuttingIndices()[0], 5);
  EXPECT_EQ(g.nozzles[3], m_Nozzle.Get());
  KIVMathBox box;
  EXPECT_GE(static_cast<KIVDUXTool*>(g.nozzles[3])->GetNozzleBox(box), 0);
  EXPECT_EQ(box.high[2], 4.0);
  EXPECT_LT(m_ToolA->GetNozzleBox(box), 0);
}

TEST_F(KIVDUXTestHostScenarioTest, BadRequestsLeaveTheListsUntouched) {
  const struct {
    int start, target, reserved;
    bool flag;
  } cases[] = {{-1, 3, 0, false}, {4, 2, 0, false}, {0, 3, 1, false}, {0, 3, 0, true}};
  // In turn: a negative start, a start beyond the target, a reserved value other than 0, and the
  // flag set. Each must fail with an error in the output and add nothing to the lists.
  for (const auto& c : cases) {
    KIVPYXScopedRecording recording;
    Generated g;
    EXPECT_LT(m_Scenario->GenerateTrajectoriesFrom(c.start, c.target, g.trajectories, g.tools, c.reserved, c.flag), 0);
    EXPECT_EQ(g.trajectories.Size(), 0);
    EXPECT_NE(recording.sink.Text().find("[E] "), std::string::npos);
  }
  KIVDUXTestHostPath bad = Path(2, 0);
  // A coordinate that is not a finite number spoils the whole path. The refusals after it are for
  // no points, no tool, axes on a type that has one fixed axis, and a machine path of two points
  // for a trajectory of three.
  bad.m_Points[1].x = NAN;
  EXPECT_LT(m_Scenario->AddTrajectory(bad, m_ToolA.Get()), 0);
  EXPECT_LT(m_Scenario->AddTrajectory(Path(0, 0), m_ToolA.Get()), 0);
  EXPECT_LT(m_Scenario->AddTrajectory(Path(2, 0), nullptr), 0);
  KIVDUXTestHostPath axesOnFixed = Path(2, 0);
  axesOnFixed.m_Axes.assign(2, {0, 0, 1});
  EXPECT_LT(m_Scenario->AddTrajectory(axesOnFixed, m_ToolA.Get()), 0);
  const KIVDUXTestHostPath shortMachine = Path(2, 0);
  EXPECT_LT(m_Scenario->AddTrajectory(Path(3, 0), m_ToolA.Get(), &shortMachine, m_Nozzle.Get()), 0);
  // Still the count from SetUp: a refused path leaves no trace in the numbering.
  EXPECT_EQ(m_Scenario->GetNbMoves(), 8);

  KIVDUXScopedRef<KIVDUXTestHostScenario> empty = KIVDUXScopedRef<KIVDUXTestHostScenario>::Adopt(new KIVDUXTestHostScenario());
  // Without paths there are no indices at all, so the count is 0 and not the 1 that "intervals
  // plus one" would give.
  EXPECT_EQ(empty->GetNbMoves(), 0);
  KIVMathBox box;
  EXPECT_LT(empty->GetGlobalBox(box), 0);
  EXPECT_EQ(empty->GetSolid(0), nullptr);
}

TEST_F(KIVDUXTestHostScenarioTest, SolidsKeepTheirMeshAndColour) {
  KIVDUXScopedRef<KIVIPolyMesh> mesh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_GE(m_Scenario->AddSolid(mesh.Get(), 1, 2, 3, 4), 0);
  // Gives up the test's own reference, so the mesh read below lives through the one the scenario
  // took.
  mesh.Reset();
  const KIVDUXScenarioSolid* solid = m_Scenario->GetSolid(0);
  ASSERT_NE(solid, nullptr);
  // A box has six faces of two triangles each.
  EXPECT_EQ(solid->m_Mesh->GetNbTriangles(), 12);
  EXPECT_EQ(solid->m_B, 3);
  EXPECT_EQ(solid->m_A, 4);
  EXPECT_EQ(m_Scenario->GetSolid(1), nullptr);
}

TEST_F(KIVDUXTestHostScenarioTest, TrajectoryViewsAndUtilities) {
  KIVDUXScopedRef<KIVDUXTrajectory3X> three = KIVDUXScopedRef<KIVDUXTrajectory3X>::Adopt(
      new KIVDUXTrajectory3X({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 2}, KIVVORNTrajectory::Move25Axes));
  three->SetCuttingIndices({5, 6, 7});
  three->SetManufacturingMode(KIVVORNTrajectory::Deposition);
  // Building the five-axis form takes over points, cutting indices and mode, and repeats the
  // single axis for each point. The axis given as (0, 0, 2) comes back below as (0, 0, 1).
  KIVDUXScopedRef<KIVDUXTrajectory5X> five = KIVDUXScopedRef<KIVDUXTrajectory5X>::Adopt(new KIVDUXTrajectory5X(*three));
  EXPECT_EQ(five->GetTrajectoryType(), KIVVORNTrajectory::Move5Axes);
  EXPECT_EQ(five->GetNbIntervals(), 2);
  EXPECT_EQ(five->GetAllCuttingIndices()[2], 7);
  EXPECT_EQ(five->GetManufacturingMode(), KIVVORNTrajectory::Deposition);
  // Differs from the source trajectory, which keeps 0, so this value is set by the conversion and
  // not copied.
  EXPECT_EQ(five->GetSecondaryMode(), 1);
  EXPECT_EQ(three->GetSecondaryMode(), 0);
  EXPECT_EQ(three->GetAsTrajectory3X(), three.Get());
  EXPECT_EQ(three->GetAsTrajectory5X(), nullptr);
  EXPECT_EQ(five->GetAsTrajectory3X(), nullptr);
  std::vector<KIVMathPoint> points;
  std::vector<KIVMathVector> axes;
  ASSERT_GE(KIVDUXTrajectoryUtilities::GetPointAndAxisFromTraj(five.Get(), points, axes), 0);
  ASSERT_EQ(axes.size(), 3u);
  EXPECT_EQ(axes[1], KIVMathVector(0, 0, 1));
  EXPECT_EQ(points[2], KIVMathPoint(2, 0, 0));
  KIVMathPoint p;
  // Three points have the indices 0 to 2, so 3 is the first one refused.
  EXPECT_LT(three->GetPoint(3, p, nullptr), 0);
  EXPECT_LT(KIVDUXTrajectoryUtilities::GetPointAndAxisFromTraj(nullptr, points, axes), 0);

  const char* names[] = {"3 Axes", "5 Axes", "6 Axes", "2.5 Axes", "4 Axes", "Vertical", "Unknown"};
  // The type number is the index into the names; 6 and -1 lie just outside the known range and
  // give "Unknown".
  for (int type = 0; type <= 6; ++type) EXPECT_STREQ(KIVVORNTrajectory::GetTypeName(type), names[type]);
  EXPECT_STREQ(KIVVORNTrajectory::GetTypeName(-1), "Unknown");

  // Releasing from an index on leaves the earlier ones to their holder.
  KIVRawCollPV list;
  // Gives the list references of its own, so each trajectory now counts 2.
  five->AddRef();
  three->AddRef();
  // The list stores untyped pointers that are read back as the base type, so they must be
  // converted to that base before they go in.
  list.Append(static_cast<KIVVORNTrajectory*>(three.Get()));
  list.Append(static_cast<KIVVORNTrajectory*>(five.Get()));
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(list, 2, -1);
  EXPECT_EQ(five->GetRefCount(), 1);
  EXPECT_EQ(three->GetRefCount(), 2);
  // Both bounds are inclusive: 1 to 1 releases the first entry alone.
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(list, 1, 1);
  EXPECT_EQ(three->GetRefCount(), 1);
}
