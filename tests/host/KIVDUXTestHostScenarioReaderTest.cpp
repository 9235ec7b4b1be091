#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXMeshUtilities.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTrajectoryUtilities.h"
#include "KIVPYXOutput.h"
#include "KIVPolyMeshFile.h"
#include <filesystem>

namespace {
typedef KIVDUXScopedRef<KIVDUXTestHostScenario> ScenarioRef;
}

class KIVDUXTestHostScenarioReaderTest : public KIVDUXTestHostLeakCheck {
protected:
  void TearDown() override {
    std::filesystem::remove_all(m_Folder);
    KIVDUXTestHostLeakCheck::TearDown();
  }
  std::string m_Folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
};

TEST_F(KIVDUXTestHostScenarioReaderTest, ReadsThePocketExample) {
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  ASSERT_GE(KIVDUXTestHostScenarioReader::Read(KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario"), raw, message), 0)
      << message;
  ScenarioRef scenario = ScenarioRef::Adopt(raw);
  KIVMathBox box;
  ASSERT_GE(scenario->GetGlobalBox(box), 0);
  EXPECT_EQ(box.low[0], -10.0);
  EXPECT_EQ(box.high[2], 40.0);
  const KIVDUXScenarioSolid* stock = scenario->GetSolid(0);
  ASSERT_NE(stock, nullptr);
  EXPECT_TRUE(KIVDUXMeshUtilities::IsMeshAnAlignedBox(stock->m_Mesh));
  EXPECT_EQ(stock->m_R, 180);
  ASSERT_EQ(scenario->GetNbTrajectories(), 2);
  EXPECT_EQ(scenario->GetNbMoves(), 1 + 4 + 1);
  KIVRawCollPV trajectories, tools;
  ASSERT_GE(scenario->GenerateTrajectoriesFrom(0, scenario->GetNbMoves() - 1, trajectories, tools, 0, false), 0);
  ASSERT_EQ(trajectories.Size(), 2);
  auto* plunge = static_cast<KIVVORNTrajectory*>(trajectories[1]);
  auto* lap = static_cast<KIVVORNTrajectory*>(trajectories[2]);
  EXPECT_EQ(plunge->GetTrajectoryType(), KIVVORNTrajectory::MoveVertical);
  EXPECT_EQ(lap->GetTrajectoryType(), KIVVORNTrajectory::Move25Axes);
  EXPECT_EQ(lap->GetNbIntervals(), 4);
  auto* tool = static_cast<KIVDUXTool*>(tools[2]);
  EXPECT_EQ(tool, tools[1]);
  EXPECT_EQ(tool->IsInkColorIgnored(), 0);
  EXPECT_EQ(tool->GetInkColor().g, 140);
  EXPECT_EQ(tool->GetAnalyticalTool()->GetToolKind(), KIVDUXAnalyticalTool::KindCylinder);
  EXPECT_EQ(tool->GetAnalyticalTool()->GetProfile()->GetToolRadius(), 5.0);
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1);
}

TEST_F(KIVDUXTestHostScenarioReaderTest, ReadsEveryKeyword) {
  KIVDUXScopedRef<KIVIPolyMesh> cube = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  std::string message;
  const std::string stl = m_Folder + "/cube.stl";
  ASSERT_GE(KIVPolyMeshFile::Write(stl, cube.Get(), KIVPolyMeshFile::StlBinary, message), 0) << message;
  const std::string text =
      "box 0 0 0 10 10 10\n"
      "solid cube.stl\n"
      "tool ball 3 20 nocolour\n"
      "tool bullnose 4 1 20 colour 1 2 3 4   # trailing comment\n"
      "tool tapered 1 2 10\n"
      "tool profile 0 0 line 2 0 arc 3 1 2 1 ccw line 3 5 line 0 5\n"
      "nozzle box -1 -1 0 1 1 3 flat 1 3\n"
      "trajectory 2 type 5axes mode deposition\n"
      "point 0 0 5 axis 0 1 1\n"
      "point 1 0 5\n"
      "machine 1 type 3axes axis 0 0 1\n"
      "point 0 0 8\n"
      "point 1 0 8\n"
      "end\n";
  KIVDUXTestHostScenario* raw = nullptr;
  ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "all.scenario", m_Folder, raw, message), 0) << message;
  ScenarioRef scenario = ScenarioRef::Adopt(raw);
  EXPECT_EQ(scenario->GetSolid(0)->m_R, 200);
  const KIVDUXTestHostPath& path = scenario->GetPath(0);
  EXPECT_EQ(path.m_Type, KIVVORNTrajectory::Move5Axes);
  EXPECT_EQ(path.m_ManufacturingMode, KIVVORNTrajectory::Deposition);
  ASSERT_EQ(path.m_Axes.size(), 2u);
  EXPECT_EQ(path.m_Axes[0], KIVMathVector(0, 1, 1));
  EXPECT_EQ(path.m_Axes[1], KIVMathVector(0, 0, 1));  // the trajectory's axis
  KIVRawCollPV trajectories, tools, machines, nozzles;
  ASSERT_GE(scenario->GenerateTrajectoriesFrom(0, 1, trajectories, tools, machines, nozzles, 0, false), 0);
  ASSERT_EQ(machines.Size(), 1);
  EXPECT_NE(machines[1], nullptr);
  KIVMathBox box;
  EXPECT_GE(static_cast<KIVDUXTool*>(nozzles[1])->GetNozzleBox(box), 0);
  EXPECT_EQ(static_cast<KIVDUXTool*>(tools[1])->GetInkColor().a, 4);
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1);
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(machines, 1, -1);
}

TEST_F(KIVDUXTestHostScenarioReaderTest, BadFilesAreRefusedWithTheirLine) {
  const std::string head = "box 0 0 0 10 10 10\ntool flat 1 5\n";
  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } cases[] = {
      {"unknown keyword", head + "spindle 1000\n", "x.scenario:3: unknown keyword 'spindle'"},
      {"bad number", "box 0 0 0 10 1O 10\n", "x.scenario:1: bad number '1O'"},
      {"number too big", "box 0 0 0 10 1e999 10\n", "bad number '1e999'"},
      {"not a number", head + "trajectory 1\npoint 0 0 nan\n", "x.scenario:4: bad number 'nan'"},
      {"missing file", head + "solid nowhere.obj\n", "nowhere.obj : cannot be opened"},
      {"tool index out of range", head + "trajectory 2\n", "x.scenario:3: '2' is out of range 1..1"},
      {"nozzle index out of range", head + "nozzle box 0 0 0 1 1 1 flat 1 1\ntrajectory 1\nmachine 0\n", "'0' is out of range 1..1"},
      {"colour out of range", "box 0 0 0 1 1 1\ntool flat 1 5 colour 0 0 256 0\n", "'256' is out of range 0..255"},
      {"no end", head + "trajectory 1\npoint 0 0 0\npoint 1 0 0\n", "x.scenario:3: trajectory without end"},
      {"one point", head + "trajectory 1\npoint 0 0 0\nend\n", "at least two points"},
      {"machine mismatch",
       head + "nozzle box 0 0 0 1 1 1 flat 1 1\ntrajectory 1\npoint 0 0 0\npoint 1 0 0\nmachine 1\npoint 0 0 0\nend\n",
       "the machine path has 1 points, its trajectory 2"},
      {"axis on a fixed-axis path", head + "trajectory 1\npoint 0 0 0 axis 0 0 1\n", "needs a 5axes, 4axes or 6axes"},
      {"no box", "tool flat 1 5\n", "no global box"},
      {"second box", head + "box 0 0 0 1 1 1\n", "a second global box"},
      {"empty box", "box 0 0 0 0 1 1\n", "an empty global box"},
      {"bad shape", "box 0 0 0 1 1 1\ntool drill 1 5\n", "unknown tool shape 'drill'"},
      {"negative radius", "box 0 0 0 1 1 1\ntool flat -1 5\n", "'-1' must be positive"},
      {"profile off the axis", "box 0 0 0 1 1 1\ntool profile 1 0 line 2 0\n", "starts on the axis"},
      {"arc off its circle", "box 0 0 0 1 1 1\ntool profile 0 0 arc 3 3 0 1 ccw\n", "not on one circle"},
      {"unknown type", head + "trajectory 1 type 7axes\n", "unknown trajectory type '7axes'"},
      {"point outside", head + "point 0 0 0\n", "point outside a trajectory"},
      {"zero axis", head + "trajectory 1 axis 0 0 0\n", "a zero axis"},
  };
  for (const auto& c : cases) {
    KIVPYXScopedRecording recording;
    KIVDUXTestHostScenario* scenario = reinterpret_cast<KIVDUXTestHostScenario*>(1);
    std::string message;
    EXPECT_LT(KIVDUXTestHostScenarioReader::ReadText(c.text, "x.scenario", m_Folder, scenario, message), 0) << c.what;
    EXPECT_EQ(scenario, nullptr) << c.what;
    ScenarioRef keep = ScenarioRef::Adopt(scenario);
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(recording.sink.Text().find("[E] "), std::string::npos) << c.what;
  }
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  EXPECT_LT(KIVDUXTestHostScenarioReader::Read(m_Folder + "/absent.scenario", scenario, message), 0);
  EXPECT_NE(message.find("cannot be opened"), std::string::npos);
}
