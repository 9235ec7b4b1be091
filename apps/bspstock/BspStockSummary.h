#pragma once
#include "BspStockMachineReport.h"
#include <string>
#include <vector>

// What a run reports at its end, as text lines or as one JSON object.
struct BspStockSummary {
  std::string scenario;
  std::string stock;  // "solid", "box" or "empty"
  int movesPlayed = 0;
  int movesTotal = 0;
  double volume = 0.0;
  double centroid[3] = {0.0, 0.0, 0.0};
  int triangles = 0;
  double seconds = 0.0;
  std::string exported;  // empty: no file written
  bool machine = false;
  std::vector<BspStockMachineBatch> machineBatches;
  int depositionRecords = 0;

  std::string FormatText() const;
  std::string FormatJson() const;
};

// The text as a JSON string, quotes included.
std::string BspStockJsonString(const std::string& text);
