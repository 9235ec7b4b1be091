#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXLiveObjectCounter.h"
#include "KIVVORNTrajectory.h"

// A path whose tool axis is the same at every point: types 0 ("3 Axes"),
// 3 ("2.5 Axes") and 5 ("Vertical").
class KIVDUXTrajectory3X : public KIVVORNTrajectory {
public:
  // The axis is normalised; a zero axis becomes +z.
  KIVDUXTrajectory3X(const std::vector<KIVMathPoint>& points, const KIVMathVector& axis, MoveType type = Move3Axes);

  void SetCuttingIndices(const std::vector<int>& indices);  // one per point, or empty for none
  void SetManufacturingMode(int mode) { m_ManufacturingMode = mode; }
  void SetSweepCompatible(int compatible) { m_SweepCompatible = compatible; }

  int GetManufacturingMode() const override { return m_ManufacturingMode; }
  int GetSecondaryMode() const override { return 0; }
  int GetNbIntervals() const override;
  const int* GetAllCuttingIndices() const override;
  MoveType GetTrajectoryType() const override { return m_Type; }
  const std::vector<KIVMathPoint>& GetAllPoints() const override { return m_Points; }
  KIVDUXTrajectory3X* GetAsTrajectory3X() override { return this; }
  KIVDUXTrajectory5X* GetAsTrajectory5X() override { return nullptr; }
  HRESULT GetPoint(int i, KIVMathPoint& point, KIVMathVector* axis) const override;
  HRESULT GetInitialAxis(KIVMathVector& axis) const override;
  HRESULT GetPointAt(int i, KIVMathPoint& point, KIVMathVector* axis) const override;
  int IsSweepCompatible() const override { return m_SweepCompatible; }
  HRESULT GetStartAxis(KIVMathVector& axis) const override;

  // The tool axis of the 3-axis view.
  void GetToolAxis(KIVMathVector& axis) const { axis = m_Axis; }
  const std::vector<int>& GetCuttingIndices() const { return m_CuttingIndices; }

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVDUXTrajectory3X() override = default;

private:
  std::vector<KIVMathPoint> m_Points;
  std::vector<int> m_CuttingIndices;
  KIVMathVector m_Axis;
  MoveType m_Type;
  int m_ManufacturingMode = Machining;
  int m_SweepCompatible = 1;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
KIVDUX_EXPORTED_END
