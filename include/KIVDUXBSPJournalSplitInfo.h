#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXAllocator.h"
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class KIVDUXBSPPolygon;

// What a polyhedron split did to one input polygon. Later writes win: a polygon
// first touched at a vertex becomes cut or tangent when it turns out to be so.
enum KIVDUXBSPJournalSplitInfo_t : int32_t {
  KIVDUXBSPJournalNotTouched = 0,       // wholly on one side, never touched the plane
  KIVDUXBSPJournalCut = 1,              // both a negative and a positive piece were made
  KIVDUXBSPJournalCoplanar = 2,         // lies in the splitting plane
  KIVDUXBSPJournalTangent = 3,          // touches the plane along one of its edges
  KIVDUXBSPJournalTouchedAtVertex = 4   // one of its vertices lies on the plane
};

// Pieces of one input polygon: [0] in the negative part, [1] in the positive part.
// Borrowed pointers: they live as long as the parts that hold them.
typedef std::array<KIVDUXBSPPolygon*, 2> KIVDUXBSPJournalSplitPieces;
// One record per input polygon, in input order.
typedef std::pair<KIVDUXBSPPolygon*, std::pair<KIVDUXBSPJournalSplitInfo_t, KIVDUXBSPJournalSplitPieces>>
    KIVDUXBSPJournalSplitRecord;
typedef std::vector<KIVDUXBSPJournalSplitRecord, KIVDUXStdAllocator<KIVDUXBSPJournalSplitRecord>> KIVDUXBSPSplitJournal;
KIVDUX_EXPORTED_END
