#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"

// The line where two planes meet (direction nA x nB). Holds references.
class KIVDUXBSPLine {
public:
  KIVDUXBSPLine(KIVDUXBSPPlane* a, KIVDUXBSPPlane* b);
  ~KIVDUXBSPLine();
  KIVDUXBSPLine(const KIVDUXBSPLine&) = delete;
  KIVDUXBSPLine& operator=(const KIVDUXBSPLine&) = delete;
  KIVDUXBSPPlane* GetPlane(int i) const { return m_Planes[i]; }
  KIVMathVector GetDirection() const;

private:
  KIVDUXBSPPlane* m_Planes[2];
};
KIVDUX_EXPORTED_END
