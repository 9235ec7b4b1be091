/*
 * Logs display notifications under a mutex and later replays them onto a count per shown polygon.
 * Show seeds that count, the callbacks only append to the log, and PlayEvents brings the count up
 * to date, so GetShown reflects a run only after PlayEvents.
 */
#include "KIVDUXTestBooleanVisuListener.h"

#include <sstream>

KIVDUXTestBooleanVisuListener::~KIVDUXTestBooleanVisuListener() = default;

// Takes no lock: the mutex is not recursive and the callers already own it.
void KIVDUXTestBooleanVisuListener::Hold(KIVDUXBSPPolygon* polygon) {
  m_Held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(polygon));
}

// Only counted: it leaves no event and does not change the shown set.
void KIVDUXTestBooleanVisuListener::OnPolygonToShow(KIVDUXBSPPolygon*) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
}

void KIVDUXTestBooleanVisuListener::OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  for (KIVDUXBSPPolygon* polygon : polygons) {
    Hold(polygon);
    m_Events.push_back({true, polygon});
  }
}

void KIVDUXTestBooleanVisuListener::OnPolygonRemoved(KIVDUXBSPPolygon* polygon) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  Hold(polygon);
  m_Events.push_back({false, polygon});
}

void KIVDUXTestBooleanVisuListener::OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  for (KIVDUXBSPPolygon* polygon : polygons) {
    Hold(polygon);
    m_Events.push_back({false, polygon});
  }
}

void KIVDUXTestBooleanVisuListener::Show(const std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (KIVDUXBSPPolygon* polygon : polygons) {
    Hold(polygon);
    ++m_Shown[polygon];
  }
}

void KIVDUXTestBooleanVisuListener::PlayEvents(std::vector<std::string>& problems) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const Event& event : m_Events) {
    auto found = m_Shown.find(event.polygon);
    if (event.added) {
      if (found != m_Shown.end()) {
        std::ostringstream text;
        text << "polygon " << event.polygon << " added while shown";
        problems.push_back(text.str());
      }
      // Counted even after a problem: a polygon added twice is reported once, then accepts two
      // removals.
      ++m_Shown[event.polygon];
    } else if (found == m_Shown.end()) {
      std::ostringstream text;
      text << "polygon " << event.polygon << " removed while not shown";
      problems.push_back(text.str());
    } else if (--found->second == 0) {
      // No entry stays at zero, since being in the map is what counts as shown.
      m_Shown.erase(found);
    }
  }
  // The shown set carries over, so the next call plays only newer events.
  m_Events.clear();
}

std::map<KIVDUXBSPPolygon*, int> KIVDUXTestBooleanVisuListener::GetShown() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Shown;
}

int KIVDUXTestBooleanVisuListener::GetNbCalls() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_NbCalls;
}

std::vector<KIVDUXTestBooleanVisuListener::Event> KIVDUXTestBooleanVisuListener::GetEvents() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Events;
}

// Drops the events without playing them, so the shown set does not learn of those changes.
void KIVDUXTestBooleanVisuListener::ClearEvents() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Events.clear();
}
