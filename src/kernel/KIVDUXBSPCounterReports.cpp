#include "KIVDUXBSPCounterReports.h"

#include "KIVDUXBSPBooleanOperatorDumper.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVPYXOutput.h"

#include <string>

KIVDUXUnloadReportList& KIVDUXBSPGetCounterReports() {
  // Built on first use, so that a registration from any file's static initialisation
  // finds it; destroyed, and so printed, when the library unloads.
  static KIVDUXUnloadReportList reports;
  return reports;
}

namespace {
void WriteReportLine(const std::string& line) { KIVPYXOutput::GetOut() << line; }

// The counts are read when the report runs: trees and nodes ever created, not alive.
struct CounterReportsRegistration {
  CounterReportsRegistration() {
    KIVDUXUnloadReportList& reports = KIVDUXBSPGetCounterReports();
    // Unload order: boolean, sweep, tree, node.
    reports.Register([] { KIVDUXBSPBooleanOperatorDumper::WriteReport(); });
    reports.Register([] {
      WriteReportLine("*** KIVDUXBSPSweepGeneratorDumbDumper Nb reused bottom planes :\t" +
                      std::to_string(KIVDUXBSPSweepGenerator::s_NbReusedBottomPlanes.load(std::memory_order_relaxed)) +
                      "\t ***" + "\n");
      WriteReportLine("*** KIVDUXBSPSweepGeneratorDumbDumper Nb total bottom planes :\t" +
                      std::to_string(KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes.load(std::memory_order_relaxed)) +
                      "\t ***" + "\n");
    });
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
