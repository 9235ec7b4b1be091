// The bspstock command as users run it: its output streams, exit statuses and modes.
#include "BspStockJson.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestStock.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVPolyMeshFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The code stays -1 when the command could not be started or was ended by a signal, so that a
// check for any expected exit status fails.
struct CommandResult {
  int code = -1;
  std::string out, err;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so a
// missing output shows up in the comparisons of the tests.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the built command with these arguments; its standard error goes to a file, or to a
// pseudo-terminal when asked, so that the command sees a terminal there.
CommandResult RunCommand(const std::vector<std::string>& arguments, bool errorOnTerminal = false) {
  CommandResult result;
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const std::string outPath = folder + "/out", errPath = folder + "/err";
  std::vector<std::string> words{BSPSTOCK_COMMAND};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of words, which must not change from here on. execv finds
  // the end of the list by its null entry.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int master = -1;
  std::string slaveName;
  if (errorOnTerminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The terminal's other side can be opened after grantpt and unlockpt have both succeeded, so
    // they run before the fork.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    // ptsname returns a buffer that a later call may overwrite, so the name is copied into a
    // string at once.
    slaveName = ptsname(master);
  }
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = errorOnTerminal ? open(slaveName.c_str(), O_RDWR | O_NOCTTY)
                                    : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child leaves through _exit, not exit: otherwise it would run the exit handlers inherited
    // from the test program and flush its buffered output a second time. 127 marks a command that
    // could not be run.
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    // The command must not inherit the reading side of its own terminal, which belongs to the
    // parent.
    if (master >= 0) close(master);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (errorOnTerminal) {
    char buffer[4096];
    // Drained before waitpid, because a command that fills the terminal's buffer would block on
    // writing while the parent waits for its end. Once the child has closed its side, read gives 0
    // or, on Linux, an error; both end the loop.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
    close(master);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A command killed by a signal has no exit status and is reported as -1, which no test expects.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadWhole(outPath);
  if (!errorOnTerminal) result.err = ReadWhole(errPath);
  std::filesystem::remove_all(folder);
  return result;
}

// Reads the number after the first occurrence of key and stops at the first character that cannot
// belong to it: "moves played: 5 of 5" gives 5. A missing key gives NaN, which makes EXPECT_NEAR
// fail instead of comparing with a made-up value.
double ValueAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + key.size()));
}

std::string Pocket() { return KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario"); }

// The pocket's lap with the flat end mill of radius 5 (16-gon footprint, offset profile):
// the rectangle widened by the footprint, less the inner rectangle no tool position reaches.
double PocketLapArea() {
  const double r = 5 + KIVDUXTestStockProfileOffset;
  // With r = 5 the terms are 800 for the rectangle, 600 for the bands along its sides, the
  // polygon's area for the four corners together, less 30 x 10 = 300 for the inner rectangle. The
  // formula holds while r is below 10; beyond that no inner rectangle is left.
  return 40 * 20 + 2 * r * (40 + 20) + KIVDUXTestSweepPolygonArea(r, 16) - (40 - 2 * r) * (20 - 2 * r);
}

// The pocket's scenario with its solid line replaced.
std::string PocketWithStock(const std::string& stockLine) {
  std::string text = ReadWhole(Pocket());
  // The text must contain "solid ", or replace throws. The first occurrence is taken up to its
  // newline, which stays, so the following lines keep their numbers.
  const size_t at = text.find("solid ");
  text.replace(at, text.find('\n', at) - at, stockLine);
  return text;
}

TEST(BspStockCommand, QuietByDefault) {
  const CommandResult run = RunCommand({Pocket()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The number of moves is fixed by the scenario and checked in full; the other entries are
  // checked for presence, their values being left to the tests below.
  for (const char* key : {"moves played: 5 of 5\n", "volume: ", "centroid: ", "triangles: ", "time: "})
    EXPECT_NE(run.out.find(key), std::string::npos) << key << "\n" << run.out;

  const CommandResult help = RunCommand({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.find("Usage: bspstock"), help.out.find("Usage"));
  for (const char* option : {"--until", "--export", "--decimate", "--box-stock", "--machine", "--listener-log", "--log",
                             "--verbose", "--json", "--version", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const CommandResult version = RunCommand({"--version"});
  EXPECT_EQ(version.code, 0);
  // rfind with position 0 can match at the start alone, so this checks the prefix without fixing
  // the version that follows.
  EXPECT_EQ(version.out.rfind("bspstock ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");
}

// The trace stream, counter reports at exit included, goes to the log or the standard error.
TEST(BspStockCommand, LogAndVerbose) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const std::string log = folder + "/trace.log";
  const CommandResult logged = RunCommand({Pocket(), "--log", log});
  ASSERT_EQ(logged.code, 0) << logged.err;
  // With --log the trace must go to the file and leave the standard error empty; with --verbose
  // the same lines are looked for on the standard error.
  EXPECT_EQ(logged.err, "");
  const std::string trace = ReadWhole(log);
  const CommandResult verbose = RunCommand({Pocket(), "--verbose"});
  ASSERT_EQ(verbose.code, 0);
  // One line comes from the playing of the moves, the other from the counter report, so that both
  // ends of the trace are covered.
  for (const char* line : {"[i] New Vertical Traj (index = 1 with 1 intervals)\n", "*** KIVDUXBSPBSPTree Counter :\t"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
    EXPECT_NE(verbose.err.find(line), std::string::npos) << line;
  }
  // The elapsed time differs from run to run. The expected text takes the logged run up to "time:
  // " and the verbose run from there on, so everything before the time must be identical.
  EXPECT_EQ(verbose.out, logged.out.substr(0, logged.out.find("time: ")) + verbose.out.substr(verbose.out.find("time: ")));

  const CommandResult unwritable = RunCommand({Pocket(), "--log", folder + "/no/such/folder/trace.log"});
  // A log that cannot be opened counts as a wrong use of the command, with the same status as a
  // bad option in FailuresAreNamed.
  EXPECT_EQ(unwritable.code, 2);
  EXPECT_NE(unwritable.err.find("cannot open the log file"), std::string::npos) << unwritable.err;
  std::filesystem::remove_all(folder);
}

TEST(BspStockCommand, ProgressOnlyOnATerminal) {
  // The standard output still goes to a file in this run; the standard error alone is a terminal,
  // and that is enough to bring the progress line.
  const CommandResult onTerminal = RunCommand({Pocket()}, true);
  ASSERT_EQ(onTerminal.code, 0) << onTerminal.err;
  // The leading carriage return takes the cursor back to the start of the line, so successive
  // counts overwrite each other.
  EXPECT_NE(onTerminal.err.find("\rbspstock: moves 0 of 5 (0%)"), std::string::npos) << onTerminal.err;
  // The line is erased before the summary, which goes to the standard output alone.
  EXPECT_EQ(onTerminal.err.substr(onTerminal.err.size() - 4), "\r\x1b[K");
  EXPECT_NE(onTerminal.out.find("moves played: 5 of 5"), std::string::npos);
  // Not on a terminal: nothing (QuietByDefault checks the empty standard error).
}

// The stock's own box initialisation: the global box full of matter, or the scenario's stock box.
TEST(BspStockCommand, BoxStockGivesTheAnalyticVolume) {
  const CommandResult box = RunCommand({Pocket(), "--box-stock", "--json"});
  ASSERT_EQ(box.code, 0) << box.err;
  BspStockJsonValue summary;
  ASSERT_TRUE(BspStockParseJson(box.out, summary)) << box.out;
  // The global box -10..110 x -10..70 x -10..40; the tool reaches from z = 25 to above it.
  const double depth = 40 - (25 - KIVDUXTestStockProfileOffset);
  ASSERT_NE(summary.Find("volume"), nullptr);
  // The full box holds 120 x 80 x 50 = 480000. The cut goes from the tool's bottom to the top of
  // the box, a depth of 15 plus the profile offset, because the offset also lowers the bottom of
  // the tool.
  EXPECT_NEAR(summary.Find("volume")->number, 120.0 * 80 * 50 - PocketLapArea() * depth, 1e-3);
  EXPECT_EQ(summary.Find("stock")->text, "box");

  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  KIVDUXTestHostMeshes::WriteFile(folder + "/pocket.scenario", PocketWithStock("stock box 0 0 0 100 60 30"));
  const CommandResult stockBox = RunCommand({folder + "/pocket.scenario"});
  ASSERT_EQ(stockBox.code, 0) << stockBox.err;
  // Same lap in a smaller block: 100 x 60 x 30 = 180000, with a top at 30 instead of 40, so the
  // depth is 5 plus the profile offset.
  EXPECT_NEAR(ValueAfter(stockBox.out, "volume: "), 100.0 * 60 * 30 - PocketLapArea() * (30 - (25 - KIVDUXTestStockProfileOffset)),
              1e-3);
  std::filesystem::remove_all(folder);
}

TEST(BspStockCommand, JsonSummaryMatchesTheText) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const std::string mesh = folder + "/pocket.off";
  const CommandResult text = RunCommand({Pocket()});
  // The export is asked for in the JSON run alone, so the comparison also shows that it leaves the
  // figures as they are.
  const CommandResult json = RunCommand({Pocket(), "--json", "--export", mesh});
  ASSERT_EQ(json.code, 0) << json.err;
  BspStockJsonValue summary;
  ASSERT_TRUE(BspStockParseJson(json.out, summary)) << json.out;
  ASSERT_EQ(summary.kind, BspStockJsonValue::Object);
  // Pairs the JSON name of a figure with the words that precede it in the text summary, where
  // ValueAfter finds it.
  const struct {
    const char* key;
    const char* textKey;
  } fields[] = {{"moves_played", "moves played: "}, {"volume", "volume: "}, {"triangles", "triangles: "}};
  for (const auto& f : fields) {
    ASSERT_NE(summary.Find(f.key), nullptr) << f.key;
    EXPECT_NEAR(summary.Find(f.key)->number, ValueAfter(text.out, f.textKey), 1e-6) << f.key;
  }
  ASSERT_NE(summary.Find("centroid"), nullptr);
  ASSERT_EQ(summary.Find("centroid")->items.size(), 3u);
  EXPECT_NEAR(summary.Find("centroid")->items[0].number, 50.0, 1e-6);
  EXPECT_EQ(summary.Find("moves_total")->number, 5);
  EXPECT_EQ(summary.Find("exported")->text, mesh);
  EXPECT_GT(summary.Find("seconds")->number, 0.0);
  // The key must be absent, not null or empty, when the run is not in machine mode.
  EXPECT_EQ(summary.Find("machine_batches"), nullptr);
  // The file written is the mesh counted.
  KIVIPolyMesh* read = nullptr;
  std::string message;
  // Fatal on failure, because the lines below use the mesh without testing it for null.
  ASSERT_GE(KIVPolyMeshFile::Read(mesh, read, message), 0) << message;
  EXPECT_EQ(read->GetNbTriangles(), static_cast<int>(summary.Find("triangles")->number));
  // The volume is computed again from the triangles read back, with a wider tolerance than the
  // comparison of the two summaries above.
  EXPECT_NEAR(KIVDUXTestHostMeshes::Volume(read), summary.Find("volume")->number, 1e-3);
  // The mesh read belongs to the test, which has to give back its reference.
  read->Release();
  std::filesystem::remove_all(folder);
}

// A box stock milled along a path while a nozzle follows its own machine path: the first
// trajectory's nozzle stays in the stock, the second's passes far above it.
const char kMachineScenario[] =
    "box 0 0 0 40 20 20\n"
    "stock box 0 0 0 40 20 10\n"
    "tool flat 2 20\n"
    "nozzle box -3 -3 0 3 3 6 flat 3 6\n"
    "trajectory 1\n"
    "point 5 10 8\npoint 15 10 8\npoint 25 10 8\npoint 35 12 8\n"
    "machine 1\n"
    "point 5 10 7\npoint 15 10 7\npoint 25 10 7\npoint 35 12 7\n"
    "end\n"
    "trajectory 1\n"
    "point 35 12 8\npoint 35 4 8\n"
    "machine 1\n"
    "point 35 12 120\npoint 35 4 120\n"
    "end\n";

TEST(BspStockCommand, MachineModeReportsEveryBatch) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  KIVDUXTestHostMeshes::WriteFile(folder + "/machine.scenario", kMachineScenario);
  const std::string listenerLog = folder + "/listener.log";
  // No --machine is given: asking for the listener log must be enough to play the machine paths
  // and report the batches.
  const CommandResult run = RunCommand({folder + "/machine.scenario", "--listener-log", listenerLog, "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  BspStockJsonValue summary;
  ASSERT_TRUE(BspStockParseJson(run.out, summary)) << run.out;
  const BspStockJsonValue* batches = summary.Find("machine_batches");
  ASSERT_NE(batches, nullptr) << run.out;
  // The two trajectories call for at least one batch each. How finely the first one is divided is
  // left open, so the loop below takes the bounds from the summary.
  ASSERT_GE(batches->items.size(), 2u);
  // Four points make moves 0 to 2 and two points make move 3, hence 4 moves in all.
  EXPECT_EQ(summary.Find("moves_played")->number, 4);
  std::istringstream records(ReadWhole(listenerLog));
  std::vector<std::string> recordLines;
  for (std::string line; std::getline(records, line);) recordLines.push_back(line);
  // Batches are half-open ranges of moves. Starting from 0, with each first equal to the previous
  // end and a last end of 4, they cover the moves without gap or overlap, as 0-2, 2-3, 3-4 would.
  double previousEnd = 0;
  size_t nbRecords = 0;
  for (const BspStockJsonValue& b : batches->items) {
    const double first = b.Find("first_move")->number, end = b.Find("end_move")->number;
    SCOPED_TRACE("batch from move " + std::to_string(first));
    // The batches follow each other from move 0 to the last one.
    EXPECT_EQ(first, previousEnd);
    EXPECT_GT(end, first);
    previousEnd = end;
    const BspStockJsonValue* record = b.Find("record");
    // An end of 3 or less means that the batch lies in the first trajectory, since its moves are
    // 0, 1 and 2.
    if (end <= 3) {
      // The nozzle in the stock: cells reached, polygons met, shown with ~end and recorded.
      EXPECT_GT(b.Find("cells_reached")->number, 0);
      EXPECT_GT(b.Find("polygons_met")->number, 0);
      // In whole numbers ~end equals -(end + 1), so a batch ending at 3 has the id -4. The
      // arithmetic form is used because the JSON numbers are doubles.
      EXPECT_EQ(b.Find("id")->number, -(end + 1));
      ASSERT_EQ(record->kind, BspStockJsonValue::Object);
      EXPECT_EQ(record->Find("move_index")->number, first);
      EXPECT_EQ(record->Find("polygons")->number, b.Find("polygons_met")->number);
      // Fatal, so that a log with too few lines stops the test before the index runs past the
      // vector.
      ASSERT_LT(nbRecords, recordLines.size());
      // The casts to int matter: to_string on a double would write 2.000000 where the log has 2.
      // Lines are taken in batch order, so the order of the log is checked too.
      EXPECT_EQ(recordLines[nbRecords++], "deposition: move index " + std::to_string(static_cast<int>(first)) + ", " +
                                              std::to_string(static_cast<int>(record->Find("polygons")->number)) +
                                              " polygons, fields 1 1 false");
    } else {
      // Far above the stock: nothing met, no record.
      EXPECT_EQ(b.Find("polygons_met")->number, 0);
      // The key is still present here with a null value, unlike machine_batches, which is left out
      // altogether outside machine mode.
      EXPECT_EQ(record->kind, BspStockJsonValue::Null);
    }
  }
  EXPECT_EQ(previousEnd, 4);
  // Together with the bound tested in the loop, this shows that the log holds one line for each
  // batch that met the stock and nothing more.
  EXPECT_EQ(nbRecords, recordLines.size());
  EXPECT_EQ(summary.Find("deposition_records")->number, static_cast<double>(nbRecords));

  // Machine mode does not change the stock: the same run without it gives the same volume.
  const CommandResult plain = RunCommand({folder + "/machine.scenario", "--json"});
  BspStockJsonValue plainSummary;
  ASSERT_TRUE(BspStockParseJson(plain.out, plainSummary)) << plain.out;
  // Both runs make the same cuts, so the tolerance can be far tighter than the 1e-3 used against
  // the computed volumes.
  EXPECT_NEAR(plainSummary.Find("volume")->number, summary.Find("volume")->number, 1e-9);
  std::filesystem::remove_all(folder);
}

// The examples the README shows, each in its mode.
TEST(BspStockCommand, ExamplesRun) {
  const struct {
    const char* scenario;
    std::vector<std::string> options;
    // Texts that must be found somewhere in the standard output; their order is not checked. The
    // examples are also expected to leave the standard error empty.
    std::vector<std::string> expected;
  } runs[] = {{"examples/deposition.scenario", {}, {"moves played: 8 of 8\n"}},
              {"examples/machine.scenario",
               {"--machine"},
               {"machine batch 1: moves 0 to 2, ", "machine batches: 3, deposition records: 3\n"}}};
  for (const auto& r : runs) {
    std::vector<std::string> arguments{KIVDUXTestHostMeshes::FindSourceFile(r.scenario)};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const CommandResult run = RunCommand(arguments);
    EXPECT_EQ(run.code, 0) << r.scenario << "\n" << run.err;
    EXPECT_EQ(run.err, "") << r.scenario;
    for (const std::string& line : r.expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// Every failure: its own exit status, one message naming the error and where, no summary.
TEST(BspStockCommand, FailuresAreNamed) {
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  const std::string head = "box -10 -10 -10 110 70 40\n";
  KIVDUXTestHostMeshes::WriteFile(folder + "/nul.scenario", head + "tool flat 5 40\ntrajectory 1\npoint 1 1 1\npoint 2 2" +
                                                                std::string(1, '\0') + "5 2\nend\n");
  KIVDUXTestHostMeshes::WriteFile(folder + "/huge-tool.scenario", head + "tool flat 4e6 40\n");
  KIVDUXTestHostMeshes::WriteFile(folder + "/far-point.scenario", head + "tool flat 5 40\ntrajectory 1\npoint 0 0 0\npoint 1e300 0 0\nend\n");
  // Copied beside the scenarios, which name the mesh without a folder.
  std::filesystem::copy_file(KIVDUXTestHostMeshes::FindSourceFile("examples/pocket-stock.off"), folder + "/block.off");
  KIVDUXTestHostMeshes::WriteFile(folder + "/two-solids.scenario", head + "solid block.off\nsolid block.off\n");
  // A tetrahedron without its base: an open mesh.
  KIVDUXTestHostMeshes::WriteFile(folder + "/open.off", "OFF\n4 3 0\n0 0 0\n10 0 0\n0 10 0\n0 0 10\n3 0 1 3\n3 1 2 3\n3 2 0 3\n");
  KIVDUXTestHostMeshes::WriteFile(folder + "/open.scenario", head + "solid open.off\n");
  KIVDUXTestHostMeshes::WriteFile(folder + "/six-axes.scenario",
                                  head + "solid block.off\ntool flat 5 40\n\ntrajectory 1 type 6axes\npoint 30 20 35\npoint 30 20 25\nend\n");
  // The status tells the stage that failed: 2 for the arguments, 3 for the scenario, 4 for the
  // initial stock, 5 for a move, 6 for the export. The messages are given in parts, so that the
  // temporary folder and the error numbers need not be known.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    std::vector<std::string> message;
  } cases[] = {
      {"no scenario", {}, 2, {"scenario is required", "--help"}},
      {"bad option value", {Pocket(), "--until", "2x"}, 2, {"'2x' is not a move index"}},
      {"decimation without export", {Pocket(), "--decimate", "0.1"}, 2, {"--decimate requires --export"}},
      {"missing file", {folder + "/missing.scenario"}, 3, {"missing.scenario: cannot be opened"}},
      {"NUL in a number", {folder + "/nul.scenario"}, 3, {"nul.scenario:5: a byte 0x00 that is not text"}},
      {"tool far too large", {folder + "/huge-tool.scenario"}, 3, {"huge-tool.scenario:2: a tool of size 4e+06", "diagonal"}},
      {"point far outside", {folder + "/far-point.scenario"}, 3, {"far-point.scenario:5: the point (1e+300, 0, 0)"}},
      {"several solids", {folder + "/two-solids.scenario"}, 3, {"2 solids", "--box-stock"}},
      {"machine mode without machine paths", {Pocket(), "--machine"}, 3, {"trajectory 1 (", "pocket.scenario:9) has none"}},
      {"open solid", {folder + "/open.scenario"}, 4, {"cannot be initialised from the solid of", "(error ", "closed"}},
      {"refused move", {folder + "/six-axes.scenario"}, 5, {"move 0 (trajectory 1 (", "six-axes.scenario:5), tool 1) failed: KIVDUX", "(error "}},
      {"unwritable export", {Pocket(), "--export", folder + "/no/such/folder/out.stl"}, 6, {"cannot write"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandResult run = RunCommand(c.arguments);
    EXPECT_EQ(run.code, c.code) << run.err;
    // This holds for late failures too: with an unwritable export the moves have been played, yet
    // no summary may appear.
    EXPECT_EQ(run.out, "");
    for (const std::string& part : c.message) EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
    EXPECT_NE(run.err.find("bspstock: error: "), std::string::npos) << run.err;
    // Only error lines: no trace, no counter report.
    EXPECT_EQ(run.err.find("***"), std::string::npos) << run.err;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
