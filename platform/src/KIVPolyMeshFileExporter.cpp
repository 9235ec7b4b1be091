/*
 * Loads a host mesh into an array of points and an array of index triples, then answers the
 * OpenMesh writers from them. Load comes first: the queries index the arrays with the handle they
 * get and check no range. Nothing is read from the host mesh after Load returns.
 */
#include "KIVPolyMeshFileExporter.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXMeshUtilities.h"

KIVPolyMeshFileExporter::Outcome KIVPolyMeshFileExporter::Load(const KIVIPolyMesh* mesh, bool singlePrecision) {
  // Emptied before any check, so a failed Load leaves no faces of an earlier mesh behind.
  m_Points.clear();
  m_Triangles.clear();
  if (!mesh) return Unreadable;
  std::vector<KIVMathPoint> points;
  std::vector<std::vector<int>> triangles;
  if (KIVDUXMeshUtilities::ReadTriangles(*mesh, points, triangles) < 0) return Unreadable;
  KIVDUXMeshUtilities::WeldedMesh welded;
  if (KIVDUXMeshUtilities::WeldAndTriangulate(points, triangles, singlePrecision, welded) < 0) return FlatTriangle;
  m_Points.reserve(welded.points.size());
  for (const KIVMathPoint& p : welded.points) m_Points.emplace_back(p.x, p.y, p.z);
  m_Triangles = std::move(welded.triangles);
  return Loaded;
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
  // For corners (0,0,0), (1,0,0), (0,1,0) the product is (0,0,1): the normal follows the corner
  // order.
  const OpenMesh::Vec3d n = OpenMesh::cross(m_Points[static_cast<size_t>(t[1])] - a, m_Points[static_cast<size_t>(t[2])] - a);
  const double length = n.norm();
  // A zero vector is returned as it is, since dividing by its length would give NaN.
  return length > 0.0 ? n / length : n;
}
