#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBase.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathVector.h"
#include <vector>

class KIVDUXTrajectory3X;
class KIVDUXTrajectory5X;

// A tool path given by the host: n + 1 points, n intervals (moves).
class KIVVORNTrajectory : public KIVDUXBase {
public:
  enum MoveType : int32_t {
    Move3Axes = 0,
    Move5Axes = 1,
    Move6Axes = 2,
    Move25Axes = 3,
    Move4Axes = 4,
    MoveVertical = 5
  };
  // Manufacturing modes: 0 machining (material removed), 1 deposition (material added).
  enum : int32_t { Machining = 0, Deposition = 1 };

  virtual int GetManufacturingMode() const = 0;
  virtual int GetNbIntervals() const = 0;
  // Null, or the move number of every point.
  virtual const int* GetAllCuttingIndices() const = 0;
  virtual MoveType GetTrajectoryType() const = 0;
  virtual KIVDUXTrajectory3X* GetAsTrajectory3X() = 0;
  // Point i and, when axis is not null, the tool axis there (manufacturing mode 0).
  virtual HRESULT GetPoint(int i, KIVMathPoint& point, KIVMathVector* axis) const = 0;
  virtual HRESULT GetInitialAxis(KIVMathVector& axis) const = 0;
  // The same queries for the other manufacturing modes.
  virtual int IsSweepCompatible() const = 0;
  virtual HRESULT GetStartAxis(KIVMathVector& axis) const = 0;
  virtual HRESULT GetPointAt(int i, KIVMathPoint& point, KIVMathVector* axis) const = 0;
  virtual KIVDUXTrajectory5X* GetAsTrajectory5X() = 0;
  virtual const std::vector<KIVMathPoint>& GetAllPoints() const = 0;
  // 1 when the path carries an axis per point (its 5-axis view is the one to read).
  virtual int GetSecondaryMode() const = 0;

  // The name the trace lines give to a move type ("Unknown" for any other value).
  static const char* GetTypeName(int type);

protected:
  ~KIVVORNTrajectory() override = default;
};
KIVDUX_EXPORTED_END
