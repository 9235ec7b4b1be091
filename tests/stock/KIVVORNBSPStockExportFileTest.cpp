#include "KIVDUXParallel.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestMeshFileCheck.h"
#include "KIVDUXTestStock.h"
#include "KIVGetEnv.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <oneapi/tbb/global_control.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Milling and deposition scenarios through the stock to the exported file, read back by an
// independent reader and checked as mesh tools check them: welded by coordinates, every
// edge used once each way, no zero-area triangle, no two triangles crossing, and the
// volume (exact over the file's triangles) equal to the stock's own measure.
namespace {
using KIVDUXTestMeshFileCheck::Mesh;
using KIVDUXTestMeshFileCheck::Report;

const KIVMathBox kStockBox(0, 0, 0, 40, 30, 20);
const char* const kGlobalBox = "box -5 -5 -5 45 35 25\n";

struct Scenario {
  const char* name;
  const char* text;  // tools and paths
  bool deposition;
  bool lSolid = false;  // the L prism of LSolidText rather than the stock box
};

// An L-shaped prism along the axes, as OBJ text: the solid of the L scenario.
std::string LSolidText() {
  std::vector<std::array<double, 3>> v;
  std::vector<std::array<int, 3>> f;
  const double outline[6][2] = {{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 15}, {0, 15}};
  for (double z : {0.0, 10.0})
    for (const auto& xy : outline) v.push_back({xy[0], xy[1], z});
  const int caps[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {3, 4, 5}};
  for (const auto& t : caps) {
    f.push_back({t[2], t[1], t[0]});
    f.push_back({t[0] + 6, t[1] + 6, t[2] + 6});
  }
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    f.push_back({i, j, j + 6});
    f.push_back({i, j + 6, i + 6});
  }
  std::ostringstream text;
  text.precision(17);
  for (const auto& p : v) text << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  for (const auto& t : f) text << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
  return text.str();
}

const Scenario kScenarios[] = {
    {"flat_pocket_retraced", "tool flat 2.5 30\ntrajectory 1 type 2.5axes\npoint 10 10 15\npoint 30 10 15\n"
                             "point 30 20 15\npoint 10 20 15\npoint 10 10 15\nend\n"
                             "trajectory 1 type 2.5axes\npoint 10 10 15\npoint 30 10 15\nend\n", false},
    {"flat_oblique_3axis", "tool flat 2 30\ntrajectory 1\npoint 5 5 17\npoint 35 22 14\nend\n", false},
    {"tapered_3axis", "tool tapered 1 4 20\ntrajectory 1\npoint 5 25 14\npoint 30 8 14\npoint 36 20 16\nend\n", false},
    {"bullnose_25axis", "tool bullnose 4 1 30\ntrajectory 1 type 2.5axes\npoint 5 5 16\npoint 35 5 16\n"
                        "point 35 25 16\nend\n", false},
    {"flat_5axis", "tool flat 3 30\ntrajectory 1 type 5axes\npoint 5 5 15 axis 0 0 1\n"
                   "point 30 20 15 axis 0.3 0.2 1\nend\n", false},
    {"profile_tangent_walls", "tool profile 0 0 line 3 0 arc 4 1 3 1 ccw line 4 20 line 0 20\n"
                              "trajectory 1 type 2.5axes\npoint 5 8 16\npoint 35 8 16\nend\n"
                              "trajectory 1 type 2.5axes\npoint 35 16 16\npoint 5 16 16\nend\n", false},
    {"necked_25axis", "tool profile 0 0 line 3 0 line 3 1 line 1.5 2 line 1.5 5 line 3 6 line 3 30 line 0 30\n"
                      "trajectory 1 type 2.5axes\npoint 5 15 12\npoint 35 15 12\nend\n", false},
    {"tiny_move", "tool flat 2 30\ntrajectory 1 type 2.5axes\npoint 12 12 17\npoint 12.000000001 12 17\n"
                  "point 25 18 17\nend\n", false},
    {"deposition", "tool flat 2 6\ntrajectory 1 type 5axes mode deposition axis 0 0 1\npoint 8 8 2\n"
                   "point 30 14 2\npoint 30 24 3\nend\n", true},
    {"aligned_L_solid", "tool flat 1 30\ntrajectory 1 type 2.5axes\npoint 2 12 8\npoint 17 2 8\nend\n", false, true},
};

struct PlayResult {
  int initCode = -1, moveCode = -1, massCode = -1, exportCode = -1;
  double volume = 0.0;
};

KIVDUXTestStockHostRef<KIVDUXTestHostScenario> Read(const Scenario& scenario) {
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  std::string folder = ".", solid;
  if (scenario.lSolid) {
    folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
    KIVDUXTestHostMeshes::WriteFile(folder + "/solid.obj", LSolidText());
    solid = "solid solid.obj\n";
  }
  KIVDUXTestHostScenarioReader::ReadText(std::string(kGlobalBox) + solid + scenario.text, scenario.name, folder, raw,
                                         message);
  EXPECT_TRUE(raw) << message;
  return KIVDUXTestStockHostRef<KIVDUXTestHostScenario>(raw);
}

// Plays the whole scenario and exports it into mesh, then (when given) decimated within the
// deviation into the second mesh.
PlayResult Play(const Scenario& scenario, KIVIPolyMesh* mesh, KIVIPolyMesh* decimated = nullptr,
                double deviation = 0.0) {
  PlayResult run;
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> host = Read(scenario);
  if (!host) return run;
  KIVDUXTestStockRef stock;
  if (scenario.lSolid) {
    stock.reset(KIVCreateBSPStock());
    KIVVORNStockInitData init;
    init.m_Scenario = host.get();
    run.initCode = stock->InitializeStock(&init);
    if (run.initCode != 0) return run;
  } else {
    stock = KIVDUXTestStockBoxStock(host.get(), kStockBox, !scenario.deposition, &run.initCode);
  }
  if (!stock) return run;
  run.moveCode = KIVDUXTestStockPlay(*stock, host->GetNbMoves());
  KIVVORNMassProperties properties;
  run.massCode = stock->ComputeMassProperties(properties);
  run.volume = properties.m_Volume;
  KIVVORNExportAsMeshRequest request;
  request.Mesh = mesh;
  request.CloseVisu = true;
  run.exportCode = stock->ExportAsMesh(request);
  if (run.exportCode == 0 && decimated) {
    request.Mesh = decimated;
    request.Decimate = true;
    request.ChordalDeviation = deviation;
    run.exportCode = stock->ExportAsMesh(request);
  }
  return run;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

Mesh WriteAndRead(KIVIPolyMesh* mesh, const std::string& path) {
  std::string message;
  EXPECT_GE(KIVPolyMeshFile::Write(path, mesh, KIVPolyMeshFile::Unknown, message), 0) << message;
  Mesh read;
  std::string fault;
  EXPECT_TRUE(KIVDUXTestMeshFileCheck::Read(path, read, fault)) << fault;
  return read;
}

// The shared independent checker, when the checkout has it beside it.
void RunSharedChecker(const std::string& path) {
  const std::string readme = KIVDUXTestHostMeshes::FindSourceFile("README.md");
  if (readme.empty()) return;
  const std::string tool = readme.substr(0, readme.size() - 9) + "/../shared/tools/meshcheck.py";
  if (!std::ifstream(tool)) return;
  const std::string command = "python3 " + tool + " " + path + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
}  // namespace

// Each scenario, every format: closed and oriented when welded by coordinates, no
// zero-area triangle, the stock's volume (STL within its single precision: 1e-7 relative
// where doubles give 1e-9), no crossing triangles.
class KIVVORNBSPStockExportScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(KIVVORNBSPStockExportScenario, GivesSoundMeshFiles) {
  const Scenario& scenario = GetParam();
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  const PlayResult run = Play(scenario, mesh.get());
  ASSERT_EQ(run.initCode, 0);
  EXPECT_EQ(run.moveCode, 0);
  ASSERT_EQ(run.massCode, 0);
  ASSERT_EQ(run.exportCode, 0);
  EXPECT_GT(run.volume, 0.0);
  // Milling removes matter: a scenario that cuts nothing shows nothing of the export.
  if (!scenario.deposition) {
    EXPECT_LT(run.volume, (scenario.lSolid ? 1500.0 : kStockBox.GetVolume()) - 1.0);
  }
  for (const char* format : {"obj", "off", "stl"}) {
    SCOPED_TRACE(format);
    const bool single = std::string(format) == "stl";
    const std::string path = folder + "/" + scenario.name + "." + format;
    const Mesh read = WriteAndRead(mesh.get(), path);
    ASSERT_GT(read.triangles.size(), 0u);
    // Crossings are looked for in OBJ and STL: OFF holds OBJ's triangles.
    const Report report = KIVDUXTestMeshFileCheck::Check(read, std::string(format) != "off");
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.zeroArea, 0u);
    EXPECT_EQ(report.intersecting, 0u);
    EXPECT_NEAR(report.volume.get_d(), run.volume, (single ? 1e-7 : 1e-9) * run.volume);
    if (std::string(scenario.name) == "tapered_3axis") RunSharedChecker(path);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KIVVORNBSPStockExportScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The same file byte for byte, run after run, on all threads, on one, and with the serial
// switch.
TEST(KIVVORNBSPStockExportFile, SameFileOnAnyNumberOfThreads) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const Scenario& scenario = kScenarios[2];
  std::string first;
  for (int k = 0; k < 20; ++k) {
    std::unique_ptr<oneapi::tbb::global_control> oneThread;
    if (k % 4 == 1)
      oneThread = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
    if (k % 4 == 2) KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
    KIVDUXResetParallelismSwitch();
    KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
    const PlayResult run = Play(scenario, mesh.get());
    KIVDUXTestEnvironment::Clear();
    KIVDUXResetParallelismSwitch();
    ASSERT_EQ(run.exportCode, 0);
    const std::string path = folder + "/run.obj";
    std::string message;
    ASSERT_GE(KIVPolyMeshFile::Write(path, mesh.get(), KIVPolyMeshFile::Obj, message), 0) << message;
    const std::string text = FileText(path);
    if (k == 0) first = text;
    else EXPECT_TRUE(text == first) << "run " << k;
  }
}

// Decimation keeps the file sound and within the deviation of the undecimated surface,
// both ways.
TEST(KIVVORNBSPStockExportFile, DecimatedFilesStayWithinTheDeviation) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const double deviation = 0.05;
  for (const Scenario& scenario : {kScenarios[0], kScenarios[3]}) {
    SCOPED_TRACE(scenario.name);
    KIVDUXTestStockHostRef<KIVIPolyMesh> plain(KIVPolyMeshImpl::New(1, 0, 0));
    KIVDUXTestStockHostRef<KIVIPolyMesh> reduced(KIVPolyMeshImpl::New(1, 0, 0));
    ASSERT_EQ(Play(scenario, plain.get(), reduced.get(), deviation).exportCode, 0);
    EXPECT_LT(reduced->GetNbTriangles(), plain->GetNbTriangles());
    const Mesh before = WriteAndRead(plain.get(), folder + "/" + scenario.name + ".obj");
    const Mesh after = WriteAndRead(reduced.get(), folder + "/" + scenario.name + "-decimated.obj");
    const Report report = KIVDUXTestMeshFileCheck::Check(after, true);
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.zeroArea, 0u);
    EXPECT_EQ(report.intersecting, 0u);
    EXPECT_LT(KIVDUXTestMeshFileCheck::DistanceToSurface(after, KIVDUXTestMeshFileCheck::SamplePoints(before), deviation), deviation);
    EXPECT_LT(KIVDUXTestMeshFileCheck::DistanceToSurface(before, KIVDUXTestMeshFileCheck::SamplePoints(after), deviation), deviation);
  }
}

// Ramped zig-zags of a ball-end mill through a 100 x 100 x 30 block: rows whose ramps leave
// walls and floors thinner than the weld tolerance, which the weld folds onto a line (a
// polygon walked along a line and back, slivers on both sides of one edge), and clusters
// of exact points spread a little wider than the tolerance (meets of nearly parallel
// planes). The stock is exported, and its files are closed and oriented, with no zero-area
// triangle and the stock's volume.
TEST(KIVVORNBSPStockExportFile, RampedBallZigZagsGiveClosedFiles) {
  struct Ramp {
    const char* name;
    double radius;
    int columns, rows, moves;
    double step, stepOver, top, drop;
    const char* globalBox;
  };
  const Ramp ramps[] = {
      {"ball_rows_4_apart", 3.5, 6, 3, 15, 4, 4, 28, 4, "box 0 0 0 100 100 30"},
      {"ball_long_rows", 3, 11, 2, 14, 5, 4, 26, 4, "box -10 -10 -10 110 110 40"},
      {"ball_gentle_ramps", 3.5, 11, 2, 12, 6, 4, 26, 2, "box -10 -10 -10 110 110 40"},
  };
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  for (const Ramp& ramp : ramps) {
    SCOPED_TRACE(ramp.name);
    std::ostringstream text;
    text.precision(17);
    text << ramp.globalBox << "\ntool ball " << ramp.radius << " 40\ntrajectory 1\n";
    // Each row ramps down from the top by drop, the next one back up.
    for (int row = 0; row < ramp.rows; ++row)
      for (int k = 0; k < ramp.columns; ++k) {
        const int column = row % 2 == 0 ? k : ramp.columns - 1 - k;
        const double along = static_cast<double>(column) / (ramp.columns - 1);
        const double z = row % 2 == 0 ? ramp.top - ramp.drop * along : ramp.top - ramp.drop + ramp.drop * along;
        text << "point " << 10 + ramp.step * column << ' ' << 10 + ramp.stepOver * row << ' ' << z << '\n';
      }
    text << "end\n";
    KIVDUXTestHostScenario* raw = nullptr;
    std::string message;
    KIVDUXTestHostScenarioReader::ReadText(text.str(), ramp.name, ".", raw, message);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> host(raw);
    ASSERT_TRUE(host) << message;
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(host.get(), KIVMathBox(0, 0, 0, 100, 100, 30), true);
    ASSERT_TRUE(stock);
    ASSERT_EQ(KIVDUXTestStockPlay(*stock, ramp.moves), 0);
    KIVVORNMassProperties properties;
    ASSERT_EQ(stock->ComputeMassProperties(properties), 0);
    const double volume = properties.m_Volume;
    EXPECT_LT(volume, 100.0 * 100 * 30 - 100);
    KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
    KIVVORNExportAsMeshRequest request;
    request.Mesh = mesh.get();
    request.CloseVisu = true;
    ASSERT_EQ(stock->ExportAsMesh(request), 0);
    EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.get()));
    for (const char* format : {"obj", "stl"}) {
      SCOPED_TRACE(format);
      const std::string path = folder + "/" + ramp.name + "." + format;
      const Report report = KIVDUXTestMeshFileCheck::Check(WriteAndRead(mesh.get(), path), false);
      EXPECT_EQ(report.badEdges, 0u);
      EXPECT_EQ(report.zeroArea, 0u);
      EXPECT_NEAR(report.volume.get_d(), volume, (format[0] == 's' ? 1e-7 : 1e-9) * volume);
    }
  }
}
