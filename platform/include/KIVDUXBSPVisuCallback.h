#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <vector>

class KIVDUXBSPPolygon;

// Listener of the display polygons. The base does nothing; notifications come from
// several threads at once, so a listener that records them must lock.
class KIVDUXBSPVisuCallback {
public:
  virtual ~KIVDUXBSPVisuCallback() = default;
  virtual void OnPolygonToShow(KIVDUXBSPPolygon*) {}
  virtual void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>&) {}
  virtual void OnPolygonRemoved(KIVDUXBSPPolygon*) {}
  virtual void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>&) {}
  virtual int GetCallbackStatus() { return 0; }
};
KIVDUX_EXPORTED_END
