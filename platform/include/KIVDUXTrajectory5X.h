#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXLiveObjectCounter.h"
#include "KIVVORNTrajectory.h"

class KIVDUXTrajectory3X;

// A path with a tool axis per point: types 1 ("5 Axes"), 2 ("6 Axes") and 4 ("4 Axes").
class KIVDUXTrajectory5X : public KIVVORNTrajectory {
public:
  // Axes are normalised, one per point; a zero axis becomes +z.
  KIVDUXTrajectory5X(const std::vector<KIVMathPoint>& points, const std::vector<KIVMathVector>& axes,
                     MoveType type = Move5Axes);
  // The same path with the 3-axis path's axis at every point, its cutting indices and
  // modes, as type 1 ("5 Axes").
  explicit KIVDUXTrajectory5X(const KIVDUXTrajectory3X& path);

  void SetCuttingIndices(const std::vector<int>& indices);
  void SetManufacturingMode(int mode) { m_ManufacturingMode = mode; }
  void SetSweepCompatible(int compatible) { m_SweepCompatible = compatible; }

  int GetManufacturingMode() const override { return m_ManufacturingMode; }
  int GetSecondaryMode() const override { return 1; }
  int GetNbIntervals() const override;
  const int* GetAllCuttingIndices() const override;
  MoveType GetTrajectoryType() const override { return m_Type; }
  const std::vector<KIVMathPoint>& GetAllPoints() const override { return m_Points; }
  KIVDUXTrajectory3X* GetAsTrajectory3X() override { return nullptr; }
  KIVDUXTrajectory5X* GetAsTrajectory5X() override { return this; }
  HRESULT GetPoint(int i, KIVMathPoint& point, KIVMathVector* axis) const override;
  HRESULT GetInitialAxis(KIVMathVector& axis) const override;
  HRESULT GetPointAt(int i, KIVMathPoint& point, KIVMathVector* axis) const override;
  int IsSweepCompatible() const override { return m_SweepCompatible; }
  HRESULT GetStartAxis(KIVMathVector& axis) const override;

  // The axis of the 5-axis view: the axis at the first point.
  void GetToolAxis(KIVMathVector& axis) const;
  const std::vector<KIVMathVector>& GetAllAxes() const { return m_Axes; }
  const std::vector<int>& GetCuttingIndices() const { return m_CuttingIndices; }

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVDUXTrajectory5X() override = default;

private:
  std::vector<KIVMathPoint> m_Points;
  std::vector<KIVMathVector> m_Axes;
  std::vector<int> m_CuttingIndices;
  MoveType m_Type;
  int m_ManufacturingMode = Machining;
  int m_SweepCompatible = 1;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
KIVDUX_EXPORTED_END
