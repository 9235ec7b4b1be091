/*
 * Collects callbacks and runs them a single time, in the order they were registered, on the first
 * RunNow or at destruction.
 */
#include "KIVDUXUnloadReports.h"

KIVDUXUnloadReportList::~KIVDUXUnloadReportList() { RunNow(); }

void KIVDUXUnloadReportList::Register(std::function<void()> report) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Reports.push_back(std::move(report));
}

void KIVDUXUnloadReportList::RunNow() {
  std::vector<std::function<void()>> reports;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Done) return;
    m_Done = true;
    reports.swap(m_Reports);
  }
  // Run outside the lock, so that a report may call Register or RunNow without deadlocking.
  for (auto& r : reports) r();
}
