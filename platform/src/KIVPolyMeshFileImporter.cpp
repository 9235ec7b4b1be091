/*
 * Turns the callbacks of an OpenMesh reader into AddVertex and AddTriangle calls on the host mesh.
 * Vertex and face handles are plain counters of the records received, and faces pass those numbers
 * on as mesh indices. The target mesh must therefore be empty at the start and number its vertices
 * from 0. The first failure is kept as text and blocks further additions, while the counters go
 * on.
 */
#include "KIVPolyMeshFileImporter.h"
#include <cmath>

OpenMesh::VertexHandle KIVPolyMeshFileImporter::AddPoint(double x, double y, double z) {
  // Still counts after a fault, so the reader gets distinct handles and can run to its end.
  if (HasFailed()) return OpenMesh::VertexHandle(m_NbVertices++);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    Fail("vertex " + std::to_string(static_cast<long long>(m_NbVertices) + 1) + " has a coordinate that is not a finite number");
    return OpenMesh::VertexHandle(m_NbVertices++);
  }
  KIVMathPoint p(x, y, z);
  if (m_Exact && m_NbVertices < static_cast<int>(m_Exact->size())) {
    const KIVMathPoint& e = (*m_Exact)[static_cast<size_t>(m_NbVertices)];
    // With an exact 0.1 and a reader value of 0.1f both sides round to the same float, so 0.1 is
    // stored instead of 0.10000000149. Without agreement on all three coordinates the reader's own
    // values stay.
    if (float(e.x) == float(x) && float(e.y) == float(y) && float(e.z) == float(z)) p = e;
  }
  int index = -1;
  if (m_Mesh->AddVertex(p, index) < 0) Fail("vertex " + std::to_string(static_cast<long long>(m_NbVertices) + 1) + " refused");
  return OpenMesh::VertexHandle(m_NbVertices++);
}

OpenMesh::VertexHandle KIVPolyMeshFileImporter::add_vertex(const OpenMesh::Vec3f& p) { return AddPoint(p[0], p[1], p[2]); }
OpenMesh::VertexHandle KIVPolyMeshFileImporter::add_vertex(const OpenMesh::Vec3d& p) { return AddPoint(p[0], p[1], p[2]); }
OpenMesh::VertexHandle KIVPolyMeshFileImporter::add_vertex() { return AddPoint(0, 0, 0); }

void KIVPolyMeshFileImporter::set_point(OpenMesh::VertexHandle, const OpenMesh::Vec3f&) {
  Fail("the reader moved a vertex after creating it, which this mesh does not support");
}

OpenMesh::FaceHandle KIVPolyMeshFileImporter::add_face(OpenMesh::HalfedgeHandle) {
  Fail("a face given by halfedges, which this reader does not support");
  return OpenMesh::FaceHandle(m_NbFaces++);
}

OpenMesh::FaceHandle KIVPolyMeshFileImporter::add_face(const VHandles& indices) {
  // Counted before any check, so GetNbFaces includes refused faces, and a polygon counts once
  // however many triangles it yields.
  const int face = m_NbFaces++;
  if (HasFailed()) return OpenMesh::FaceHandle(face);
  const std::string name = "face " + std::to_string(static_cast<long long>(face) + 1);
  if (indices.size() < 3) {
    Fail(name + " has fewer than three vertices");
    return OpenMesh::FaceHandle(face);
  }
  for (size_t i = 0; i < indices.size(); ++i) {
    const int v = indices[i].idx();
    if (v < 0 || v >= m_NbVertices) {
      // Numbered from 1 in the message, in 64 bits: an index of INT_MAX must not overflow.
      Fail(name + " uses vertex index " + std::to_string(static_cast<long long>(v) + 1) + " out of range 1.." +
           std::to_string(m_NbVertices));
      return OpenMesh::FaceHandle(face);
    }
    // Comparing with the earlier corners only is enough to meet each pair once.
    for (size_t j = 0; j < i; ++j)
      if (indices[j].idx() == v) {
        Fail(name + " repeats vertex " + std::to_string(static_cast<long long>(v) + 1));
        return OpenMesh::FaceHandle(face);
      }
  }
  // A polygon becomes a fan around its first vertex.
  for (size_t k = 1; k + 1 < indices.size(); ++k) {
    // Corners 4, 5, 6, 7 give triangles (4,5,6) and (4,6,7), which keep the winding of the
    // polygon; n corners give n - 2 triangles.
    int triangle = -1;
    if (m_Mesh->AddTriangle(indices[0].idx(), indices[k].idx(), indices[k + 1].idx(), triangle) < 0) {
      Fail(name + " refused by the mesh");
      // Triangles of this fan added before the refusal stay in the mesh, so a caller has to look
      // at HasFailed.
      break;
    }
  }
  return OpenMesh::FaceHandle(face);
}
