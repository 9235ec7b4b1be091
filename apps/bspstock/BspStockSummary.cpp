/*
 * Turns a finished run's summary into text, either as lines for a reader or as one JSON object for
 * a program. Both formatters only read the struct, so they can be called in any order once it is
 * filled. Text numbers go through Fixed with six decimals, while JSON numbers go through
 * JsonNumber, which keeps full precision. The machine flag, not the size of the batch list,
 * decides whether the machine part appears.
 */
#include "BspStockSummary.h"

#include <cmath>
#include <cstdio>

namespace {
std::string Fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// Round-trip precision; JSON has no NaN or infinity, so those become null.
std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char text[64];
  // Seventeen significant digits are enough to read back the same double, so 0.1 is written as
  // 0.10000000000000001. That is at most 24 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
}  // namespace

std::string BspStockJsonString(const std::string& text) {
  std::string out = "\"";
  // The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 text, do not turn
  // negative and fall under the 0x20 test; they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string BspStockSummary::FormatText() const {
  std::string out;
  if (machine) {
    // Batches are numbered from 1 here.
    for (size_t i = 0; i < machineBatches.size(); ++i)
      out += BspStockMachineReport::FormatBatch(machineBatches[i], static_cast<int>(i) + 1) + "\n";
    out += "machine batches: " + std::to_string(machineBatches.size()) + ", deposition records: " +
           std::to_string(depositionRecords) + "\n";
  }
  out += "moves played: " + std::to_string(movesPlayed) + " of " + std::to_string(movesTotal) + "\n";
  out += "volume: " + Fixed(volume) + "\n";
  out += "centroid: " + Fixed(centroid[0]) + " " + Fixed(centroid[1]) + " " + Fixed(centroid[2]) + "\n";
  out += "triangles: " + std::to_string(triangles) + "\n";
  char time[64];
  std::snprintf(time, sizeof time, "time: %.3f s\n", seconds);
  out += time;
  if (!exported.empty()) out += "exported: " + exported + "\n";
  return out;
}

std::string BspStockSummary::FormatJson() const {
  std::string out = "{";
  out += "\"scenario\": " + BspStockJsonString(scenario);
  out += ", \"stock\": " + BspStockJsonString(stock);
  out += ", \"moves_played\": " + std::to_string(movesPlayed);
  out += ", \"moves_total\": " + std::to_string(movesTotal);
  out += ", \"volume\": " + JsonNumber(volume);
  out += ", \"centroid\": [" + JsonNumber(centroid[0]) + ", " + JsonNumber(centroid[1]) + ", " +
         JsonNumber(centroid[2]) + "]";
  out += ", \"triangles\": " + std::to_string(triangles);
  out += ", \"seconds\": " + JsonNumber(seconds);
  // The key stays present when no file was written, with null as its value.
  out += ", \"exported\": " + (exported.empty() ? std::string("null") : BspStockJsonString(exported));
  if (machine) {
    out += ", \"machine_batches\": [";
    for (size_t i = 0; i < machineBatches.size(); ++i) {
      const BspStockMachineBatch& b = machineBatches[i];
      // The separator goes before each batch but the first, so an empty list gives [].
      if (i) out += ", ";
      out += "{\"first_move\": " + std::to_string(b.firstMove) + ", \"end_move\": " + std::to_string(b.endMove) +
             ", \"cells_reached\": " + std::to_string(b.cellsReached) +
             ", \"polygons_met\": " + std::to_string(b.polygonsShown) + ", \"id\": " + std::to_string(b.id) +
             ", \"record\": ";
      out += b.hasRecord ? "{\"move_index\": " + std::to_string(b.recordMoveIndex) +
                               ", \"polygons\": " + std::to_string(b.recordPolygons) + "}"
                         : std::string("null");
      out += "}";
    }
    out += "], \"deposition_records\": " + std::to_string(depositionRecords);
  }
  return out + "}\n";
}
