#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestMeshFileCheck.h"
#include "KIVDUXTestStock.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

// Random milling scenarios of many points (zig-zags and free polylines, 2.5-axis and
// 3-axis, every tool shape, on a box stock and on a rotated cube) through the stock to the
// exported files, each read back independently: closed and oriented when welded by
// coordinates, no zero-area triangle, and the stock's volume.
namespace {
using KIVDUXTestMeshFileCheck::Mesh;
using KIVDUXTestMeshFileCheck::Report;

const char* const kGlobalBox = "box -10 -10 -40 110 110 70\n";

// A cube of side 50 about (50, 50, 5), turned about a skew axis: no face along an axis.
std::string RotatedCubeText() {
  const double axis[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const double angle = 0.7, c = std::cos(angle), s = std::sin(angle);
  std::ostringstream text;
  text.precision(17);
  for (int i = 0; i < 8; ++i) {
    const double p[3] = {i & 1 ? 25.0 : -25.0, i & 2 ? 25.0 : -25.0, i & 4 ? 25.0 : -25.0};
    const double dot = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const double cross[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                             axis[0] * p[1] - axis[1] * p[0]};
    const double centre[3] = {50, 50, 5};
    text << 'v';
    for (int k = 0; k < 3; ++k) text << ' ' << centre[k] + p[k] * c + cross[k] * s + axis[k] * dot * (1 - c);
    text << '\n';
  }
  // outward faces of the corners' cube, two triangles each (1-based)
  const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& f : faces) text << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << "\nf " << f[0] << ' ' << f[2] << ' ' << f[3] << '\n';
  return text.str();
}

struct RandomScenario {
  std::string name, text;
  bool cube = false;
};

// Tool, path kind, axis type and stock drawn from the generator; 50 to maxPoints points.
RandomScenario Draw(std::mt19937& random, int index, int maxPoints) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  RandomScenario scenario;
  std::ostringstream text;
  text.precision(17);
  const int shape = pick(4), points = 50 + pick(maxPoints - 49);
  const bool zigzag = pick(2) == 0, threeAxis = pick(2) == 0;
  scenario.cube = pick(3) == 0;
  const double radius = uniform(1.5, 6.0);
  static const char* const kShapes[] = {"flat", "ball", "bullnose", "vbit"};
  scenario.name = std::to_string(index) + "_" + kShapes[shape] + (zigzag ? "_zigzag" : "_polyline") +
                  (threeAxis ? "_3axis" : "_25axis") + (scenario.cube ? "_cube" : "_box") + "_" +
                  std::to_string(points);
  if (!scenario.cube) text << "stock box 0 0 0 100 100 30\n";
  switch (shape) {
    case 0: text << "tool flat " << radius << " 40\n"; break;
    case 1: text << "tool ball " << radius << " 40\n"; break;
    case 2: text << "tool bullnose " << radius << ' ' << radius * uniform(0.2, 0.8) << " 40\n"; break;
    default: text << "tool profile 0 0 line " << radius << ' ' << radius * uniform(0.5, 2.0) << " line " << radius
                  << " 40 line 0 40\n";
  }
  text << "trajectory 1" << (threeAxis ? "" : " type 2.5axes axis 0 0 1") << '\n';
  const double depth = uniform(20.0, 28.0);
  const int columns = 5 + pick(10);
  const double step = uniform(1.0, 2.0) * radius;
  double walk[2] = {0.0, 0.0};
  for (int i = 0; i < points; ++i) {
    double x, y;
    if (zigzag) {
      const int row = i / columns, column = row % 2 == 0 ? i % columns : columns - 1 - i % columns;
      x = 5 + 90.0 * column / (columns - 1);
      y = 5 + std::fmod(row * step, 90.0);
    } else {
      // a walk of steps of one to three radii, kept inside by reflection
      const double angle = uniform(0.0, 6.283185307179586), length = uniform(1.0, 3.0) * radius;
      x = i == 0 ? uniform(5, 95) : walk[0] + length * std::cos(angle);
      y = i == 0 ? uniform(5, 95) : walk[1] + length * std::sin(angle);
      if (x < 5 || x > 95) x = x < 5 ? 10 - x : 190 - x;
      if (y < 5 || y > 95) y = y < 5 ? 10 - y : 190 - y;
      walk[0] = x;
      walk[1] = y;
    }
    text << "point " << x << ' ' << y << ' ' << (threeAxis ? depth + uniform(-3.0, 2.0) : depth) << '\n';
  }
  text << "end\n";
  scenario.text = text.str();
  return scenario;
}

struct Outcome {
  double stlError = 0.0, doubleError = 0.0;  // relative volume errors
};

// Plays the scenario, exports it and checks every format; the volume errors found.
Outcome PlayAndCheck(const RandomScenario& scenario) {
  Outcome outcome;
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  std::string solid;
  if (scenario.cube) {
    KIVDUXTestHostMeshes::WriteFile(folder + "/cube.obj", RotatedCubeText());
    solid = "solid cube.obj\n";
  }
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(kGlobalBox + solid + scenario.text, scenario.name, folder, raw, message);
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> host(raw);
  EXPECT_TRUE(host) << message;
  if (!host) return outcome;
  KIVDUXTestStockRef stock;
  int initCode = -1;
  if (scenario.cube) {
    stock.reset(KIVCreateBSPStock());
    KIVVORNStockInitData init;
    init.m_Scenario = host.get();
    initCode = stock->InitializeStock(&init);
  } else {
    stock = KIVDUXTestStockBoxStock(host.get(), host->GetStockBox(), true, &initCode);
  }
  EXPECT_EQ(initCode, 0);
  if (!stock || initCode != 0) return outcome;
  EXPECT_EQ(KIVDUXTestStockPlay(*stock, host->GetNbMoves()), 0);
  KIVVORNMassProperties properties;
  EXPECT_EQ(stock->ComputeMassProperties(properties), 0);
  KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest request;
  request.Mesh = mesh.get();
  request.CloseVisu = true;
  EXPECT_EQ(stock->ExportAsMesh(request), 0);
  EXPECT_GT(properties.m_Volume, 0.0);
  for (const char* format : {"stl", "obj", "off"}) {
    SCOPED_TRACE(format);
    const bool single = std::string(format) == "stl";
    const std::string path = folder + "/export." + format;
    EXPECT_GE(KIVPolyMeshFile::Write(path, mesh.get(), KIVPolyMeshFile::Unknown, message), 0) << message;
    Mesh read;
    std::string fault;
    EXPECT_TRUE(KIVDUXTestMeshFileCheck::Read(path, read, fault)) << fault;
    EXPECT_GT(read.triangles.size(), 0u);
    const Report report = KIVDUXTestMeshFileCheck::Check(read, false);
    EXPECT_EQ(report.badEdges, 0u);
    EXPECT_EQ(report.zeroArea, 0u);
    const double error = std::fabs(report.volume.get_d() - properties.m_Volume) / properties.m_Volume;
    EXPECT_LE(error, single ? 1e-7 : 1e-9);
    double& worst = single ? outcome.stlError : outcome.doubleError;
    worst = std::max(worst, error);
  }
  return outcome;
}
}  // namespace

// The zig-zag whose STL once kept a flat triangle: a sliver beside three points on one line
// in single precision, whose repair and the flat triangle's undid each other.
TEST(KIVVORNBSPStockRandomExport, ZigZagOfManyPoints) {
  std::ostringstream text;
  text << "stock box 0 0 0 100 100 30\ntool flat 5 40\ntrajectory 1 type 2.5axes axis 0 0 1\n";
  for (int row = 0; row < 23; ++row)
    for (int column = 0; column < 12; ++column)
      text << "point " << 5 + 8 * (row % 2 == 0 ? column : 11 - column) << ' ' << 5 + 4 * row << " 25\n";
  text << "end\n";
  PlayAndCheck({"zigzag", text.str()});
}

// A bullnose mill on a 3-axis zig-zag: in single precision several flat triangles lie on
// one line, where splitting neighbours one flat triangle at a time leaves some; they go all
// at once instead.
TEST(KIVVORNBSPStockRandomExport, BullnoseZigZagWithFlatTrianglesOnOneLine) {
  const double points[][3] = {{5, 5, 26.47221332057617},
                              {14, 5, 27.134820249909282},
                              {23, 5, 28.725961876234994},
                              {32, 5, 24.712857267474362},
                              {41, 5, 27.771037938219493},
                              {50, 5, 29.104450284667546},
                              {59, 5, 25.529389576597708},
                              {68, 5, 25.737308884556427},
                              {77, 5, 26.094161512137017},
                              {86, 5, 25.209126909583428},
                              {95, 5, 29.297888296974275},
                              {95, 9.1455717687598401, 24.871510553778446},
                              {86, 9.1455717687598401, 28.733836131151953},
                              {77, 9.1455717687598401, 25.098264797359256},
                              {68, 9.1455717687598401, 25.280551393082593},
                              {59, 9.1455717687598401, 28.108464016056924},
                              {50, 9.1455717687598401, 25.058253735590476},
                              {41, 9.1455717687598401, 24.841658686270979},
                              {32, 9.1455717687598401, 27.487361872788711},
                              {23, 9.1455717687598401, 25.202255308749614}};
  std::ostringstream text;
  text.precision(17);
  text << "stock box 0 0 0 100 100 30\ntool bullnose 2.2122783181319372 0.86875127715344336 40\ntrajectory 1\n";
  for (const auto& p : points) text << "point " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  text << "end\n";
  PlayAndCheck({"bullnose_zigzag", text.str()});
}

// A handful of random scenarios, fixed seed; DUX_RANDOM_EXPORT_CASES (and
// DUX_RANDOM_EXPORT_POINTS, at most 300, and DUX_RANDOM_EXPORT_SEED) run more and longer
// ones by hand.
TEST(KIVVORNBSPStockRandomExport, RandomScenariosGiveSoundFiles) {
  const char* cases = std::getenv("DUX_RANDOM_EXPORT_CASES");
  const char* longest = std::getenv("DUX_RANDOM_EXPORT_POINTS");
  const int count = cases ? std::max(1, std::atoi(cases)) : 3;
  const int maxPoints = longest ? std::min(300, std::max(50, std::atoi(longest))) : 70;
  const char* seed = std::getenv("DUX_RANDOM_EXPORT_SEED");
  std::mt19937 random(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 3u);
  Outcome worst;
  for (int i = 0; i < count; ++i) {
    const RandomScenario scenario = Draw(random, i, maxPoints);
    SCOPED_TRACE(scenario.name);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = PlayAndCheck(scenario);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worst.stlError = std::max(worst.stlError, outcome.stlError);
    worst.doubleError = std::max(worst.doubleError, outcome.doubleError);
    if (cases) {
      std::printf("%s: stl %.3g, obj/off %.3g, %.2f s\n", scenario.name.c_str(), outcome.stlError, outcome.doubleError,
                  seconds);
      std::fflush(stdout);
    }
  }
  if (cases) std::printf("worst relative volume error: stl %.3g, obj/off %.3g\n", worst.stlError, worst.doubleError);
}
