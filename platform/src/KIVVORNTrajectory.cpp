/*
 * Maps type codes to static labels, which callers must not free; unlisted codes yield "Unknown",
 * never null.
 */
#include "KIVVORNTrajectory.h"

const char* KIVVORNTrajectory::GetTypeName(int type) {
  switch (type) {
    case Move3Axes: return "3 Axes";
    case Move5Axes: return "5 Axes";
    case Move6Axes: return "6 Axes";
    case Move25Axes: return "2.5 Axes";
    case Move4Axes: return "4 Axes";
    case MoveVertical: return "Vertical";
    default: return "Unknown";
  }
}
