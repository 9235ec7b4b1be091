#include "KIVPolyMeshFileExporter.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVIPolyMeshTriangleIterator.h"

bool KIVPolyMeshFileExporter::Load(const KIVIPolyMesh* mesh) {
  m_Points.clear();
  m_Triangles.clear();
  if (!mesh) return false;
  std::vector<int> renumber(static_cast<size_t>(mesh->GetVertexIndexLimit()), -1);
  for (int v = 0; v < mesh->GetVertexIndexLimit(); ++v) {
    if (!mesh->IsVertexLive(v)) continue;
    KIVMathPoint p;
    if (mesh->GetVertexPosition(v, p) < 0) return false;
    renumber[static_cast<size_t>(v)] = static_cast<int>(m_Points.size());
    m_Points.emplace_back(p.x, p.y, p.z);
  }
  KIVIPolyMeshTriangleIterator* raw = nullptr;
  if (mesh->GetTriangleIterator(raw) < 0 || !raw) return false;
  KIVDUXScopedRef<KIVIPolyMeshTriangleIterator> iterator = KIVDUXScopedRef<KIVIPolyMeshTriangleIterator>::Adopt(raw);
  for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next()) {
    int v[3];
    if (mesh->GetTriangle(iterator->GetCurrentIndex(), v) < 0) return false;
    std::array<int, 3> t;
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 0 || v[k] >= static_cast<int>(renumber.size()) || renumber[static_cast<size_t>(v[k])] < 0) return false;
      t[static_cast<size_t>(k)] = renumber[static_cast<size_t>(v[k])];
    }
    m_Triangles.push_back(t);
  }
  return true;
}

OpenMesh::Vec3d KIVPolyMeshFileExporter::pointd(OpenMesh::VertexHandle vh) const {
  return m_Points[static_cast<size_t>(vh.idx())];
}

unsigned int KIVPolyMeshFileExporter::get_vhandles(OpenMesh::FaceHandle fh,
                                                   std::vector<OpenMesh::VertexHandle>& vhandles) const {
  vhandles.clear();
  for (int v : m_Triangles[static_cast<size_t>(fh.idx())]) vhandles.emplace_back(v);
  return 3;
}

OpenMesh::Vec3d KIVPolyMeshFileExporter::normald(OpenMesh::FaceHandle fh) const {
  const auto& t = m_Triangles[static_cast<size_t>(fh.idx())];
  const OpenMesh::Vec3d& a = m_Points[static_cast<size_t>(t[0])];
  const OpenMesh::Vec3d n = OpenMesh::cross(m_Points[static_cast<size_t>(t[1])] - a, m_Points[static_cast<size_t>(t[2])] - a);
  const double length = n.norm();
  return length > 0.0 ? n / length : n;
}
