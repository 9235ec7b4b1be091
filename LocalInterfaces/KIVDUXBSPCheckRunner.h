#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXErrorTypes.h"
#include <algorithm>
#include <unordered_map>
#include <vector>
KIVDUX_INTERNAL_BEGIN

// The list-driven run shared by the polygon and polyhedron checkers: each listed kind is
// run in list order and stored under its kind, so a kind listed twice keeps its last result.
template <class Kind, class RunOne>
std::unordered_map<Kind, KIVDUXErrorTypes> KIVDUXBSPRunCheckList(const std::vector<Kind>& checks, RunOne&& runOne) {
  std::unordered_map<Kind, KIVDUXErrorTypes> results;
  for (Kind kind : checks) results[kind] = runOne(kind);
  return results;
}

// The first failing code in increasing order of the check kinds (the hash map's own order
// depends on the library and the bucket count, so it would make the report arbitrary).
template <class Kind>
KIVDUXErrorTypes KIVDUXBSPFirstFailingCheck(const std::unordered_map<Kind, KIVDUXErrorTypes>& results) {
  std::vector<Kind> kinds;
  kinds.reserve(results.size());
  for (const auto& entry : results) kinds.push_back(entry.first);
  std::sort(kinds.begin(), kinds.end(), [](Kind a, Kind b) { return static_cast<int>(a) < static_cast<int>(b); });
  for (Kind kind : kinds) {
    const KIVDUXErrorTypes code = results.at(kind);
    if (code != KIVDUXNoError) return code;
  }
  return KIVDUXNoError;
}
KIVDUX_INTERNAL_END
