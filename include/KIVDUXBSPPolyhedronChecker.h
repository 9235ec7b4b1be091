#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include <unordered_map>
#include <vector>

// Validates a plane-based polyhedron: a closed, consistently oriented surface of sphere
// topology (CheckClosure), two faces on every edge (CheckManifoldness), the points of every
// face set and on its plane (CheckPointPosition), and convexity (CheckConvexity). A failing
// check writes one plain trace line and yields its code. The polyhedron is borrowed.
class KIVDUXBSPPolyhedronChecker {
public:
  enum KindOfPolyhedronCheck : int {
    ClosureCheck = 0,
    ManifoldnessCheck = 1,
    PointPositionCheck = 2,
    ConvexityCheck = 3
  };
  typedef std::unordered_map<KindOfPolyhedronCheck, KIVDUXErrorTypes> Results;

  explicit KIVDUXBSPPolyhedronChecker(const KIVDUXBSPPolyhedron& polyhedron);
  KIVDUXBSPPolyhedronChecker(const KIVDUXBSPPolyhedron& polyhedron, std::vector<KindOfPolyhedronCheck> checks);
  KIVDUXBSPPolyhedronChecker(const KIVDUXBSPPolyhedronChecker&) = default;
  KIVDUXBSPPolyhedronChecker(KIVDUXBSPPolyhedronChecker&&) = default;
  ~KIVDUXBSPPolyhedronChecker() = default;

  // The listed checks in list order; a kind listed twice keeps its last result; an unknown
  // kind gets 49.
  Results Run();
  KIVDUXErrorTypes RunATest(KindOfPolyhedronCheck kind);
  // Replaces the list by every check, in kind order, and runs it.
  Results RunAllTests();

  KIVDUXErrorTypes CheckClosure();
  KIVDUXErrorTypes CheckManifoldness();
  KIVDUXErrorTypes CheckPointPosition();
  KIVDUXErrorTypes CheckConvexity();

private:
  const KIVDUXBSPPolyhedron& m_Polyhedron;
  std::vector<KindOfPolyhedronCheck> m_Checks;
};

// The first non-zero code in increasing order of the check kinds, or 0.
KIVDUXErrorTypes AreAllTestsOK(
    const std::unordered_map<KIVDUXBSPPolyhedronChecker::KindOfPolyhedronCheck, KIVDUXErrorTypes>& results);
KIVDUX_EXPORTED_END
