#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathVector.h"
#include "ToolFace_t.h"

#include <atomic>
#include <string>
#include <vector>
KIVDUX_INTERNAL_BEGIN

class KIVDUXAnalyticalTool;
class KIVDUXBSPObjectFactory;
class KIVDUXToolProfile;

// Discretises a tool of revolution whose profile starts on the axis (a flat bottom, or the
// apex of a cone: ball end, V-bit, drill) into a closed
// mesh of faces that know their neighbours: one group of faces per profile element, in
// profile order, each group in meridian order; and the mesh's vertices. Points are
// relative to the tool tip, in world orientation.
class KIVDUXBSPToolMeshBuilder {
public:
  // qualifiedName names the generator in the trace lines.
  KIVDUXBSPToolMeshBuilder(const KIVDUXAnalyticalTool* tool, bool toolUsable, const KIVMathVector& axis,
                           KIVDUXBSPObjectFactory* factory, std::string qualifiedName);
  KIVDUXBSPToolMeshBuilder(const KIVDUXBSPToolMeshBuilder&) = delete;
  KIVDUXBSPToolMeshBuilder& operator=(const KIVDUXBSPToolMeshBuilder&) = delete;
  ~KIVDUXBSPToolMeshBuilder();

  void SetFixedMeridianCount(unsigned int count) { m_Chordal = false; m_NbMeridians = count; }
  void SetChordalTolerance(double tolerance) { m_Chordal = true; m_ChordalTolerance = tolerance; }

  // 0; 1 without a tool or profile; 28 for an unusable tool, a profile that does not
  // start on the axis or too few meridians.
  KIVDUXErrorTypes Run();
  unsigned int GetMeridianCount() const { return m_NbMeridians; }
  // Hands the faces (the caller deletes them with DeleteFaces) and the points over.
  void TakeMesh(std::vector<std::vector<ToolFace_t*>>& faces, std::vector<KIVMathPoint>& points);

  // The meridians that keep the chord of a circle of that radius within the tolerance; 0
  // when there is no such count.
  static unsigned int ChordalMeridianCount(double tolerance, double radius);
  // The two unit vectors completing the axis, from which the meridians are counted.
  static void Frame(const KIVMathVector& axis, KIVMathVector& w, KIVMathVector& v);
  // The profile's polyline as (radius, height, 0): its start and the ends of its segments.
  static std::vector<KIVMathPoint> ProfilePoints(const KIVDUXToolProfile& profile);
  // The vertices of the mesh of that polyline about the axis with n meridians, relative to
  // the tool tip: a ring per profile point off the axis, one point per point on it.
  static std::vector<KIVMathPoint> DiscretisedPoints(const std::vector<KIVMathPoint>& profile,
                                                     const KIVMathVector& axis, unsigned int n);
  static void DeleteFaces(std::vector<std::vector<ToolFace_t*>>& faces);
  // Normals within the sweep memory's tolerance of one line, whichever way they face.
  static bool AreParallel(const KIVMathVector& a, const KIVMathVector& b);

  // Process-wide identifiers of the faces and edges created.
  static std::atomic<uint32_t> s_NextFaceIdentifier;
  static std::atomic<uint32_t> s_NextEdgeIdentifier;

private:
  ToolFace_t* NewFace(size_t nbEdges);
  void MakeUnit(double normal[3]) const;

  const KIVDUXAnalyticalTool* m_Tool;
  bool m_IsToolUsable;
  KIVMathVector m_Axis;
  KIVDUXBSPObjectFactory* m_Factory;
  std::string m_QualifiedName;
  bool m_Chordal = false;
  double m_ChordalTolerance = 0.05;
  unsigned int m_NbMeridians = 16;
  std::vector<std::vector<ToolFace_t*>> m_Faces;
  std::vector<KIVMathPoint> m_Points;
};
KIVDUX_INTERNAL_END
