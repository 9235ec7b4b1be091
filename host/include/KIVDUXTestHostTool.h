#pragma once
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXLiveObjectCounter.h"
#include "KIVDUXTool.h"

// A tool of the test host: an analytical tool (counted reference held), an ink colour
// or none, and for a nozzle its box in its own frame.
class KIVDUXTestHostTool : public KIVDUXTool {
public:
  // Takes its own reference to the analytical tool (which may be null).
  explicit KIVDUXTestHostTool(KIVDUXAnalyticalTool* analyticalTool);

  void SetInkColor(const Color& color) { m_InkColor = color; m_InkColorIgnored = 0; }
  void IgnoreInkColor() { m_InkColorIgnored = 1; }
  // Makes the tool a nozzle (kind 2) with this box.
  void SetNozzleBox(const KIVMathBox& box) { m_NozzleBox = box; m_Kind = KindNozzle; }

  int IsInkColorIgnored() const override { return m_InkColorIgnored; }
  Color GetInkColor() const override { return m_InkColor; }
  KIVDUXAnalyticalTool* GetAnalyticalTool() const override { return m_AnalyticalTool; }
  HRESULT GetNozzleBox(KIVMathBox& box) const override;

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVDUXTestHostTool() override;

private:
  KIVDUXAnalyticalTool* m_AnalyticalTool;
  Color m_InkColor{155, 155, 155, 255};
  int m_InkColorIgnored = 1;
  KIVMathBox m_NozzleBox;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
