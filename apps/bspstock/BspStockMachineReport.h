#pragma once
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXDepositionListener.h"
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class KIVVORNStock;

// What machine mode tells of one batch: the spatial cells the nozzle's box reaches, the
// polygons of the stock the nozzle's sweep meets (shown with the identifier ~end move),
// and the deposition record.
struct BspStockMachineBatch {
  int firstMove = -1;       // the stock's last move index when the batch began
  int endMove = -1;         // the move index at its end
  long cellsReached = -1;   // -1: not reported
  int polygonsShown = 0;
  int id = 0;               // the shown polygons' identifier; 0 when none was shown
  bool hasRecord = false;
  int recordMoveIndex = -1;
  int recordPolygons = 0;
};

// Gathers the batches of a machine-mode run from the three places the stock reports
// them: the trace line of the cells reached, the display callback and the deposition
// listener. Every record the listener receives also goes to the listener log, if any.
class BspStockMachineReport : public KIVDUXDepositionListener, public KIVDUXBSPVisuCallback {
public:
  explicit BspStockMachineReport(FILE* listenerLog = nullptr) : m_ListenerLog(listenerLog) {}

  // The stock whose last move index dates each batch (not owned).
  void SetStock(const KIVVORNStock* stock) { m_Stock = stock; }
  // Hands every trace line here: the count of the cells reached opens a batch.
  void OnTraceLine(const std::string& text);
  void OnPolygonToShow(KIVDUXBSPPolygon* polygon) override;
  void NotifyDeposition(const KIVDUXDepositionRecord* record) override;
  // Closes the run: a batch without shown polygons ends where the next one begins, the
  // last one at the stock's final move index.
  void Finish(int lastMoveIndex);

  std::vector<BspStockMachineBatch> GetBatches() const;
  int GetNbRecords() const;
  static std::string FormatBatch(const BspStockMachineBatch& batch, int number);
  static std::string FormatRecord(const KIVDUXDepositionRecord& record);

private:
  BspStockMachineBatch& CurrentBatch();
  mutable std::mutex m_Mutex;
  FILE* m_ListenerLog;
  const KIVVORNStock* m_Stock = nullptr;
  std::vector<BspStockMachineBatch> m_Batches;
  int m_NbRecords = 0;
};
