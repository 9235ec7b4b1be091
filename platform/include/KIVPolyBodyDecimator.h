#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVPolyBody.h"
#include <map>

// Reduces a body within a chordal (Hausdorff) deviation of the input, ordered by the
// quadric error, refusing collapses that flip a triangle. The result is measured against
// the input both ways (corners, edge midpoints and centroid of every triangle) and kept only within the
// deviation; otherwise the decimation is redone with a tighter bound, and after a few
// tries the input is given back undecimated. Feature edges collapse only
// along themselves; a feature vertex that is not inside a feature line (a corner, a
// line end) never moves.
class KIVPolyBodyDecimator {
public:
  explicit KIVPolyBodyDecimator(void* observer = nullptr) : m_Observer(observer) {}

  void SetChordalDeviation(double deviation, double secondary) { m_Deviation = deviation; m_SecondaryDeviation = secondary; }
  void DoUseNewDecimation(int use) { m_UseNewDecimation = use; }
  double GetChordalDeviation() const { return m_Deviation; }
  double GetSecondaryDeviation() const { return m_SecondaryDeviation; }
  int GetUseNewDecimation() const { return m_UseNewDecimation; }

  // output: a new decimated body (one reference for the caller), the input unchanged.
  // A deviation that is not a finite positive number is refused.
  HRESULT Run(const KIVPolyBody* input, const void* transformation, KIVPolyBody*& output,
              std::map<int, int>* vertexMap);

private:
  void* m_Observer;
  double m_Deviation = 0.0;
  double m_SecondaryDeviation = 0.0;
  int m_UseNewDecimation = 0;
};
KIVDUX_EXPORTED_END
