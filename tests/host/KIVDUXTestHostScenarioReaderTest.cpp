/*
 * Scenario texts are turned into scenarios and the results checked through getters and generated
 * trajectories. Good texts come from an example file or from strings written here; bad ones sit in
 * a table that pairs a text with a fragment of the message it must cause. A successful read hands
 * over a scenario that the test adopts at once, so it is released however the test ends.
 * Trajectories generated from it are released by hand, while tools and nozzles are not, because
 * the lists merely borrow them.
 */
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
    // Takes away the folder with whatever a test wrote into it, such as cube.stl, before the base
    // class finishes.
    std::filesystem::remove_all(m_Folder);
    KIVDUXTestHostLeakCheck::TearDown();
  }
  // Set while the fixture is being built, so the folder's path is known before the test body runs.
  // GoogleTest builds a new fixture for every test.
  std::string m_Folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
};

TEST_F(KIVDUXTestHostScenarioReaderTest, ReadsThePocketExample) {
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  // The numbers expected below (box corners, colours, radius, four lap intervals) are those of the
  // example file, so editing that file means editing this test too.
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
  // One plunge interval and four lap intervals, plus one: move indices mark the ends of intervals,
  // so five intervals have the indices 0 to 5. That is why the last valid target is GetNbMoves() -
  // 1.
  EXPECT_EQ(scenario->GetNbMoves(), 1 + 4 + 1);
  KIVRawCollPV trajectories, tools;
  ASSERT_GE(scenario->GenerateTrajectoriesFrom(0, scenario->GetNbMoves() - 1, trajectories, tools, 0, false), 0);
  ASSERT_EQ(trajectories.Size(), 2);
  // These lists count from 1, unlike GetSolid and GetPath, which count from 0.
  auto* plunge = static_cast<KIVVORNTrajectory*>(trajectories[1]);
  auto* lap = static_cast<KIVVORNTrajectory*>(trajectories[2]);
  EXPECT_EQ(plunge->GetTrajectoryType(), KIVVORNTrajectory::MoveVertical);
  EXPECT_EQ(lap->GetTrajectoryType(), KIVVORNTrajectory::Move25Axes);
  EXPECT_EQ(lap->GetNbIntervals(), 4);
  auto* tool = static_cast<KIVDUXTool*>(tools[2]);
  // Both paths name the same tool, and the list repeats the same pointer rather than a copy.
  EXPECT_EQ(tool, tools[1]);
  EXPECT_EQ(tool->IsInkColorIgnored(), 0);
  EXPECT_EQ(tool->GetInkColor().g, 140);
  EXPECT_EQ(tool->GetAnalyticalTool()->GetToolKind(), KIVDUXAnalyticalTool::KindCylinder);
  EXPECT_EQ(tool->GetAnalyticalTool()->GetProfile()->GetToolRadius(), 5.0);
  // An end index of -1 means up to the end of the list.
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1);
}

TEST_F(KIVDUXTestHostScenarioReaderTest, ReadsEveryKeyword) {
  KIVDUXScopedRef<KIVIPolyMesh> cube = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(KIVDUXTestHostMeshes::MakeBox({0, 0, 0}, {1, 1, 1}));
  std::string message;
  const std::string stl = m_Folder + "/cube.stl";
  // The text below names this file without a folder; the reader finds it through the folder passed
  // to ReadText.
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
  // The solid line gives no colour, so this is the reader's default.
  EXPECT_EQ(scenario->GetSolid(0)->m_R, 200);
  const KIVDUXTestHostPath& path = scenario->GetPath(0);
  EXPECT_EQ(path.m_Type, KIVVORNTrajectory::Move5Axes);
  EXPECT_EQ(path.m_ManufacturingMode, KIVVORNTrajectory::Deposition);
  ASSERT_EQ(path.m_Axes.size(), 2u);
  // The axis is stored as written and not brought to unit length: (0, 1, 1) stays (0, 1, 1).
  EXPECT_EQ(path.m_Axes[0], KIVMathVector(0, 1, 1));
  EXPECT_EQ(path.m_Axes[1], KIVMathVector(0, 0, 1));  // the trajectory's axis
  KIVRawCollPV trajectories, tools, machines, nozzles;
  // With two points there is one interval, so the range 0 to 1 covers the whole path.
  ASSERT_GE(scenario->GenerateTrajectoriesFrom(0, 1, trajectories, tools, machines, nozzles, 0, false), 0);
  ASSERT_EQ(machines.Size(), 1);
  EXPECT_NE(machines[1], nullptr);
  KIVMathBox box;
  EXPECT_GE(static_cast<KIVDUXTool*>(nozzles[1])->GetNozzleBox(box), 0);
  // The line "trajectory 2" selects the second tool in file order, the bullnose one, whose colour
  // is 1 2 3 4. Tool numbers in the text count from 1.
  EXPECT_EQ(static_cast<KIVDUXTool*>(tools[1])->GetInkColor().a, 4);
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1);
  KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(machines, 1, -1);
}

TEST_F(KIVDUXTestHostScenarioReaderTest, BadFilesAreRefusedWithTheirLine) {
  const std::string head = "box 0 0 0 10 10 10\ntool flat 1 5\n";
  const struct {
    const char* what;
    // A std::string rather than a plain pointer because one case holds a NUL byte. That case
    // passes its length, 19, since a string built from the bare literal would stop after 14
    // characters and the byte in column 15 would never reach the reader.
    std::string text;
    // A fragment to be found in the message, with file and line where the position matters. Size
    // and distance limits depend on the global box, which may come later in the text; the fault
    // must still name the line of the tool, point or stock box. For the 10 x 10 x 10 box the
    // diagonal is about 17.3, so a point 200 away exceeds ten diagonals, about 173.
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
      {"NUL inside a number", std::string("box 0 0 0 10 1\0" "0 10\n", 19), "x.scenario:1: a byte 0x00 that is not text (column 15)"},
      {"control byte in a comment", head + "# a \x01 here\n", "x.scenario:3: a byte 0x01 that is not text"},
      {"hexadecimal number", "box 0 0 0 0x10 10 10\n", "bad number '0x10'"},
      {"tool far larger than the box", head + "tool flat 4e6 5\n", "x.scenario:3: a tool of size 4e+06 is more than 100 times"},
      {"nozzle far larger than the box", head + "nozzle box 0 0 0 1 1 1e9 flat 1 1\n", "x.scenario:3: a tool of size 1e+09"},
      {"huge tool before the box", "tool flat 1e300 5\nbox 0 0 0 10 10 10\n", "x.scenario:1: a tool of size 1e+300"},
      {"point far outside the box", head + "trajectory 1\npoint 0 0 1e300\n", "x.scenario:4: the point (0, 0, 1e+300) lies more than 10 times"},
      {"point before the box", "tool flat 1 5\ntrajectory 1\npoint 0 -200 0\npoint 0 0 0\nend\nbox 0 0 0 10 10 10\n",
       "x.scenario:3: the point (0, -200, 0)"},
      {"machine point far outside",
       head + "nozzle box 0 0 0 1 1 1 flat 1 1\ntrajectory 1\npoint 0 0 0\npoint 1 0 0\nmachine 1\npoint 0 0 0\npoint 1 0 -1e4\n",
       "x.scenario:9: the point (1, 0, -10000)"},
      {"stock box outside the global box", head + "stock box 0 0 0 20 5 5\n", "x.scenario:3: the stock box leaves the global box"},
      {"stock box outside a later global box", "stock box 0 0 0 20 5 5\nbox 0 0 0 10 10 10\n", "x.scenario:1: the stock box leaves"},
      {"empty stock box", head + "stock box 0 0 0 0 5 5\n", "an empty stock box"},
      {"second stock box", head + "stock box 0 0 0 5 5 5\nstock box 0 0 0 5 5 5\n", "x.scenario:4: a second stock box"},
      {"stock of another kind", head + "stock sphere 5\n", "stock box xmin ymin zmin xmax ymax zmax"},
      {"solid after a stock box", head + "stock box 0 0 0 5 5 5\nsolid cube.stl\n", "a solid after the stock box of line 3"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the error looked for at the end was written by this case
    // and not by an earlier one.
    KIVPYXScopedRecording recording;
    // Starts as a non-null value on purpose: the null check below then proves that the reader
    // itself clears the pointer when it refuses a text.
    KIVDUXTestHostScenario* scenario = reinterpret_cast<KIVDUXTestHostScenario*>(1);
    std::string message;
    EXPECT_LT(KIVDUXTestHostScenarioReader::ReadText(c.text, "x.scenario", m_Folder, scenario, message), 0) << c.what;
    EXPECT_EQ(scenario, nullptr) << c.what;
    // Should a refused text hand out a scenario all the same, this reference releases it, so the
    // failure reported is the check above and not a leak as well.
    ScenarioRef keep = ScenarioRef::Adopt(scenario);
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
    // A refusal has to reach the output as an error too, besides filling the message.
    EXPECT_NE(recording.sink.Text().find("[E] "), std::string::npos) << c.what;
  }
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  EXPECT_LT(KIVDUXTestHostScenarioReader::Read(m_Folder + "/absent.scenario", scenario, message), 0);
  EXPECT_NE(message.find("cannot be opened"), std::string::npos);
}

TEST_F(KIVDUXTestHostScenarioReaderTest, ReadsTheStockBoxAndWherePathsComeFrom) {
  const std::string text =
      "box 0 0 0 10 10 10\n"
      "stock box 1 1 1 9 9 5\n"
      "tool flat 1 5\n"
      "tool ball 1 5\n"
      "trajectory 2\n"
      "point 0 0 1\npoint 5 0 1\npoint 5 5 1\n"
      "end\n"
      "# within ten diagonals of the box: far, but taken\n"
      "trajectory 1\n"
      "point 5 5 1\npoint 150 5 1\n"
      "end\n";
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  ASSERT_GE(KIVDUXTestHostScenarioReader::ReadText(text, "s.scenario", m_Folder, raw, message), 0) << message;
  ScenarioRef scenario = ScenarioRef::Adopt(raw);
  ASSERT_TRUE(scenario->HasStockBox());
  EXPECT_EQ(scenario->GetStockBox().low[0], 1.0);
  EXPECT_EQ(scenario->GetStockBox().high[2], 5.0);
  // The stock box is kept apart and does not count as a solid.
  EXPECT_EQ(scenario->GetNbSolids(), 0);
  ASSERT_EQ(scenario->GetNbTrajectories(), 2);
  EXPECT_EQ(scenario->GetPathLine(0), 5);
  // The number as written in the text, counted from 1, while the path index passed in counts from
  // 0.
  EXPECT_EQ(scenario->GetPathToolNumber(0), 2);
  EXPECT_EQ(scenario->GetPathLine(1), 11);
  EXPECT_EQ(scenario->GetPathToolNumber(1), 1);
  // Three points give path 0 the moves 0 and 1, and two points give path 1 the move 2. Index 3 is
  // just the end of that last move and starts none, so it belongs to no path, as does anything
  // beyond it or below zero.
  const int expected[] = {0, 0, 1, -1, -1};
  for (int move = 0; move < 5; ++move) EXPECT_EQ(scenario->FindPathOfMove(move), expected[move]) << move;
  EXPECT_EQ(scenario->FindPathOfMove(-1), -1);
}
