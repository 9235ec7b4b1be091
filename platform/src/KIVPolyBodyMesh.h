#pragma once
#include "KIVPolyBody.h"
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

// The halfedge mesh behind a body: double coordinates, status flags (deletion, feature,
// lock) on vertices, edges and faces, face normals for the normal-flipping test.
struct KIVPolyBodyTraits : public OpenMesh::DefaultTraits {
  typedef OpenMesh::Vec3d Point;
  typedef OpenMesh::Vec3d Normal;
  VertexAttributes(OpenMesh::Attributes::Status);
  EdgeAttributes(OpenMesh::Attributes::Status);
  HalfedgeAttributes(OpenMesh::Attributes::PrevHalfedge);
  FaceAttributes(OpenMesh::Attributes::Status | OpenMesh::Attributes::Normal);
};
typedef OpenMesh::TriMesh_ArrayKernelT<KIVPolyBodyTraits> KIVPolyBodyTriMesh;

struct KIVPolyBody::Impl {
  KIVPolyBodyTriMesh mesh;
};
