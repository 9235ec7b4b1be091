/*
 * Keeps a counted reference to the analytical tool, which may be null, for the object's lifetime
 * and copies out the nozzle box on request.
 */
#include "KIVDUXTestHostTool.h"
#include "KIVDUXHostResults.h"

KIVDUXLiveObjectCounter KIVDUXTestHostTool::s_LiveObjects("KIVDUXTestHostTool");

KIVDUXTestHostTool::KIVDUXTestHostTool(KIVDUXAnalyticalTool* analyticalTool) : m_AnalyticalTool(analyticalTool) {
  if (m_AnalyticalTool) m_AnalyticalTool->AddRef();
}

KIVDUXTestHostTool::~KIVDUXTestHostTool() { KIVDUXBase::ReleaseObject(m_AnalyticalTool); }

HRESULT KIVDUXTestHostTool::GetNozzleBox(KIVMathBox& box) const {
  // A nozzle without a set box fails too, leaving the caller's box untouched.
  if (m_Kind != KindNozzle || !m_NozzleBox.IsSet()) return E_FAIL;
  box = m_NozzleBox;
  return S_OK;
}
