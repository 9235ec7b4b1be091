/*
 * Holds a tool outline as a start point and a list of separately allocated elements, each with a
 * raw pointer to the next one, and works out the largest x the outline reaches. Adding or
 * replacing elements ends in a relinking pass, so the pointers follow the order of the list.
 * Copying goes through plain element values, so two profiles never share elements or links.
 */
#include "KIVDUXToolProfile.h"
#include "KIVDUXToolProfileArc.h"
#include <algorithm>

KIVDUXToolProfile::KIVDUXToolProfile(const KIVDUXToolProfile& other) : m_Start(other.m_Start) {
  SetElements(other.GetElements());
}

KIVDUXToolProfile& KIVDUXToolProfile::operator=(const KIVDUXToolProfile& other) {
  if (this != &other) {
    m_Start = other.m_Start;
    SetElements(other.GetElements());
  }
  return *this;
}

void KIVDUXToolProfile::Append(const KIVDUXToolProfileElement& element) {
  m_Elements.push_back(std::make_unique<KIVDUXToolProfileElement>(element));
  Relink();
}

void KIVDUXToolProfile::Clear() { m_Elements.clear(); }

void KIVDUXToolProfile::SetElements(const std::vector<KIVDUXToolProfileElement>& elements) {
  m_Elements.clear();
  for (const KIVDUXToolProfileElement& e : elements) m_Elements.push_back(std::make_unique<KIVDUXToolProfileElement>(e));
  Relink();
}

std::vector<KIVDUXToolProfileElement> KIVDUXToolProfile::GetElements() const {
  std::vector<KIVDUXToolProfileElement> elements;
  for (const auto& e : m_Elements) elements.push_back(*e);
  // A returned element must not point into this profile, whose elements may be destroyed before
  // the copy is.
  for (auto& e : elements) e.m_Next = nullptr;
  return elements;
}

void KIVDUXToolProfile::Relink() {
  for (size_t i = 0; i < m_Elements.size(); ++i)
    m_Elements[i]->m_Next = i + 1 < m_Elements.size() ? m_Elements[i + 1].get() : nullptr;
}

// An arc can reach further out than both its ends, and its largest x lies in direction 0 from the
// centre. An arc round (2, 0) from (2, -3) counter-clockwise to (2, 3) has both ends at x = 2 but
// gives 2 + 3 = 5.
double KIVDUXToolProfile::GetToolRadius() const {
  double radius = m_Start.x;
  for (int i = 0; i < GetNbElements(); ++i) {
    const KIVDUXToolProfileElement& e = GetElement(i);
    radius = std::max(radius, e.GetEndPoint().x);
    if (e.GetKind() != KIVDUXToolProfileElement::Segment) {
      const KIVDUXToolProfileArc arc(GetElementStart(i), e);
      if (arc.ContainsAngle(0.0)) radius = std::max(radius, arc.GetCentre().x + arc.GetRadius());
    }
  }
  return radius;
}
