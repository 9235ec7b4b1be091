#include "KIVDUXBSPCounterReports.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVPYXOutput.h"

KIVDUXUnloadReportList& KIVDUXBSPGetCounterReports() {
  // Built on first use, so that a registration from any file's static initialisation
  // finds it; destroyed, and so printed, when the library unloads.
  static KIVDUXUnloadReportList reports;
  return reports;
}

namespace {
// The counts are read when the report runs: trees and nodes ever created, not alive.
struct CounterReportsRegistration {
  CounterReportsRegistration() {
    KIVDUXUnloadReportList& reports = KIVDUXBSPGetCounterReports();
    reports.Register([] {
      KIVPYXOutput::GetOut() << "*** KIVDUXBSPBSPTree Counter :\t"
                             << KIVDUXBSPTree::m_GID.load(std::memory_order_relaxed) << "\t ***" << "\n";
    });
    reports.Register([] {
      KIVPYXOutput::GetOut() << "*** KIVDUXBSPBSPTreeNode Counter :\t"
                             << KIVDUXBSPTreeNode::m_GID.load(std::memory_order_relaxed) << "\t ***" << "\n";
    });
  }
};
const CounterReportsRegistration s_Registration;
}  // namespace
