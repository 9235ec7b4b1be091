#pragma once
#include "KIVIPolyMesh.h"
#include <vector>
#include <OpenMesh/Core/IO/importer/BaseImporter.hh>
#include <string>

// Receives what a file reader finds and puts it into a host mesh as it is: no halfedge
// rules, so a non-manifold file is kept whole. The first fault (a non-finite
// coordinate, an index out of range, a face of fewer than three or repeated vertices)
// is remembered and everything after it ignored.
class KIVPolyMeshFileImporter : public OpenMesh::IO::BaseImporter {
public:
  // exact: the file's coordinates in full precision, in record order, when known; a
  // vertex the reader gives is replaced by its exact record when they agree in single precision.
  KIVPolyMeshFileImporter(KIVIPolyMesh* mesh, const std::vector<KIVMathPoint>* exact) : m_Mesh(mesh), m_Exact(exact) {}

  bool HasFailed() const { return !m_Fault.empty(); }
  const std::string& GetFault() const { return m_Fault; }
  int GetNbFaces() const { return m_NbFaces; }

  OpenMesh::VertexHandle add_vertex(const OpenMesh::Vec3f& p) override;
  OpenMesh::VertexHandle add_vertex(const OpenMesh::Vec3d& p) override;
  OpenMesh::VertexHandle add_vertex() override;
  OpenMesh::HalfedgeHandle add_edge(OpenMesh::VertexHandle, OpenMesh::VertexHandle) override { return OpenMesh::HalfedgeHandle(); }
  OpenMesh::FaceHandle add_face(const VHandles& indices) override;
  OpenMesh::FaceHandle add_face(OpenMesh::HalfedgeHandle) override;
  void add_face_texcoords(OpenMesh::FaceHandle, OpenMesh::VertexHandle, const std::vector<OpenMesh::Vec2f>&) override {}
  void add_face_texcoords(OpenMesh::FaceHandle, OpenMesh::VertexHandle, const std::vector<OpenMesh::Vec3f>&) override {}
  void set_face_texindex(OpenMesh::FaceHandle, int) override {}
  void set_point(OpenMesh::VertexHandle, const OpenMesh::Vec3f&) override;
  void set_halfedge(OpenMesh::VertexHandle, OpenMesh::HalfedgeHandle) override {}
  void set_normal(OpenMesh::VertexHandle, const OpenMesh::Vec3f&) override {}
  void set_normal(OpenMesh::VertexHandle, const OpenMesh::Vec3d&) override {}
  void set_color(OpenMesh::VertexHandle, const OpenMesh::Vec3uc&) override {}
  void set_color(OpenMesh::VertexHandle, const OpenMesh::Vec4uc&) override {}
  void set_color(OpenMesh::VertexHandle, const OpenMesh::Vec3f&) override {}
  void set_color(OpenMesh::VertexHandle, const OpenMesh::Vec4f&) override {}
  void set_texcoord(OpenMesh::VertexHandle, const OpenMesh::Vec2f&) override {}
  void set_status(OpenMesh::VertexHandle, const OpenMesh::Attributes::StatusInfo&) override {}
  void set_next(OpenMesh::HalfedgeHandle, OpenMesh::HalfedgeHandle) override {}
  void set_face(OpenMesh::HalfedgeHandle, OpenMesh::FaceHandle) override {}
  void request_face_texcoords2D() override {}
  void set_texcoord(OpenMesh::HalfedgeHandle, const OpenMesh::Vec2f&) override {}
  void set_texcoord(OpenMesh::VertexHandle, const OpenMesh::Vec3f&) override {}
  void set_texcoord(OpenMesh::HalfedgeHandle, const OpenMesh::Vec3f&) override {}
  void set_status(OpenMesh::HalfedgeHandle, const OpenMesh::Attributes::StatusInfo&) override {}
  void set_color(OpenMesh::EdgeHandle, const OpenMesh::Vec3uc&) override {}
  void set_color(OpenMesh::EdgeHandle, const OpenMesh::Vec4uc&) override {}
  void set_color(OpenMesh::EdgeHandle, const OpenMesh::Vec3f&) override {}
  void set_color(OpenMesh::EdgeHandle, const OpenMesh::Vec4f&) override {}
  void set_status(OpenMesh::EdgeHandle, const OpenMesh::Attributes::StatusInfo&) override {}
  void set_normal(OpenMesh::FaceHandle, const OpenMesh::Vec3f&) override {}
  void set_normal(OpenMesh::FaceHandle, const OpenMesh::Vec3d&) override {}
  void set_color(OpenMesh::FaceHandle, const OpenMesh::Vec3uc&) override {}
  void set_color(OpenMesh::FaceHandle, const OpenMesh::Vec4uc&) override {}
  void set_color(OpenMesh::FaceHandle, const OpenMesh::Vec3f&) override {}
  void set_color(OpenMesh::FaceHandle, const OpenMesh::Vec4f&) override {}
  void set_status(OpenMesh::FaceHandle, const OpenMesh::Attributes::StatusInfo&) override {}
  void add_texture_information(int, std::string) override {}
  bool is_triangle_mesh() const override { return false; }
  size_t n_vertices() const override { return static_cast<size_t>(m_NbVertices); }
  size_t n_faces() const override { return static_cast<size_t>(m_NbFaces); }
  size_t n_edges() const override { return 0; }

private:
  OpenMesh::VertexHandle AddPoint(double x, double y, double z);
  void Fail(const std::string& fault) { if (m_Fault.empty()) m_Fault = fault; }

  KIVIPolyMesh* m_Mesh;
  const std::vector<KIVMathPoint>* m_Exact;
  int m_NbVertices = 0;
  int m_NbFaces = 0;
  std::string m_Fault;
};
