#pragma once
#include "KIVDUXLiveObjectCounter.h"
#include "KIVIPolyMeshTriangleIterator.h"

class KIVPolyMeshImpl;

// Iterator over a KIVPolyMeshImpl. It holds a reference to the mesh and reads its slots
// at every step, so triangles removed behind or ahead of it are simply skipped.
class KIVPolyMeshTriangleIteratorImpl : public KIVIPolyMeshTriangleIterator {
public:
  explicit KIVPolyMeshTriangleIteratorImpl(const KIVPolyMeshImpl* mesh);
  void Begin() override;
  bool IsAtEnd() const override;
  void Next() override;
  int GetCurrentIndex() const override;

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVPolyMeshTriangleIteratorImpl() override;

private:
  void SkipRemoved();
  const KIVPolyMeshImpl* m_Mesh;
  int m_Current = 0;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
