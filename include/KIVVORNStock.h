#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBase.h"
#include "KIVDUXErrorTypes.h"

class KIVDUXBSPVisuCallback;
class KIVDUXMoveToolSettings;
class KIVDUXPerfo;
struct KIVVORNExportAsMeshRequest;
struct KIVVORNMassProperties;
struct KIVVORNStockInitData;

// The stock as the host sees it: one simulated workpiece, initialised once from a
// scenario, then played move request after move request. The order of the virtual
// operations is part of the contract with the host.
class KIVVORNStock : public KIVDUXBase {
public:
  // The host owns the stock and destroys it through this destructor.
  ~KIVVORNStock() override = default;

  virtual int GetImplementationKind() const = 0;
  virtual KIVDUXErrorTypes InitializeStock(const KIVVORNStockInitData* data) = 0;
  // Plays the scenario's moves from the last played one up to the request's target.
  virtual KIVDUXErrorTypes MoveTool(KIVDUXMoveToolSettings* request) = 0;
  virtual KIVDUXErrorTypes ExportAsMesh(KIVVORNExportAsMeshRequest& request) = 0;
  virtual KIVDUXErrorTypes ComputeMassProperties(KIVVORNMassProperties& properties) = 0;
  virtual KIVDUXErrorTypes UnsupportedOperation() = 0;
  // The index of the last move whose effect is in the stock.
  virtual int GetLastMoveIndex() const = 0;
  // Neither is owned; null switches timing or display notices off.
  virtual void SetPerfoSpy(KIVDUXPerfo*) {}
  virtual void SetVisuCallback(KIVDUXBSPVisuCallback*) {}
  // Keeps the host's table slot; does nothing.
  virtual void ReservedOperation() {}
};

// A new stock (count 1) or null when it cannot be allocated.
KIVVORNStock* KIVCreateBSPStock();
KIVDUX_EXPORTED_END
