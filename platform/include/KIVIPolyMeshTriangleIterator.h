#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVPolyRefCounted.h"

// Walks the live triangles of a mesh in increasing index order. Removing the triangle
// it stands on (or any later one) is allowed: Next then moves to the next live one.
class KIVIPolyMeshTriangleIterator : public KIVPolyRefCounted {
public:
  virtual void Begin() = 0;
  virtual bool IsAtEnd() const = 0;
  virtual void Next() = 0;
  // Index of the current triangle, -1 at the end.
  virtual int GetCurrentIndex() const = 0;

protected:
  ~KIVIPolyMeshTriangleIterator() override = default;
};
KIVDUX_EXPORTED_END
