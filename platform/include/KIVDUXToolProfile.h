#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXToolProfileElement.h"
#include <memory>
#include <vector>

// The outline of a tool of revolution in the (radius, height) half-plane, from its start
// point (normally the tip, on the axis) through a chain of elements. The material lies
// on the left of the direction of travel, so the outward normal of a segment (dr, dh) is
// (dh, -dr).
class KIVDUXToolProfile {
public:
  explicit KIVDUXToolProfile(const KIVMathPoint2D& start = {}) : m_Start(start) {}
  KIVDUXToolProfile(const KIVDUXToolProfile& other);
  KIVDUXToolProfile& operator=(const KIVDUXToolProfile& other);

  const KIVMathPoint2D& GetStartPoint() const { return m_Start; }
  void SetStartPoint(const KIVMathPoint2D& start) { m_Start = start; }
  const KIVDUXToolProfileElement* GetFirstElement() const { return m_Elements.empty() ? nullptr : m_Elements.front().get(); }
  int GetNbElements() const { return static_cast<int>(m_Elements.size()); }
  const KIVDUXToolProfileElement& GetElement(int i) const { return *m_Elements[static_cast<size_t>(i)]; }
  // Start of element i: the start point or the previous element's end.
  const KIVMathPoint2D& GetElementStart(int i) const { return i == 0 ? m_Start : m_Elements[static_cast<size_t>(i - 1)]->GetEndPoint(); }
  // The largest radius the outline reaches, arcs included.
  double GetToolRadius() const;

  void Append(const KIVDUXToolProfileElement& element);
  void Clear();
  // Replaces every element (start point unchanged).
  void SetElements(const std::vector<KIVDUXToolProfileElement>& elements);
  std::vector<KIVDUXToolProfileElement> GetElements() const;

private:
  void Relink();
  KIVMathPoint2D m_Start;
  std::vector<std::unique_ptr<KIVDUXToolProfileElement>> m_Elements;
};
KIVDUX_EXPORTED_END
