#pragma once
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXDepositionListener.h"
#include <mutex>
#include <vector>

class KIVDUXBSPPolyhedron;

// Records every deposition it is told about and keeps a reference to each polyhedron.
class KIVDUXTestHostDepositionListener : public KIVDUXDepositionListener {
public:
  struct Entry {
    KIVDUXDepositionRecord record;  // its polyhedron pointer stays valid: the listener holds a reference
    int nbPolygons = 0;
  };

  KIVDUXTestHostDepositionListener() = default;
  KIVDUXTestHostDepositionListener(const KIVDUXTestHostDepositionListener&) = delete;
  KIVDUXTestHostDepositionListener& operator=(const KIVDUXTestHostDepositionListener&) = delete;
  ~KIVDUXTestHostDepositionListener() override;

  void NotifyDeposition(const KIVDUXDepositionRecord* record) override;
  std::vector<Entry> GetEntries() const;
  // Releases the kept polyhedra and forgets the entries.
  void Clear();

private:
  mutable std::mutex m_Mutex;
  std::vector<Entry> m_Entries;
};
