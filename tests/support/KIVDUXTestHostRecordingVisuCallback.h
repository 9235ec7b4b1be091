#pragma once
#include "KIVDUXBSPVisuCallback.h"
#include <mutex>
#include <vector>

// Records the display notifications it gets, from any number of threads. Polygons are
// kept by address only, never dereferenced.
class KIVDUXTestHostRecordingVisuCallback : public KIVDUXBSPVisuCallback {
public:
  void OnPolygonToShow(KIVDUXBSPPolygon* polygon) override;
  void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) override;
  void OnPolygonRemoved(KIVDUXBSPPolygon* polygon) override;
  void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>& polygons) override;

  std::vector<KIVDUXBSPPolygon*> GetShown() const;
  std::vector<KIVDUXBSPPolygon*> GetAdded() const;
  std::vector<KIVDUXBSPPolygon*> GetRemoved() const;
  int GetNbCalls() const;

private:
  mutable std::mutex m_Mutex;
  std::vector<KIVDUXBSPPolygon*> m_Shown, m_Added, m_Removed;
  int m_NbCalls = 0;
};
