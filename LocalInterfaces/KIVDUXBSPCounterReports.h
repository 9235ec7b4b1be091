#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXUnloadReports.h"
KIVDUX_INTERNAL_BEGIN

// The library's one list of reports printed when it unloads. Every counter report of
// the library is registered on it, in src/kernel/KIVDUXBSPCounterReports.cpp, so that
// their order is fixed in one place; tests run them early with RunNow().
KIVDUXUnloadReportList& KIVDUXBSPGetCounterReports();
KIVDUX_INTERNAL_END
