/*
 * Writes five shared atomic counters to the KIVPYXOutput stream, one labelled line each, without
 * resetting them.
 */
#include "KIVDUXBSPBooleanOperatorDumper.h"

#include "KIVPYXOutput.h"

#include <string>

// Unsigned 32-bit counts wrap silently: one more after 4294967295 gives 0.
std::atomic<uint32_t> KIVDUXBSPBooleanOperatorDumper::NbRegionClassified{0};
std::atomic<uint32_t> KIVDUXBSPBooleanOperatorDumper::NbPointsClassified{0};
std::atomic<uint32_t> KIVDUXBSPBooleanOperatorDumper::NbPointsTotal{0};
std::atomic<uint32_t> KIVDUXBSPBooleanOperatorDumper::NbCoplanarPolygon{0};
std::atomic<uint32_t> KIVDUXBSPBooleanOperatorDumper::NbSplittingSetOfPolygon{0};

void KIVDUXBSPBooleanOperatorDumper::WriteReport() {
  // Holds addresses, not values, so each counter is read only when its line is printed.
  const std::pair<const char*, const std::atomic<uint32_t>*> counters[] = {
      {"NbRegionClassified", &NbRegionClassified},
      {"NbPointsClassified", &NbPointsClassified},
      {"NbPointsTotal", &NbPointsTotal},
      {"NbCoplanarPolygon", &NbCoplanarPolygon},
      {"NbSplittingSetOfPolygon", &NbSplittingSetOfPolygon}};
  // Relaxed loads are atomic one by one but give no common snapshot: counts still running may
  // disagree between lines.
  for (const auto& counter : counters)
    KIVPYXOutput::GetOut() << std::string("*** KIVDUXBSPBooleanOperatorDumper ") + counter.first + " :\t" +
                                  std::to_string(counter.second->load(std::memory_order_relaxed)) + "\t ***" + "\n";
}
