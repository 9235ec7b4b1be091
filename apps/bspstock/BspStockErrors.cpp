/*
 * Turns an error code into text through one constant table, searched by code. The name and
 * sentence lookups share that search and fall back to a fixed text when it finds nothing, so
 * callers can print the result without a null test.
 */
#include "BspStockErrors.h"

namespace {
struct ErrorText {
  KIVDUXErrorTypes code;
  const char* name;
  const char* sentence;
};

// The order of the rows is free, since Find compares the code field and does not index by it. A
// code without a row still works but is reported as unknown, so a new code needs a row here to get
// its own text.
constexpr ErrorText kErrors[] = {
    {KIVDUXNoError, "KIVDUXNoError", "no error"},
    {KIVDUXFailure, "KIVDUXFailure", "an input is missing or an operation failed"},
    {KIVDUXUnhandledCase, "KIVDUXUnhandledCase", "a move kind or an operation that is not handled"},
    {KIVDUXNoSweepPiece, "KIVDUXNoSweepPiece", "the sweep of a move produced no piece"},
    {KIVDUXBadTrajectory, "KIVDUXBadTrajectory", "a trajectory that cannot be used"},
    {KIVDUXMisclassifiedPolygon, "KIVDUXMisclassifiedPolygon", "a polygon could not be classified against the stock"},
    {KIVDUXSplitWalkFailure, "KIVDUXSplitWalkFailure", "a polygon split lost its way around an edge ring"},
    {KIVDUXTrajectoryFailure, "KIVDUXTrajectoryFailure",
     "the trajectories could not be generated, or a trajectory of an incompatible type"},
    {KIVDUXBadIndexRange, "KIVDUXBadIndexRange", "a negative index or an end index below the start index"},
    {KIVDUXUndeterminableSide, "KIVDUXUndeterminableSide", "the side of a point or a node could not be determined"},
    {KIVDUXNoSweepPieceFound, "KIVDUXNoSweepPieceFound", "no sweep piece was found for a move"},
    {KIVDUXToolNotDiscretisable, "KIVDUXToolNotDiscretisable", "the tool cannot be discretised into a sweep"},
    {KIVDUXToolConversionFailure, "KIVDUXToolConversionFailure", "the tool could not be converted"},
    {KIVDUXToolProfileFailure, "KIVDUXToolProfileFailure", "the tool's profile fails its checks"},
    {KIVDUXSplitEdgeNotFound, "KIVDUXSplitEdgeNotFound", "an edge of a polygon split was not found"},
    {KIVDUXHostFailure, "KIVDUXHostFailure", "the host reported a failure"},
    {KIVDUXImpossibleCase, "KIVDUXImpossibleCase", "an impossible or unsupported case"},
    {KIVDUXFlatPolyhedron, "KIVDUXFlatPolyhedron", "a polyhedron without volume"},
    {KIVDUXCappingFaceChaining, "KIVDUXCappingFaceChaining", "the capping face of a split could not be chained"},
};

// Null means that the table has no row for the code. The returned pointer stays valid for the
// whole run because the table is static.
const ErrorText* Find(KIVDUXErrorTypes code) {
  for (const ErrorText& e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}
}  // namespace

const char* BspStockErrorName(KIVDUXErrorTypes code) {
  const ErrorText* e = Find(code);
  return e ? e->name : "unknown error";
}

const char* BspStockErrorSentence(KIVDUXErrorTypes code) {
  const ErrorText* e = Find(code);
  return e ? e->sentence : "a code this command does not know";
}

// The number comes from the code itself and not from the table, so a code without a row can still
// be told apart from another.
std::string BspStockDescribeError(KIVDUXErrorTypes code) {
  return std::string(BspStockErrorName(code)) + " (error " + std::to_string(static_cast<int>(code)) +
         "): " + BspStockErrorSentence(code);
}
