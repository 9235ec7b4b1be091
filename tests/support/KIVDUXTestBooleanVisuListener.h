#pragma once
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPVisuCallback.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Display listener that keeps every notification in arrival order, from any number of
// threads at once. It holds a reference to every polygon it is told of, so that the
// address of a removed polygon is never taken by a later one while the listener lives.
class KIVDUXTestBooleanVisuListener : public KIVDUXBSPVisuCallback {
public:
  struct Event {
    bool added;
    KIVDUXBSPPolygon* polygon;
  };

  ~KIVDUXTestBooleanVisuListener() override;

  void OnPolygonToShow(KIVDUXBSPPolygon* polygon) override;
  void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) override;
  void OnPolygonRemoved(KIVDUXBSPPolygon* polygon) override;
  void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>& polygons) override;

  // Seeds the shown set (the display before the first notified run), taking references.
  void Show(const std::vector<KIVDUXBSPPolygon*>& polygons);
  // Plays the events received since the last call onto the shown set. A polygon added
  // while shown or removed while not shown is an inconsistency, described in problems.
  void PlayEvents(std::vector<std::string>& problems);
  // The polygons shown after the events played so far, each once per time it is shown.
  std::map<KIVDUXBSPPolygon*, int> GetShown() const;
  int GetNbCalls() const;
  std::vector<Event> GetEvents() const;
  void ClearEvents();

private:
  void Hold(KIVDUXBSPPolygon* polygon);

  mutable std::mutex m_Mutex;
  std::vector<Event> m_Events;
  std::map<KIVDUXBSPPolygon*, int> m_Shown;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> m_Held;
  int m_NbCalls = 0;
};
