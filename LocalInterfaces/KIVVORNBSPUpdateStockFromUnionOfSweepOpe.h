#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXErrorTypes.h"
#include "KIVVORBSPSweepSpatialDispatcherElem.h"

#include <cstddef>
#include <vector>

#include <oneapi/tbb/concurrent_vector.h>
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPTree;
class KIVDUXBSPVisuCallback;
class KIVDUXPerfo;
class KIVDUXSweepElementaryStructure;

// Applies the elementary sweeps of one move batch to the stock, one boolean per sweep:
// subtracted for machining (manufacturing mode 0), united for deposition (any other mode).
class KIVVORNBSPUpdateStockFromUnionOfSweepOpe {
public:
  // Holds one counted reference to the stock tree while it lives.
  explicit KIVVORNBSPUpdateStockFromUnionOfSweepOpe(KIVDUXBSPTree* stock);
  ~KIVVORNBSPUpdateStockFromUnionOfSweepOpe();
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe(const KIVVORNBSPUpdateStockFromUnionOfSweepOpe&) = delete;
  KIVVORNBSPUpdateStockFromUnionOfSweepOpe& operator=(const KIVVORNBSPUpdateStockFromUnionOfSweepOpe&) = delete;

  // The sweeps in order; the first failing boolean stops the batch, the sweeps applied
  // before it staying applied.
  KIVDUXErrorTypes Run(int manufacturingMode, const std::vector<KIVDUXSweepElementaryStructure>& sweeps);
  KIVDUXErrorTypes UpdateStockWithOneSweepPart(
      int manufacturingMode, oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem>&& elements,
      const std::vector<KIVDUXBSPPlane*>& priorityPlanes);

  // Written by the caller after construction (none is owned).
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPTree* m_Stock = nullptr;
  KIVDUXPerfo* m_PerfoSpy = nullptr;
  KIVDUXBSPVisuCallback* m_VisuCallback = nullptr;
  size_t m_RebuildStep = 0;  // 0: the boolean's own default
};
KIVDUX_INTERNAL_END
