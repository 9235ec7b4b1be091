// bspstock: plays a test-host scenario on a BSP stock and reports the result.
// `bspstock --help` lists the options and the exit statuses.

#include "BspStockConsole.h"
#include "BspStockOptions.h"
#include "BspStockRun.h"
#include "BspStockTraceSink.h"
#include "KIVPYXOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // Never destroyed: the library's counter reports, written while it unloads after main,
  // still go through them, and follow the same rule as every other trace line.
  BspStockConsole* console = new BspStockConsole(stderr);
  BspStockTraceSink* sink = new BspStockTraceSink(*console, nullptr, false);
  KIVPYXOutput::GetOut().SetSink(sink);

  BspStockOptions options;
  const int parsed = BspStockParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (!options.log.empty()) {
    // Left open to the end of the process, for the reports at unload; the C library
    // flushes it at exit.
    FILE* log = std::fopen(options.log.c_str(), "w");
    if (!log) {
      console->WriteLine("bspstock: error: cannot open the log file " + options.log + ": " + std::strerror(errno));
      return BspStockExitUsage;
    }
    sink->SetLog(log);
  }
  sink->SetVerbose(options.verbose);
  return BspStockRun(options, *console, *sink);
}
