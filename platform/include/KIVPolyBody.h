#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXLiveObjectCounter.h"
#include "KIVPolyRefCounted.h"

// A halfedge model of a closed or open manifold triangle mesh, as the decimator works on
// it; bars are its feature edges and their ends its feature vertices. Made by the
// converters and the decimator only.
class KIVPolyBody : public KIVPolyRefCounted {
public:
  struct Impl;

  int GetNbVertices() const;
  int GetNbTriangles() const;
  int GetNbFeatureEdges() const;

  Impl& GetImpl() { return *m_Impl; }
  const Impl& GetImpl() const { return *m_Impl; }
  static KIVPolyBody* New();

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVPolyBody() override;

private:
  KIVPolyBody();
  Impl* m_Impl;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
KIVDUX_EXPORTED_END
