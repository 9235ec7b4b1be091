#include "KIVPolyBodyDecimator.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVPolyBodyMesh.h"
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModHausdorffT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <cmath>

namespace {
// A feature vertex may slide along its feature line (the decimater allows collapses of
// a feature vertex only along a feature edge), but a corner where the line turns or
// branches, or where it ends, must stay where it is, or the sharp edges would be cut.
void LockFeatureCorners(KIVPolyBodyTriMesh& mesh) {
  for (auto v : mesh.vertices()) {
    if (!mesh.status(v).feature()) continue;
    std::vector<OpenMesh::Vec3d> directions;
    for (auto he : mesh.voh_range(v))
      if (mesh.status(mesh.edge_handle(he)).feature())
        directions.push_back(mesh.point(mesh.to_vertex_handle(he)) - mesh.point(v));
    bool straight = directions.size() == 2;
    if (straight) {
      const OpenMesh::Vec3d a = directions[0].normalized(), b = directions[1].normalized();
      straight = OpenMesh::dot(a, b) < -1.0 + 1e-12 && OpenMesh::cross(a, b).sqrnorm() < 1e-20;
    }
    if (!straight) mesh.status(v).set_locked(true);
  }
}
}  // namespace

HRESULT KIVPolyBodyDecimator::Run(const KIVPolyBody* input, const void*, KIVPolyBody*& output, std::map<int, int>* vertexMap) {
  output = nullptr;
  if (!input) return E_POINTER;
  if (!std::isfinite(m_Deviation) || !(m_Deviation > 0.0)) return E_INVALIDARG;
  KIVDUXScopedRef<KIVPolyBody> result = KIVDUXScopedRef<KIVPolyBody>::Adopt(KIVPolyBody::New());
  if (!result) return E_OUTOFMEMORY;
  KIVPolyBodyTriMesh& mesh = result->GetImpl().mesh;
  mesh = input->GetImpl().mesh;
  mesh.update_face_normals();
  LockFeatureCorners(mesh);
  {
    typedef OpenMesh::Decimater::DecimaterT<KIVPolyBodyTriMesh> Decimater;
    Decimater decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<KIVPolyBodyTriMesh>::Handle quadric;
    OpenMesh::Decimater::ModHausdorffT<KIVPolyBodyTriMesh>::Handle hausdorff;
    OpenMesh::Decimater::ModNormalFlippingT<KIVPolyBodyTriMesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(hausdorff);
    decimater.add(flipping);
    decimater.module(quadric).unset_max_err();
    decimater.module(hausdorff).set_tolerance(m_Deviation);
    if (!decimater.initialize()) return E_FAIL;
    decimater.decimate();
  }
  mesh.garbage_collection();
  // The input's vertex indices no longer name the survivors; the map (optional) is
  // left empty rather than wrong.
  if (vertexMap) vertexMap->clear();
  output = result.Detach();
  return S_OK;
}
