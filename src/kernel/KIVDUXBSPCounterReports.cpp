#include "KIVDUXBSPCounterReports.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVPYXOutput.h"

#include <string>
#include <system_error>
#include <thread>

KIVDUXUnloadReportList& KIVDUXBSPGetCounterReports() {
  // Built on first use, so that a registration from any file's static initialisation
  // finds it; destroyed, and so printed, when the library unloads.
  static KIVDUXUnloadReportList reports;
  return reports;
}

namespace {
// At process exit the exiting thread's own trace line buffer is already gone (thread
// storage ends before static objects do), so a report line is written from a thread of
// its own, whose buffer is fresh.
void WriteReportLine(const std::string& line) {
  auto write = [&line] { KIVPYXOutput::GetOut() << line; };
  try {
    std::thread(write).join();
  } catch (const std::system_error&) {
    write();
  }
}

// The counts are read when the report runs: trees and nodes ever created, not alive.
struct CounterReportsRegistration {
  CounterReportsRegistration() {
    KIVDUXUnloadReportList& reports = KIVDUXBSPGetCounterReports();
    reports.Register([] {
      WriteReportLine("*** KIVDUXBSPBSPTree Counter :\t" +
                      std::to_string(KIVDUXBSPTree::m_GID.load(std::memory_order_relaxed)) + "\t ***" + "\n");
    });
    reports.Register([] {
      WriteReportLine("*** KIVDUXBSPBSPTreeNode Counter :\t" +
                      std::to_string(KIVDUXBSPTreeNode::m_GID.load(std::memory_order_relaxed)) + "\t ***" + "\n");
    });
  }
};
const CounterReportsRegistration s_Registration;
}  // namespace
