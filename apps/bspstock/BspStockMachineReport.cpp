/*
 * Rebuilds the batches of a machine-mode run from separate notifications that carry no common
 * batch key. A matching trace line opens a batch, and the polygons and records that follow are
 * credited to the batch opened last, so the order of arrival decides what belongs where. Finish
 * fills in the end moves still unknown and has to run before the batches are read. One mutex
 * guards the batches, the record count and the listener log.
 */
#include "BspStockMachineReport.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXDepositionRecord.h"
#include "KIVVORNStock.h"

#include <cstdlib>

namespace {
// The stock's own text for the count of the spatial cells that a nozzle's box reaches.
const char kCellsReachedLine[] = "@@@@@@@@nombre de feuilles spatiales impact";
}  // namespace

// The caller must hold the mutex. A polygon or record that comes before the first trace line gets
// a default batch, so the reference is valid, but only until the next batch is pushed.
BspStockMachineBatch& BspStockMachineReport::CurrentBatch() {
  if (m_Batches.empty()) m_Batches.emplace_back();
  return m_Batches.back();
}

// Only lines that start with the expected text count. The number is read after the last "= ", so a
// line ending in "= 12" opens a batch with 12 cells reached.
void BspStockMachineReport::OnTraceLine(const std::string& text) {
  if (text.rfind(kCellsReachedLine, 0) != 0) return;
  const size_t equal = text.rfind("= ");
  if (equal == std::string::npos) return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  BspStockMachineBatch batch;
  batch.cellsReached = std::strtol(text.c_str() + equal + 2, nullptr, 10);
  // The nozzle's work runs before the batch is counted in the stock's last move index.
  batch.firstMove = m_Stock ? m_Stock->GetLastMoveIndex() : -1;
  m_Batches.push_back(batch);
}

void BspStockMachineReport::OnPolygonToShow(KIVDUXBSPPolygon* polygon) {
  if (!polygon) return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  BspStockMachineBatch& batch = CurrentBatch();
  batch.id = polygon->GetAttribute().id;
  // The identifier is the bitwise complement of the end move, so complementing it again restores
  // the move: -13 gives 12.
  batch.endMove = ~batch.id;
  ++batch.polygonsShown;
}

// A second record in the same batch replaces the batch's record fields, while m_NbRecords and the
// log still count both.
void BspStockMachineReport::NotifyDeposition(const KIVDUXDepositionRecord* record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  BspStockMachineBatch& batch = CurrentBatch();
  batch.hasRecord = true;
  batch.recordMoveIndex = record->m_MoveIndex;
  batch.recordPolygons = record->m_Polyhedron ? record->m_Polyhedron->GetNbPolygons() : 0;
  ++m_NbRecords;
  if (m_ListenerLog) {
    std::fputs((FormatRecord(*record) + "\n").c_str(), m_ListenerLog);
    std::fflush(m_ListenerLog);
  }
}

// Only batches that showed no polygon still have a negative end. With first moves 0 and 5 and a
// final index of 9, they end at 5 and 9.
void BspStockMachineReport::Finish(int lastMoveIndex) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (size_t i = 0; i < m_Batches.size(); ++i)
    if (m_Batches[i].endMove < 0)
      m_Batches[i].endMove = i + 1 < m_Batches.size() ? m_Batches[i + 1].firstMove : lastMoveIndex;
}

std::vector<BspStockMachineBatch> BspStockMachineReport::GetBatches() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Batches;
}

int BspStockMachineReport::GetNbRecords() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_NbRecords;
}

std::string BspStockMachineReport::FormatBatch(const BspStockMachineBatch& batch, int number) {
  std::string text = "machine batch " + std::to_string(number) + ": moves " + std::to_string(batch.firstMove) +
                     " to " + std::to_string(batch.endMove) + ", ";
  text += batch.cellsReached < 0 ? std::string("cells reached not reported")
                                 : std::to_string(batch.cellsReached) + " cells reached";
  if (batch.polygonsShown > 0)
    text += ", " + std::to_string(batch.polygonsShown) + " polygons met (id " + std::to_string(batch.id) + ")";
  else
    text += ", nothing met";
  if (batch.hasRecord)
    text += ", deposition record: move index " + std::to_string(batch.recordMoveIndex) + ", " +
            std::to_string(batch.recordPolygons) + " polygons";
  return text;
}

std::string BspStockMachineReport::FormatRecord(const KIVDUXDepositionRecord& record) {
  const int polygons = record.m_Polyhedron ? record.m_Polyhedron->GetNbPolygons() : 0;
  return "deposition: move index " + std::to_string(record.m_MoveIndex) + ", " + std::to_string(polygons) +
         " polygons, fields " + std::to_string(record.m_Reserved1) + " " + std::to_string(record.m_Reserved2) + " " +
         (record.m_ReservedFlag ? "true" : "false");
}
