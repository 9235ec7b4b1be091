#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

// Operation code of the boolean operator, and mode of the sweep spatial dispatcher.
// Any other value records nothing at leaves as a dispatch mode and makes the leaf
// handling do nothing as an operation code.
enum KIVDUXBSPBooleanOperationType : int32_t {
  // Keeps the matter inside the operand; as a mode, an element at every leaf reached.
  KIVDUXBSPBooleanIntersection = 1,
  // Leaves the tree unchanged and collects what lies inside the operand; as a mode,
  // an element at no leaf.
  KIVDUXBSPBooleanIntersectionWithoutModification = 2,
  // Adds the operand's matter; as a mode, an element at every reached leaf not IN.
  KIVDUXBSPBooleanUnion = 3,
  // Removes the operand's matter; as a mode, an element at every reached IN leaf.
  KIVDUXBSPBooleanDifference = 4,
  // Dispatch mode only: the IN leaves and spatial-partition leaves whose region box
  // meets a piece box are collected; pieces are not split.
  KIVDUXBSPSpatialFiltering = 7
};
KIVDUX_EXPORTED_END
