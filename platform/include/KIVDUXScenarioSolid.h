#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

class KIVIPolyMesh;

// A solid of a scenario: its triangle mesh (borrowed from the scenario) and its colour.
struct KIVDUXScenarioSolid {
  KIVIPolyMesh* m_Mesh = nullptr;
  uint8_t m_R = 0, m_G = 0, m_B = 0, m_A = 0;
};
KIVDUX_EXPORTED_END
