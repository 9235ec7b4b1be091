// The bspstock command, run as the set-up script and a user run it.
#include "KIVDUXTestHostMeshes.h"
#include "KIVPolyMeshFile.h"
#include "KIVDUXTestStock.h"
#include "KIVDUXTestSweepFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// Finds the command relative to the running test binary, not the working directory: a test at
// build/tests/x gives build/apps/bspstock. The link under /proc ties this to Linux.
std::string CommandPath() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "apps" / "bspstock").string();
}

// The code stays -1 unless the command was started and ended by itself, so it can't be mistaken
// for a successful 0.
struct CommandRun {
  int code = -1;
  std::string out;
};

// Runs the command through the shell, which splits the single string into separate arguments.
// Error output is merged into the same pipe, so a message is found whichever stream it was written
// to.
CommandRun RunCommand(const std::string& arguments) {
  CommandRun run;
  const std::string command = CommandPath() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // An exit status exists only after a normal exit; a command ended by a signal reports -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Reads the number after the first occurrence of the key. A missing key gives NaN, which fails the
// near and less-than checks instead of passing as some value.
double ValueAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + key.size()));
}

// Exit code 2 stands for a faulty command line and 3 for a scenario file that can't be opened or
// parsed. Checking first that the command exists keeps a missing binary from showing up as a wrong
// code in every case.
TEST(KIVVORNBSPStockCommand, RefusesBadInput) {
  ASSERT_TRUE(std::filesystem::exists(CommandPath())) << CommandPath();
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  // The faulty line is the first of the file, which is why the expected message contains
  // "bad.scenario:1".
  KIVDUXTestHostMeshes::WriteFile(folder + "/bad.scenario", "box 0 0 0 1 1\n");
  const std::string pocket = KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario");
  const struct {
    std::string arguments;
    int code;
    const char* message;
  } cases[] = {{"", 2, "scenario is required"},
               {pocket + " --until", 2, "--until"},
               {pocket + " --until -3", 2, "--until"},
               {pocket + " --until 2x", 2, "--until"},
               {pocket + " --export out.txt", 2, ".stl, .obj or .off"},
               {pocket + " --decimate 0.1", 2, "--export"},
               {pocket + " --export a.obj --decimate -1", 2, "positive"},
               {pocket + " --frobnicate", 2, "not expected: --frobnicate"},
               {pocket + " " + pocket, 2, "not expected"},
               {folder + "/missing.scenario", 3, "cannot be opened"},
               {folder + "/bad.scenario", 3, "bad.scenario:1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandRun run = RunCommand(c.arguments);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

// The shipped pocket: a 100 x 60 x 30 block, a lap of a 40 x 20 rectangle with a flat end
// mill of radius 5 (16-gon footprint, offset profile), 5 deep, after a plunge at a corner.
TEST(KIVVORNBSPStockCommand, PlaysThePocket) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const CommandRun run = RunCommand(KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario") + " --export " + folder +
                             "/pocket.off");
  ASSERT_EQ(run.code, 0) << run.out;
  // The removed shape follows the tool's offset profile, so the expected volume uses the enlarged
  // radius, not the nominal 5.
  const double r = 5 + KIVDUXTestStockProfileOffset;
  // With the offset left out and r = 5, the lap would be 800 + 600 + footprint - 30 * 10, that is
  // 1100 plus the footprint. The four rounded outer corners together make up one footprint.
  const double footprint = KIVDUXTestSweepPolygonArea(r, 16);
  // The lap covers the rectangle widened by the footprint, less the inner rectangle no
  // tool position reaches.
  const double lap = 40 * 20 + 2 * r * (40 + 20) + footprint - (40 - 2 * r) * (20 - 2 * r);
  // The offset also lowers the pocket floor below 25, making the depth 5 plus the offset.
  const double depth = 30 - (25 - KIVDUXTestStockProfileOffset);
  EXPECT_NEAR(ValueAfter(run.out, "volume: "), 100 * 60 * 30 - lap * depth, 1e-3);
  EXPECT_NE(run.out.find("moves played: 5"), std::string::npos) << run.out;
  KIVIPolyMesh* mesh = nullptr;
  std::string message;
  ASSERT_GE(KIVPolyMeshFile::Read(folder + "/pocket.off", mesh, message), 0) << message;
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh));
  // Compares the volume measured from the exported file with the printed one, so the report and
  // the file must describe the same solid.
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh), ValueAfter(run.out, "volume: "), 1e-3);
  EXPECT_EQ(mesh->GetNbTriangles(), static_cast<int>(ValueAfter(run.out, "triangles: ")));
  // Read hands the mesh out through a raw pointer, so the test gives up its reference itself.
  mesh->Release();
}

// Decimated, the pocket keeps its volume with far fewer triangles.
TEST(KIVVORNBSPStockCommand, DecimatesThePocket) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const std::string pocket = KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario");
  // This run exports nothing but still prints the volume and triangle count, which serve as the
  // reference for the decimated run.
  const CommandRun plain = RunCommand(pocket);
  const CommandRun decimated = RunCommand(pocket + " --export " + folder + "/pocket.obj --decimate 0.01");
  ASSERT_EQ(decimated.code, 0) << decimated.out;
  EXPECT_LT(ValueAfter(decimated.out, "triangles: "), ValueAfter(plain.out, "triangles: ") / 2);
  KIVIPolyMesh* mesh = nullptr;
  std::string message;
  ASSERT_GE(KIVPolyMeshFile::Read(folder + "/pocket.obj", mesh, message), 0) << message;
  EXPECT_TRUE(KIVDUXTestHostMeshes::IsClosedAndOriented(mesh));
  // Decimation may shift the surface slightly, so the tolerance is 1.0 here against 1e-3 for the
  // undecimated pocket.
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(mesh), ValueAfter(plain.out, "volume: "), 1.0);
  mesh->Release();
}

}  // namespace
