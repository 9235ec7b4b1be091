/*
 * Carries one run from the scenario file to the printed summary: read the scenario, check it
 * against the options, initialise the stock, play the moves, measure, mesh, optionally write the
 * mesh, print. The steps depend on each other in that order, and the first failure ends the run
 * with the exit status of its stage. The scenario, the stock and the machine report are tied by
 * plain pointers, so their order of declaration and the detaching of the callbacks after the moves
 * matter.
 */
#include "BspStockRun.h"
#include "BspStockConsole.h"
#include "BspStockErrors.h"
#include "BspStockMachineReport.h"
#include "BspStockProgress.h"
#include "BspStockSummary.h"
#include "BspStockTraceSink.h"

#include "KIVDUXMoveToolSettings.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVIPolyMesh.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStock.h"
#include "KIVVORNStockInitData.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct StockDeleter {
  void operator()(KIVVORNStock* stock) const { delete stock; }
};
// For objects that are given back through their own Release and must not be deleted directly.
struct HostReleaser {
  template <class T> void operator()(T* object) const {
    if (object) object->Release();
  }
};
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};

// The command's move request: progress goes to the progress line; nothing interrupts.
class BspStockRequest : public KIVDUXMoveToolSettings {
public:
  BspStockRequest(BspStockProgress& progress, const KIVVORNStock& stock) : m_Progress(progress), m_Stock(stock) {}
  bool IsInterruptionRequested() override { return false; }
  void NotifyToolChange(KIVDUXTool*) override {}
  // The stock notifies a batch before it counts it in its last move index: the larger of
  // the two is the nearer.
  void NotifyProgress(int progress) override { m_Progress.Update(std::max(progress, m_Stock.GetLastMoveIndex())); }
  double GetMinimalPlayableTime() const override { return 0.0; }

private:
  // Both must outlive the request; BspStockRun declares the progress line and the stock before it.
  BspStockProgress& m_Progress;
  const KIVVORNStock& m_Stock;
};

// What to try after a move failed with this code, where the code says it.
const char* MoveAdvice(KIVDUXErrorTypes code) {
  switch (code) {
    case KIVDUXToolNotDiscretisable:
    case KIVDUXToolConversionFailure:
    case KIVDUXToolProfileFailure:
      return "check the tool's shape and sizes";
    case KIVDUXTrajectoryFailure:
      return "check that the trajectory's type and mode suit its tool";
    case KIVDUXUnhandledCase:
    case KIVDUXImpossibleCase:
      return "this kind of move is not supported: change the trajectory's type or split the move";
    default:
      return "the error lines above tell more, and --log FILE keeps the whole trace";
  }
}

std::string PathLabel(const KIVDUXTestHostScenario& scenario, int path, const std::string& file) {
  std::string text = "trajectory " + std::to_string(path + 1);
  const int line = scenario.GetPathLine(path);
  if (line > 0) text += " (" + file + ":" + std::to_string(line) + ")";
  return text;
}

// MisfitOfScenario and ChooseStockStart both ask this, so the check and the choice agree on when
// the solids are ignored.
bool StartsFromBox(const KIVDUXTestHostScenario& scenario, const BspStockOptions& options) {
  return options.boxStock || scenario.HasStockBox();
}

// Why the scenario cannot be played with these options, or nothing.
std::string MisfitOfScenario(const KIVDUXTestHostScenario& scenario, const BspStockOptions& options,
                             const std::string& file) {
  // Several solids matter only when the stock starts from one. No solid at all is accepted,
  // because ChooseStockStart then makes an empty stock.
  if (!StartsFromBox(scenario, options) && scenario.GetNbSolids() > 1)
    return std::to_string(scenario.GetNbSolids()) +
           " solids, but the stock starts from one: unite their meshes into one file, or start from the box with "
           "--box-stock";
  if (!options.machine) return "";
  if (scenario.GetNbTrajectories() == 0) return "--machine needs trajectories with machine paths, and there is none";
  // Every trajectory is checked, even those beyond --until, and the message names the first one
  // without a machine path.
  for (int i = 0; i < scenario.GetNbTrajectories(); ++i)
    if (!scenario.HasMachinePath(i))
      return "--machine needs a machine path in every trajectory, and " + PathLabel(scenario, i, file) +
             " has none: add a 'machine' block to it, or run without --machine";
  return "";
}

// What the stock starts as: a box full of matter, the solid, or nothing.
struct StockStart {
  KIVVORNStockInitData init;
  std::string kind;   // as the summary names it
  std::string label;  // as messages name it
};

// A box takes precedence over the solids, and a missing solid gives an empty box. The result holds
// a plain pointer to the scenario, which must therefore outlive its use by the stock.
StockStart ChooseStockStart(KIVDUXTestHostScenario& scenario, const BspStockOptions& options, const std::string& file) {
  StockStart start;
  start.init.m_Scenario = &scenario;
  start.kind = "solid";
  start.label = "the solid of " + file;
  if (StartsFromBox(scenario, options)) {
    KIVMathBox globalBox;
    scenario.GetGlobalBox(globalBox);
    start.init.m_StockIsBox = 1;
    start.init.m_BoxHasMatter = 1;
    // The scenario's own stock box wins over the global box, and the label below makes the same
    // choice so that messages name the box really used.
    start.init.m_StockBox = KIVMathOBB(scenario.HasStockBox() ? scenario.GetStockBox() : globalBox);
    start.kind = "box";
    start.label = std::string("the ") + (scenario.HasStockBox() ? "stock" : "global") + " box of " + file;
  } else if (scenario.GetNbSolids() == 0) {
    // Without a solid the stock starts empty (deposition scenarios).
    start.init.m_StockIsBox = 1;
    // Still declared as a box, but without matter, which is what sets this case apart from the
    // full box above.
    start.init.m_BoxHasMatter = 0;
    start.kind = "empty";
    start.label = "the empty global box of " + file;
  }
  return start;
}

}  // namespace

int BspStockRun(const BspStockOptions& options, BspStockConsole& console, BspStockTraceSink& sink) {
  // Started before the scenario is read, so the reported seconds cover reading, playing, measuring
  // and export as well.
  const auto started = std::chrono::steady_clock::now();
  // Flushes the trace output before the error line is written, and returns the status so that a
  // failing step can report and leave in one statement.
  auto fail = [&console](int status, const std::string& text) {
    KIVPYXOutput::GetOut().Flush();
    console.WriteLine("bspstock: error: " + text);
    return status;
  };

  // Opened before any other work, so a bad path is reported at once as a usage error. Declared
  // before the report, which writes to it through a plain pointer, so it is closed after the
  // report is gone.
  std::unique_ptr<FILE, FileCloser> listenerLog;
  if (!options.listenerLog.empty()) {
    listenerLog.reset(std::fopen(options.listenerLog.c_str(), "w"));
    if (!listenerLog)
      return fail(BspStockExitUsage, "cannot open the listener log " + options.listenerLog + ": " + std::strerror(errno));
  }

  // The reader's own error line says what the message below says: held, then dropped.
  KIVDUXTestHostScenario* read = nullptr;
  std::string message;
  sink.Hold();
  // Success needs both a non-negative result and an object, since the code below uses the scenario
  // without another test.
  const bool readOk = KIVDUXTestHostScenarioReader::Read(options.scenario, read, message) >= 0 && read;
  sink.Release(readOk);
  if (!readOk) return fail(BspStockExitScenario, "cannot read the scenario: " + message);
  std::unique_ptr<KIVDUXTestHostScenario, HostReleaser> scenario(read);
  const std::string& file = options.scenario;

  const std::string misfit = MisfitOfScenario(*scenario, options, file);
  if (!misfit.empty()) return fail(BspStockExitScenario, file + ": " + misfit);

  // Declared after the scenario so that it is destroyed first, as it was initialised with a
  // pointer to it.
  std::unique_ptr<KIVVORNStock, StockDeleter> stock(KIVCreateBSPStock());
  if (!stock) return fail(BspStockExitInit, "cannot create the stock (out of memory)");
  const StockStart start = ChooseStockStart(*scenario, options, file);
  // A copy, because InitializeStock takes a pointer to non-const data while the kind and label in
  // start are still needed for messages and the summary.
  KIVVORNStockInitData init = start.init;
  KIVDUXErrorTypes err = stock->InitializeStock(&init);
  if (err != KIVDUXNoError) {
    std::string text = "the stock cannot be initialised from " + start.label + ": " + BspStockDescribeError(err);
    if (start.kind == "solid") text += "; the solid's mesh must be closed and consistently oriented";
    return fail(BspStockExitInit, text);
  }

  std::unique_ptr<BspStockMachineReport> report;
  const int nbMoves = scenario->GetNbMoves();
  // Move indices start at 0, so 100 moves end at 99: --until 250 gives 99 and --until 40 gives 40.
  // This bound serves the progress line and the summary; the request gets the value of --until as
  // it is.
  const int total = nbMoves > 0 ? std::min(options.until, nbMoves - 1) : 0;
  BspStockProgress progress(console, total, BspStockProgress::ShouldShow(isatty(fileno(stderr)) != 0));
  BspStockRequest request(progress, *stock);
  request.m_TargetMoveIndex = options.until;
  // The report listens in three places: the trace sink for the opening of a batch, the display
  // callback for the polygons and the deposition listener for the records. All three must be set
  // before MoveTool, or batches would be incomplete.
  if (options.machine) {
    report = std::make_unique<BspStockMachineReport>(listenerLog.get());
    report->SetStock(stock.get());
    sink.SetObserver([r = report.get()](const std::string& text) { r->OnTraceLine(text); });
    stock->SetVisuCallback(report.get());
    request.m_MachineMode = 1;
    request.m_DepositionListener = report.get();
  }
  // A scenario without a move has nothing to play.
  if (nbMoves > 0) {
    // Draws the line at once, so that a long first batch does not leave the terminal blank.
    progress.Update(0);
    err = stock->MoveTool(&request);
    progress.Finish();
  }
  // Detached before the error return below, because the sink outlives this function and its
  // observer holds a plain pointer to the report, which is destroyed on return.
  stock->SetVisuCallback(nullptr);
  sink.SetObserver(nullptr);
  if (err != KIVDUXNoError) {
    // The stock's last move index is named as the failing move. At 7 the message says that the 7
    // moves before it stay in the stock, and at 0 that none was played. Without a path for that
    // move, the trajectory and tool are left out.
    const int move = stock->GetLastMoveIndex();
    const int path = scenario->FindPathOfMove(move);
    std::string where = "move " + std::to_string(move);
    if (path >= 0) {
      where += " (" + PathLabel(*scenario, path, file);
      if (scenario->GetPathToolNumber(path) > 0) where += ", tool " + std::to_string(scenario->GetPathToolNumber(path));
      where += ")";
    }
    const std::string kept = move == 0 ? "no move was played before it"
                                       : "the " + std::to_string(move) + " moves before it stay in the stock";
    return fail(BspStockExitMoveTool,
                where + " failed: " + BspStockDescribeError(err) + "; " + kept + "; " + MoveAdvice(err));
  }
  // Must come before GetBatches below, or batches that showed no polygon would be printed with an
  // end of -1.
  if (report) report->Finish(stock->GetLastMoveIndex());

  KIVVORNMassProperties properties;
  err = stock->ComputeMassProperties(properties);
  if (err != KIVDUXNoError) return fail(BspStockExitExport, "the stock cannot be measured: " + BspStockDescribeError(err));
  // A call that returns no error can still set this flag, so both are tested before the volume and
  // centroid are used.
  if (properties.m_Flag)
    return fail(BspStockExitExport, "the stock's volume and centroid cannot be computed: a face of the stock has points "
                                    "that cannot be built");
  // Built even without --export, because the summary takes its triangle count from this mesh. With
  // --decimate, that count is the one after decimation.
  std::unique_ptr<KIVIPolyMesh, HostReleaser> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest exportRequest;
  exportRequest.Mesh = mesh.get();
  exportRequest.CloseVisu = true;
  exportRequest.Decimate = options.decimate;
  exportRequest.ChordalDeviation = options.deviation;
  err = stock->ExportAsMesh(exportRequest);
  if (err != KIVDUXNoError)
    return fail(BspStockExitExport, "the stock cannot be exported as a mesh: " + BspStockDescribeError(err));
  if (!options.exportPath.empty() &&
      KIVPolyMeshFile::Write(options.exportPath, mesh.get(), KIVPolyMeshFile::Unknown, message) < 0)
    return fail(BspStockExitExport, "cannot write " + options.exportPath + ": " + message);

  // Filled only once every step has succeeded, so a failed run prints no summary, not even a
  // partial one.
  BspStockSummary summary;
  summary.scenario = options.scenario;
  summary.stock = start.kind;
  summary.movesPlayed = stock->GetLastMoveIndex();
  summary.movesTotal = total;
  summary.volume = properties.m_Volume;
  summary.centroid[0] = properties.m_CentroidX;
  summary.centroid[1] = properties.m_CentroidY;
  summary.centroid[2] = properties.m_CentroidZ;
  summary.triangles = mesh->GetNbTriangles();
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  summary.exported = options.exportPath;
  if (report) {
    summary.machine = true;
    summary.machineBatches = report->GetBatches();
    summary.depositionRecords = report->GetNbRecords();
  }
  // Formatted whole and written in one call, then flushed, so the text is handed over before the
  // function returns.
  const std::string out = options.json ? summary.FormatJson() : summary.FormatText();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return BspStockExitOk;
}
