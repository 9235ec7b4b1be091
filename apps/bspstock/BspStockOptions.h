#pragma once
#include <limits>
#include <string>

// Exit statuses of the command: every failure has its own, none is 0.
enum BspStockExitCode {
  BspStockExitOk = 0,
  BspStockExitUsage = 2,     // bad arguments, or a file named by an option cannot be written
  BspStockExitScenario = 3,  // the scenario cannot be read or does not fit the options
  BspStockExitInit = 4,      // the stock cannot be initialised
  BspStockExitMoveTool = 5,  // a move failed
  BspStockExitExport = 6     // the stock cannot be measured, exported or written
};

struct BspStockOptions {
  std::string scenario;
  int until = std::numeric_limits<int>::max();
  std::string exportPath;
  bool decimate = false;
  double deviation = 0.0;
  bool boxStock = false;
  bool machine = false;
  std::string listenerLog;
  std::string log;
  bool verbose = false;
  bool json = false;
};

// The command's version, as --version prints it.
const char* BspStockVersion();

// Parses the command line. Returns -1 when the run should go on, else the exit status:
// 0 after --help or --version (printed on the standard output), BspStockExitUsage after
// a message on the standard error.
int BspStockParseOptions(int argc, char** argv, BspStockOptions& options);
