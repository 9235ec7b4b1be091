/*
 * Stores a copy of each deposition record under a mutex, with a counted reference on its
 * polyhedron that Clear, also run by the destructor, gives back.
 */
#include "KIVDUXTestHostDepositionListener.h"
#include "KIVDUXBSPPolyhedron.h"

KIVDUXTestHostDepositionListener::~KIVDUXTestHostDepositionListener() { Clear(); }

void KIVDUXTestHostDepositionListener::NotifyDeposition(const KIVDUXDepositionRecord* record) {
  if (!record) return;
  Entry entry;
  entry.record = *record;
  if (record->m_Polyhedron) {
    record->m_Polyhedron->AddRef();
    entry.nbPolygons = record->m_Polyhedron->GetNbPolygons();
  }
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Entries.push_back(entry);
}

std::vector<KIVDUXTestHostDepositionListener::Entry> KIVDUXTestHostDepositionListener::GetEntries() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Entries;
}

void KIVDUXTestHostDepositionListener::Clear() {
  std::vector<Entry> entries;
  {
    // The entries are swapped out under the lock and released after it, so no polyhedron is
    // destroyed while the mutex is held.
    std::lock_guard<std::mutex> lock(m_Mutex);
    entries.swap(m_Entries);
  }
  for (const Entry& e : entries) KIVDUXBSPRefCounted::ReleaseObject(e.record.m_Polyhedron);
}
