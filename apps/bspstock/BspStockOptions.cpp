/*
 * Declares the command's options with CLI11, which writes the values straight into the caller's
 * structure and runs the validators while parsing. What depends on several options is settled
 * after the parse, and every failure is reduced to one message and the usage status. The caller
 * goes on only when it gets -1, since 0 already means that help or the version was printed.
 */
#include "BspStockOptions.h"
#include "KIVPolyMeshFile.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifndef BSPSTOCK_VERSION
// Used only when the build does not define the version itself.
#define BSPSTOCK_VERSION "0.1.0"
#endif

const char* BspStockVersion() { return BSPSTOCK_VERSION; }

int BspStockParseOptions(int argc, char** argv, BspStockOptions& options) {
  CLI::App app("Plays a test-host scenario on a BSP stock and reports the result (moves played, volume, "
               "centroid, triangles, time).\nQuiet by default: only warnings and errors reach the standard "
               "error.\nExit status: 0 success, 2 bad arguments, 3 unreadable scenario, 4 stock initialisation "
               "failed, 5 a move failed, 6 measure, export or mesh file failed.",
               "bspstock");
  app.add_option("scenario", options.scenario, "the scenario file (its format: host/README.md)")
      ->required()
      ->type_name("SCENARIO");
  // A validator returns an empty text to accept a value and an error message to refuse it. The end
  // pointer rejects trailing characters such as "12x", and the upper bound is needed because the
  // value is stored in an int.
  const CLI::Validator moveIndex(
      [](std::string& text) {
        // strtol reports overflow through errno but does not clear it on success, so an older
        // value would reject a good number.
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        const bool sound = !text.empty() && end == text.c_str() + text.size() && errno == 0 && v >= 0 &&
                           v <= std::numeric_limits<int>::max();
        return sound ? std::string() : "'" + text + "' is not a move index (a non-negative integer)";
      },
      "");
  app.add_option("--until", options.until, "play the moves up to this move index (default: every move)")
      ->check(moveIndex)
      ->type_name("MOVE");
  const CLI::Validator meshFile(
      [](std::string& path) {
        return KIVPolyMeshFile::FormatOfPath(path) == KIVPolyMeshFile::Unknown
                   ? std::string("the file must end in .stl, .obj or .off")
                   : std::string();
      },
      "");
  CLI::Option* exportOption =
      app.add_option("--export", options.exportPath, "write the stock as a mesh (.stl, .obj or .off)")
          ->check(meshFile)
          ->type_name("FILE");
  // Refused without --export, as there would be no written mesh to decimate. The check accepts
  // "1e-3" and refuses "0", "-1", "nan" and "inf".
  CLI::Option* decimate =
      app.add_option("--decimate", options.deviation, "decimate the exported mesh within this chordal deviation")
          ->check(CLI::Validator(
              [](std::string& text) {
                char* end = nullptr;
                const double v = std::strtod(text.c_str(), &end);
                const bool sound = !text.empty() && end == text.c_str() + text.size() && v > 0.0 && std::isfinite(v);
                return sound ? std::string() : "'" + text + "' is not a positive chordal deviation";
              },
              ""))
          ->type_name("DEVIATION")
          ->needs(exportOption);
  app.add_flag("--box-stock", options.boxStock,
               "start from the box full of matter: the scenario's stock box, else its global box (solids unused)");
  app.add_flag("--machine", options.machine,
               "play the scenario's machine paths in machine mode and print each batch's records");
  app.add_option("--listener-log", options.listenerLog,
                 "write every record the deposition listener receives to FILE (implies --machine)")
      ->type_name("FILE");
  app.add_option("--log", options.log, "write the trace stream to FILE")->type_name("FILE");
  app.add_flag("-v,--verbose", options.verbose, "write the trace stream to the standard error");
  app.add_flag("--json", options.json, "print the summary as one JSON object");
  app.set_version_flag("--version", std::string("bspstock ") + BspStockVersion());
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "bspstock: error: %s\nRun 'bspstock --help' for the options.\n", e.what());
    return BspStockExitUsage;
  }
  // Taken from the number of occurrences, so the deviation needs no special value for "not given".
  options.decimate = decimate->count() > 0;
  // Done after the parse so that the order of the options on the command line does not matter.
  if (!options.listenerLog.empty()) options.machine = true;
  return -1;
}
