/*
 * Collects display notifications into three lists and a call counter, all behind one mutex, so
 * that a test can inspect them while other threads still report. Single and batch removals end in
 * the same list, in the order the lock was taken.
 */
#include "KIVDUXTestHostRecordingVisuCallback.h"

void KIVDUXTestHostRecordingVisuCallback::OnPolygonToShow(KIVDUXBSPPolygon* polygon) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  m_Shown.push_back(polygon);
}

void KIVDUXTestHostRecordingVisuCallback::OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // A batch counts as one call, whatever its size: five polygons added together raise the counter
  // by 1.
  ++m_NbCalls;
  m_Added.insert(m_Added.end(), polygons.begin(), polygons.end());
}

void KIVDUXTestHostRecordingVisuCallback::OnPolygonRemoved(KIVDUXBSPPolygon* polygon) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  m_Removed.push_back(polygon);
}

void KIVDUXTestHostRecordingVisuCallback::OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_NbCalls;
  m_Removed.insert(m_Removed.end(), polygons.begin(), polygons.end());
}

std::vector<KIVDUXBSPPolygon*> KIVDUXTestHostRecordingVisuCallback::GetShown() const {
  // The copy is made before the lock is released, so the caller's list does not change with later
  // notifications.
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Shown;
}
std::vector<KIVDUXBSPPolygon*> KIVDUXTestHostRecordingVisuCallback::GetAdded() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Added;
}
std::vector<KIVDUXBSPPolygon*> KIVDUXTestHostRecordingVisuCallback::GetRemoved() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Removed;
}
int KIVDUXTestHostRecordingVisuCallback::GetNbCalls() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_NbCalls;
}
