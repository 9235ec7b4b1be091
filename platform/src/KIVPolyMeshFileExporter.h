/*
 * Adapts a triangle mesh to the interface through which OpenMesh file writers pull their data.
 * Load takes a snapshot into two arrays, and the counts, positions, corner lists and face normals
 * are all computed from that snapshot. The remaining overrides exist because the base class
 * demands them, and they return fixed zeros, empty handles or -1. Adding a new kind of data to the
 * output therefore means storing it in Load and replacing the matching fixed answer.
 */
#pragma once
#include "KIVIPolyMesh.h"
#include <OpenMesh/Core/IO/exporter/BaseExporter.hh>
#include <array>
#include <vector>

// Shows a host mesh to the file writers as every mesh reader takes it: vertices unique by
// their coordinates in the precision of the file (single for STL), no flat triangle, a
// closed surface kept closed (KIVDUXMeshUtilities::WeldAndTriangulate); face normals from
// the vertex positions.
class KIVPolyMeshFileExporter : public OpenMesh::IO::BaseExporter {
public:
  // Unreadable when the mesh cannot be read whole, FlatTriangle when in the precision of
  // the file it has a flat triangle that cannot be repaired.
  enum Outcome { Loaded, Unreadable, FlatTriangle };
  // Replaces whatever an earlier call loaded; on any outcome but Loaded both arrays are empty. A
  // null mesh counts as Unreadable. singlePrecision decides in which precision vertices are
  // welded, but the points are stored as doubles either way.
  Outcome Load(const KIVIPolyMesh* mesh, bool singlePrecision);

  // Narrowed from the double version, so the two forms can differ only by rounding to float.
  OpenMesh::Vec3f point(OpenMesh::VertexHandle vh) const override { return OpenMesh::Vec3f(pointd(vh)); }
  OpenMesh::Vec3d pointd(OpenMesh::VertexHandle vh) const override;
  // Tells a writer that pointd holds more digits than point; with false it could settle for the
  // float values.
  bool is_point_double() const override { return true; }
  // Placeholder: has_vertex_normals is not overridden and the base class answers false, so vertex
  // normals are not announced to the writers.
  OpenMesh::Vec3f normal(OpenMesh::VertexHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec3d normald(OpenMesh::VertexHandle) const override { return {0, 0, 0}; }
  bool is_normal_double() const override { return true; }
  OpenMesh::Vec3uc color(OpenMesh::VertexHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4uc colorA(OpenMesh::VertexHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3ui colori(OpenMesh::VertexHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4ui colorAi(OpenMesh::VertexHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3f colorf(OpenMesh::VertexHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4f colorAf(OpenMesh::VertexHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec2f texcoord(OpenMesh::VertexHandle) const override { return {0, 0}; }
  OpenMesh::Vec2f texcoord(OpenMesh::HalfedgeHandle) const override { return {0, 0}; }
  OpenMesh::Attributes::StatusInfo status(OpenMesh::VertexHandle) const override { return {}; }
  // Fills the list with the three corners in stored order, which is also the order normald uses,
  // so the written winding and normal agree.
  unsigned int get_vhandles(OpenMesh::FaceHandle fh, std::vector<OpenMesh::VertexHandle>& vhandles) const override;
  // An invalid handle, because the snapshot holds triangles by index and has no halfedges to point
  // to.
  OpenMesh::HalfedgeHandle getHeh(OpenMesh::FaceHandle, OpenMesh::VertexHandle) const override { return OpenMesh::HalfedgeHandle(); }
  unsigned int get_face_texcoords(std::vector<OpenMesh::Vec2f>&) const override { return 0; }
  OpenMesh::Vec3f normal(OpenMesh::FaceHandle fh) const override { return OpenMesh::Vec3f(normald(fh)); }
  OpenMesh::Vec3d normald(OpenMesh::FaceHandle fh) const override;
  OpenMesh::Vec3uc color(OpenMesh::FaceHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4uc colorA(OpenMesh::FaceHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3ui colori(OpenMesh::FaceHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4ui colorAi(OpenMesh::FaceHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3f colorf(OpenMesh::FaceHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4f colorAf(OpenMesh::FaceHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Attributes::StatusInfo status(OpenMesh::FaceHandle) const override { return {}; }
  OpenMesh::Vec3uc color(OpenMesh::EdgeHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4uc colorA(OpenMesh::EdgeHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3ui colori(OpenMesh::EdgeHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4ui colorAi(OpenMesh::EdgeHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Vec3f colorf(OpenMesh::EdgeHandle) const override { return {0, 0, 0}; }
  OpenMesh::Vec4f colorAf(OpenMesh::EdgeHandle) const override { return {0, 0, 0, 0}; }
  OpenMesh::Attributes::StatusInfo status(OpenMesh::EdgeHandle) const override { return {}; }
  // The halfedge queries from here on answer -1, for the same lack of connectivity.
  int get_halfedge_id(OpenMesh::VertexHandle) override { return -1; }
  int get_halfedge_id(OpenMesh::FaceHandle) override { return -1; }
  int get_next_halfedge_id(OpenMesh::HalfedgeHandle) override { return -1; }
  int get_to_vertex_id(OpenMesh::HalfedgeHandle) override { return -1; }
  int get_face_id(OpenMesh::HalfedgeHandle) override { return -1; }
  OpenMesh::Attributes::StatusInfo status(OpenMesh::HalfedgeHandle) const override { return {}; }
  size_t n_vertices() const override { return m_Points.size(); }
  size_t n_faces() const override { return m_Triangles.size(); }
  size_t n_edges() const override { return 0; }
  bool is_triangle_mesh() const override { return true; }
  // Announces normald(FaceHandle), which computes the normal at each call rather than storing it.
  bool has_face_normals() const override { return true; }

  const std::vector<OpenMesh::Vec3d>& GetPoints() const { return m_Points; }
  const std::vector<std::array<int, 3>>& GetTriangles() const { return m_Triangles; }

private:
  // Position in this array is the vertex index that handles and m_Triangles refer to.
  std::vector<OpenMesh::Vec3d> m_Points;
  // Three indices into m_Points per face; both arrays must be replaced together, as Load does.
  std::vector<std::array<int, 3>> m_Triangles;
};
