#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <functional>
#include <mutex>
#include <vector>

// Reports registered while a library loads and printed, in registration order,
// when it unloads. Each library keeps its own list in a static object, so that
// its reports run while its code is still mapped.
class KIVDUXUnloadReportList {
public:
  KIVDUXUnloadReportList() = default;
  ~KIVDUXUnloadReportList();  // runs the reports
  void Register(std::function<void()> report);
  // Runs the reports now (tests); they are not run again at unload.
  void RunNow();

private:
  std::mutex m_Mutex;
  std::vector<std::function<void()>> m_Reports;
  bool m_Done = false;
};
KIVDUX_EXPORTED_END
