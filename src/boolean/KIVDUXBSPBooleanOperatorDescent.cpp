// Descent of the operand pieces through the first operand's tree.
#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXAllocator.h"
#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <unordered_map>

namespace {
const char* const kReachTheLeaves = "KIVDUXBSPBooleanOperator::ReachTheLeaves";
const char* const kElement = "KIVDUXBSPBooleanOperator::ReachTheLeaves (element)";
// A level goes parallel from this many elements, when they hold this many polygons in
// all: a split costs about a microsecond per polygon, a task a few, and a level of small
// pieces is done before the workers have started.
constexpr size_t kLevelParallelThreshold = 8;
constexpr size_t kLevelParallelPolygons = 1024;
// From this many polygons on, a piece's split is itself parallel.
constexpr int kSplitParallelThreshold = 512;
// A display task for a smaller piece runs at once in the element's thread.
constexpr int kDisplayTaskPolygons = 64;
// Two children go down side by side when they receive this many polygons together.
constexpr size_t kForkPolygons = 128;
// Faces from which the test for faces sharing a plane measures them on several threads:
// a loop's start costs more than measuring fewer on one thread (4,096 faces on 8 threads:
// 0.1-0.2 ms in the loop against 0.023 ms on one).
constexpr size_t kParallelFaceTest = 16384;
// Records of a descent released by tasks from this many on.
constexpr size_t kParallelReleases = 8;

size_t PolygonsOf(const std::vector<KIVDUXBSPPieceOfOperand>& pieces) {
  size_t count = 0;
  for (const KIVDUXBSPPieceOfOperand& piece : pieces)
    if (piece.m_Polyhedron) count += static_cast<size_t>(piece.m_Polyhedron->GetNbPolygons());
  return count;
}

void AddReference(KIVDUXBSPPolygon* polygon) {
  if (polygon) polygon->AddRef();
}
}  // namespace

KIVDUXBSPBooleanOperator::SplitJournalAsyncStr::SplitJournalAsyncStr(KIVDUXBSPSplitJournal&& journal) {
  swap(journal);
  journal.clear();
  for (auto& record : *this) {
    AddReference(record.first);
    AddReference(record.second.second[0]);
    AddReference(record.second.second[1]);
  }
}

KIVDUXBSPBooleanOperator::SplitJournalAsyncStr::~SplitJournalAsyncStr() {
  for (auto& record : *this) {
    KIVDUXBSPPolygon::ReleaseObject(record.first);
    KIVDUXBSPPolygon::ReleaseObject(record.second.second[0]);
    KIVDUXBSPPolygon::ReleaseObject(record.second.second[1]);
  }
}

KIVDUXBSPBooleanOperator::UpdateVisuInNodeAsyncStr::~UpdateVisuInNodeAsyncStr() {
  KIVDUXBSPPolyhedron::ReleaseObject(m_OperandPolyhedron);
  KIVDUXBSPPolyhedron::ReleaseObject(m_CoplanarPolyhedron);
  KIVDUXBSPPolyhedron::ReleaseObject(m_NegativePart);
  KIVDUXBSPPolyhedron::ReleaseObject(m_PositivePart);
  KIVDUXBSPTree::ReleaseObject(m_Tree);
  delete m_Journal;
}

void KIVDUXBSPBooleanOperator::NodeClassificationStruct::ReleaseCoplanarPolyhedrons() {
  for (KIVDUXBSPPolyhedron*& coplanar : m_CoplanarPolyhedrons) {
    KIVDUXBSPPolyhedron::ReleaseObject(coplanar);
    coplanar = nullptr;
  }
  m_CoplanarPolyhedrons.clear();
}

bool KIVDUXBSPBooleanOperator::NodeClassificationStruct::HasCoplanarPolyhedron() const {
  for (const KIVDUXBSPPolyhedron* coplanar : m_CoplanarPolyhedrons)
    if (coplanar) return true;
  return false;
}

bool KIVDUXBSPBooleanOperator::NodeClassificationStruct::NeedsPointClassification() const {
  for (size_t i = 0; i < m_Pieces.size(); ++i) {
    const bool hasFace = i < m_CoplanarPolyhedrons.size() && m_CoplanarPolyhedrons[i];
    if (!hasFace) return true;
  }
  return false;
}

KIVDUXBSPBooleanOperator::ReachTheLeavesResult_t::~ReachTheLeavesResult_t() {
  // The parts the descent left at the children were made on every thread and are
  // released at once: one by one they would end every boolean in one thread. (A grown
  // leaf's pieces go in its growth task.)
  KIVDUXParallelFor(m_ChildrenToClassify.size(), kParallelReleases, [this](size_t i) {
    NodeClassificationStruct& record = m_ChildrenToClassify[i];
    record.ReleaseCoplanarPolyhedrons();
    std::vector<KIVDUXBSPPieceOfOperand>().swap(record.m_Pieces);
  });
}

namespace {
// Sorts (distance, face) pairs in face order as std::sort would: distances are
// non-negative doubles, whose bits order as unsigned integers do, so a stable sort on the
// bits, a byte at a time from the lowest, leaves equal distances in face order. Bytes that
// every distance shares are skipped. (4,096 faces: 0.02 ms, against 0.1 ms for std::sort.)
void SortByDistance(KIVDUXVector<std::pair<double, int>>& faces) {
  const size_t n = faces.size();
  if (n < 2) return;
  auto byte = [](const std::pair<double, int>& face, int b) {
    return static_cast<unsigned>((std::bit_cast<uint64_t>(face.first) >> (8 * b)) & 0xff);
  };
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const auto& face : faces)
    for (int b = 0; b < 8; ++b) ++counts[b][byte(face, b)];
  KIVDUXVector<std::pair<double, int>> buffer(n);
  std::pair<double, int>* from = faces.data();
  std::pair<double, int>* to = buffer.data();
  for (int b = 0; b < 8; ++b) {
    std::array<size_t, 256>& count = counts[b];
    if (count[byte(from[0], b)] == n) continue;
    for (size_t d = 0, offset = 0; d < 256; ++d) offset += std::exchange(count[d], offset);
    for (size_t i = 0; i < n; ++i) to[count[byte(from[i], b)]++] = from[i];
    std::swap(from, to);
  }
  if (from != faces.data()) std::copy(from, from + n, faces.data());
}

// The plane's equation scaled to a unit normal; zero when it has no normal.
std::array<double, 4> UnitEquation(const KIVDUXBSPPlane& plane) {
  std::array<double, 4> unit{0, 0, 0, 0};
  const double norm = std::sqrt(plane.GetCoefficient(0) * plane.GetCoefficient(0) +
                                plane.GetCoefficient(1) * plane.GetCoefficient(1) +
                                plane.GetCoefficient(2) * plane.GetCoefficient(2));
  if (norm > 0)
    for (int c = 0; c < 4; ++c) unit[c] = plane.GetCoefficient(c) / norm;
  return unit;
}

// Whether two faces of the polyhedron lie on one plane (the operator's
// HasSeveralFacesOnOnePlane).
bool FacesShareAPlane(const KIVDUXBSPPolyhedron& polyhedron) {
  const int n = polyhedron.GetNbPolygons();
  // (distance from the origin, face): sorted as values; a face without a plane is left
  // out (index -1). This lies on the boolean's serial start. The list and the sort's
  // buffer are the only ones of the size of the faces, in the library's memory: the plain
  // allocator would map them afresh (or first gather its small free blocks) at every
  // call. The unit equations are made again for the few faces that lie near another.
  KIVDUXVector<std::pair<double, int>> faces(static_cast<size_t>(n), {0.0, -1});
  KIVDUXParallelFor(static_cast<size_t>(n), kParallelFaceTest, [&](size_t k) {
    const KIVDUXBSPPolygon* face = polyhedron.GetPolygon(static_cast<int>(k));
    const KIVDUXBSPPlane* plane = face ? face->GetSupportingPlane() : nullptr;
    if (plane) faces[k] = {std::fabs(UnitEquation(*plane)[3]), static_cast<int>(k)};
  });
  faces.erase(std::remove_if(faces.begin(), faces.end(), [](const auto& face) { return face.second < 0; }),
              faces.end());
  // Two planes at nearly the same place lie at nearly the same distance from the origin:
  // sorted by it, each face is compared only with the faces that follow within the
  // tolerance, not with all of them.
  SortByDistance(faces);
  for (size_t p = 0; p < faces.size(); ++p) {
    const double distance = faces[p].first;
    for (size_t q = p + 1; q < faces.size(); ++q) {
      const double other = faces[q].first;
      if (other - distance > 1e-6 * (1 + other)) break;
      // The pair as the face order gives it, so that the tolerance is the first one's.
      const int i = std::min(faces[p].second, faces[q].second), j = std::max(faces[p].second, faces[q].second);
      const KIVDUXBSPPlane* a = polyhedron.GetPolygon(i)->GetSupportingPlane();
      const KIVDUXBSPPlane* b = polyhedron.GetPolygon(j)->GetSupportingPlane();
      if (a != b) {
        // Only near-parallel planes at nearly the same place are tested exactly.
        const std::array<double, 4> ui = UnitEquation(*a), uj = UnitEquation(*b);
        const double dot = ui[0] * uj[0] + ui[1] * uj[1] + ui[2] * uj[2];
        if (std::fabs(dot) < 1 - 1e-9) continue;
        if (std::fabs(ui[3] - (dot > 0 ? 1 : -1) * uj[3]) > 1e-6 * (1 + std::fabs(ui[3]))) continue;
        if (KIVDUXBSPPredicates::ArePlanesCoincident(a, b) != KIVDUXTrue) continue;
      }
      return true;
    }
  }
  return false;
}

// The part of a convex piece on the kept side of every plane (0 behind, 1 in front),
// closed so that it stands alone (it is classified by its own faces); false when nothing
// of it is left (or a cut failed, err set).
bool CutByPlanes(KIVDUXBSPPieceOfOperand& piece, const std::vector<std::pair<KIVDUXBSPPlane*, int>>& cuts,
                 KIVDUXBSPObjectFactory* factory, KIVDUXErrorTypes& err) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> current = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(piece.m_Polyhedron);
  for (const auto& cut : cuts) {
    KIVDUXBSPSplitPolyhedronByPlaneOpe split(cut.first, current.Get());
    if (factory) split.SetObjectFactory(factory);
    // A large piece cut to the tree's box lies on the boolean's serial start.
    if (current->GetNbPolygons() >= kSplitParallelThreshold) split.AllowMultithreading();
    // Only a convex piece gets its capping face.
    split.SetInputConvexity(true);
    split.SetClosure(true);
    split.SetComputeSplittingPolygons(true);
    err = split.Run();
    if (err != KIVDUXNoError) return false;
    std::array<KIVDUXBSPPolyhedron*, 2> parts{nullptr, nullptr};
    split.GetResult(parts[0], parts[1]);
    if (!parts[cut.second]) return false;
    current = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(parts[cut.second]);
  }
  if (current.Get() == piece.m_Polyhedron) return true;
  KIVDUXBSPPieceOfOperand cutPiece(current.Get(), piece.m_Convexity, piece.m_OBB, nullptr);
  // Its new vertices lie on the piece's edges: a box that holds the piece holds the part.
  if (piece.m_OBBEncloses > 0) cutPiece.m_OBBEncloses = 1;
  piece = std::move(cutPiece);
  return true;
}

// The planes between start and the node below it, from start down, each with the side
// of the node.
std::vector<std::pair<KIVDUXBSPPlane*, int>> PathPlanes(KIVDUXBSPTreeNode* start, KIVDUXBSPTreeNode* node) {
  std::vector<std::pair<KIVDUXBSPPlane*, int>> path;
  for (KIVDUXBSPTreeNode* child = node; child != start && child->GetMother(); child = child->GetMother())
    path.emplace_back(child->GetMother()->GetPlane(), child->GetMother()->GetLeftChild() == child ? 0 : 1);
  std::reverse(path.begin(), path.end());
  return path;
}

// The tree of a polyhedron, built from a copy of its polygon list (the conversion
// reorders its input, which others may read at the same time).
KIVDUXScopedRef<KIVDUXBSPTree> TreeOf(const KIVDUXBSPPolyhedron& polyhedron, bool convex, KIVDUXErrorTypes& err) {
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> copy =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(polyhedron));
  KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*copy, nullptr);
  conversion.m_CheckInput = false;  // pieces made inside the library
  conversion.m_IsConvex = convex;
  err = conversion.Run();
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(conversion.GetTree());
  if (err == KIVDUXNoError && !tree) err = KIVDUXFailure;
  return tree;
}

// The part of any piece inside the convex cell: the piece's faces inside the cell (and
// those on the cell's faces, facing out as they do) and the cell's faces inside the piece.
// False when nothing of it is left (or a step failed, err set).
bool CutToConvexCell(KIVDUXBSPPieceOfOperand& piece, const KIVDUXBSPPolyhedron& cell, KIVDUXBSPObjectFactory* factory,
                     KIVDUXErrorTypes& err) {
  KIVDUXScopedRef<KIVDUXBSPTree> cellTree = TreeOf(cell, true, err);
  if (err != KIVDUXNoError) return false;
  KIVDUXScopedRef<KIVDUXBSPTree> pieceTree =
      piece.m_Tree ? KIVDUXScopedRef<KIVDUXBSPTree>::Share(piece.m_Tree)
                   : TreeOf(*piece.m_Polyhedron, piece.m_Convexity == KIVDUXBSPConvex, err);
  if (err != KIVDUXNoError) return false;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> faces =
      KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(*piece.m_Polyhedron));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> walls = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(cell));
  KIVDUXBSPClassifyPolyhedronInTreeOpe inCell(faces.Get(), cellTree->GetRootNode());
  KIVDUXBSPClassifyPolyhedronInTreeOpe inPiece(walls.Get(), pieceTree->GetRootNode());
  for (KIVDUXBSPClassifyPolyhedronInTreeOpe* classifier : {&inCell, &inPiece}) {
    if (factory) classifier->SetObjectFactory(factory);
    err = classifier->Run();
    if (err != KIVDUXNoError) return false;
  }
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> cut = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (const KIVDUXBSPPolyhedron* part :
       {inCell.GetInParts(), inCell.GetOnBorderWithSameOrientationParts(), inPiece.GetInParts()}) {
    if (!part) continue;
    for (int k = 0; k < part->GetNbPolygons(); ++k)
      if (KIVDUXBSPPolygon* polygon = part->GetPolygon(k)) cut->AddAPolygon(polygon, part->GetPolygonOrientation(k));
  }
  if (cut->GetNbPolygons() == 0) return false;
  // The cut of a convex piece is convex; it is treated as such unless one of its planes
  // carries several faces.
  const KIVDUXBSPConvexity convexity = piece.m_Convexity == KIVDUXBSPConvex && !FacesShareAPlane(*cut)
                                           ? KIVDUXBSPConvex
                                           : KIVDUXBSPNotConvex;
  KIVDUXBSPPieceOfOperand cutPiece(cut.Get(), convexity, piece.m_OBB, nullptr);
  piece = std::move(cutPiece);
  return true;
}

// The part of the piece on the kept side of every plane of a convex cell: by plane cuts
// when the piece is convex (the split closes each part with a capping face), else, or
// when a capping face cannot be made, by classifying the faces of the piece and the
// cell's faces against each other. False when nothing is left or both failed (err set).
bool CutToCell(KIVDUXBSPPieceOfOperand& piece, const std::vector<std::pair<KIVDUXBSPPlane*, int>>& planes,
               const KIVDUXBSPPolyhedron* cell, KIVDUXBSPObjectFactory* factory, KIVDUXErrorTypes& err) {
  err = KIVDUXNoError;
  if (piece.m_Convexity == KIVDUXBSPConvex) {
    KIVDUXBSPPieceOfOperand cut = piece;
    if (CutByPlanes(cut, planes, factory, err)) {
      piece = std::move(cut);
      return true;
    }
    if (err == KIVDUXNoError) return false;
  }
  if (!cell) {
    if (err == KIVDUXNoError) err = KIVDUXFailure;
    return false;
  }
  return CutToConvexCell(piece, *cell, factory, err);
}
}  // namespace

bool KIVDUXBSPBooleanOperator::HasSeveralFacesOnOnePlane(const KIVDUXBSPPolyhedron& polyhedron) {
  return FacesShareAPlane(polyhedron);
}

std::vector<KIVDUXBSPBooleanOperator::BooleanStackElemStruct> KIVDUXBSPBooleanOperator::FirstDescentLevel() {
  // Elements of one level must stand at different nodes (each writes its own node):
  // second-operand elements that share a node are merged.
  std::vector<BooleanStackElemStruct> level;
  std::unordered_map<KIVDUXBSPTreeNode*, size_t> indexOfNode;
  for (const DispatcherElem& element : m_SecondOperand) {
    KIVDUXBSPTreeNode* node = element.m_Node ? element.m_Node : m_StartNode;
    if (!node || element.m_Pieces.empty()) continue;
    auto found = indexOfNode.find(node);
    if (found == indexOfNode.end()) {
      found = indexOfNode.emplace(node, level.size()).first;
      BooleanStackElemStruct first;
      first.m_Node = node;
      first.m_SpatialNode = element.m_SpatialNode;
      level.push_back(std::move(first));
    }
    BooleanStackElemStruct& target = level[found->second];
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
      target.m_Pieces.push_back(piece);
      KIVDUXBSPPieceOfOperand& added = target.m_Pieces.back();
      if (added.m_Convexity == KIVDUXBSPConvex && added.m_Polyhedron && !added.m_FacesChecked &&
          FacesShareAPlane(*added.m_Polyhedron))
        added.m_Convexity = KIVDUXBSPNotConvex;
    }
  }
  if (m_OperationCode == KIVDUXBSPBooleanUnion) CutPiecesToTheBox(level);
  if (level.size() < 2) return level;

  // An element below another would be processed at its node while the upper one's
  // descent changes the same subtree: its pieces join the highest element above it,
  // cut to the cell of their own node, so that they still act there only.
  std::vector<size_t> upper(level.size(), SIZE_MAX);
  for (size_t i = 0; i < level.size(); ++i)
    for (KIVDUXBSPTreeNode* above = level[i].m_Node->GetMother(); above; above = above->GetMother()) {
      auto found = indexOfNode.find(above);
      if (found != indexOfNode.end()) upper[i] = found->second;
    }
  bool nested = false;
  for (size_t i = 0; i < level.size(); ++i) {
    if (upper[i] == SIZE_MAX) continue;
    nested = true;
    BooleanStackElemStruct& target = level[upper[i]];
    for (KIVDUXBSPPieceOfOperand& piece : level[i].m_Pieces) {
      if (!piece.m_Polyhedron) {
        target.m_Pieces.push_back(std::move(piece));
        continue;
      }
      // The node's cell, computed here while nothing runs beside, when it is needed.
      KIVDUXBSPTreeNode* node = level[i].m_Node;
      KIVDUXBSPPolyhedron* rootRegion = m_BSP->GetOBBAsPolyhedron();
      const bool withCell = piece.m_Convexity != KIVDUXBSPConvex;
      if (withCell && rootRegion) node->ComputeRegionAtNode(rootRegion, m_ObjectFactory);
      KIVDUXErrorTypes err = KIVDUXNoError;
      const KIVDUXBSPPolyhedron* cell = node->GetBoundaryPolyhedron();
      bool kept = CutToCell(piece, PathPlanes(target.m_Node, node), cell, m_ObjectFactory, err);
      if (!kept && err != KIVDUXNoError && !cell && rootRegion) {
        // The plane cuts failed: the cell is computed for the other road.
        node->ComputeRegionAtNode(rootRegion, m_ObjectFactory);
        cell = node->GetBoundaryPolyhedron();
        // Without a cell the node lies outside the tree's box, and so does the piece's part.
        err = KIVDUXNoError;
        if (cell) kept = CutToConvexCell(piece, *cell, m_ObjectFactory, err);
      }
      if (kept)
        target.m_Pieces.push_back(std::move(piece));
      else if (err != KIVDUXNoError)
        RecordDeferredError(
            KIVDUXLogError(err, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run", kReachTheLeaves, KIVDUX_SOURCE, 170));
    }
    level[i].m_Pieces.clear();
  }
  if (!nested) return level;
  std::vector<BooleanStackElemStruct> kept;
  for (BooleanStackElemStruct& element : level)
    if (!element.m_Pieces.empty()) kept.push_back(std::move(element));
  return kept;
}

void KIVDUXBSPBooleanOperator::CutPiecesToTheBox(std::vector<BooleanStackElemStruct>& level) {
  // A union keeps its matter within the tree's box: the part of a piece beyond it would
  // grow subtrees in cells outside the box, where no region, display or later boolean
  // sees it, and the box's faces there would lose their display. (A difference or an
  // intersection changes only matter, which lies in the box.)
  const KIVDUXBSPPolyhedron* box = m_BSP->GetOBBAsPolyhedron();
  if (!box) return;
  std::vector<std::pair<KIVDUXBSPPlane*, int>> faces;
  for (int k = 0; k < box->GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* face = box->GetPolygon(k);
    if (!face || !face->GetSupportingPlane()) return;
    // The inside lies behind an outward face.
    faces.emplace_back(face->GetSupportingPlane(), box->GetPolygonOrientation(k) == -1 ? 1 : 0);
  }
  for (BooleanStackElemStruct& element : level) {
    std::vector<KIVDUXBSPPieceOfOperand> kept;
    kept.reserve(element.m_Pieces.size());
    for (KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
      // A piece without faces goes on as it is, to be reported where it cannot grow. The
      // piece's own box, when it surely encloses it, is the box a new gathering would make.
      if (!piece.m_Polyhedron || piece.m_Polyhedron->GetNbPolygons() == 0 ||
          m_BSP->GetOBB().IsContaining(piece.m_OBBEncloses > 0 ? piece.m_OBB : piece.m_Polyhedron->GetOBB())) {
        kept.push_back(std::move(piece));
        continue;
      }
      KIVDUXErrorTypes err = KIVDUXNoError;
      KIVDUXBSPPieceOfOperand cut = piece;
      if (CutToCell(cut, faces, box, m_ObjectFactory, err))
        kept.push_back(std::move(cut));
      else if (err != KIVDUXNoError)
        // A piece that cannot be cut goes whole, as a piece in the box would.
        kept.push_back(std::move(piece));
    }
    element.m_Pieces = std::move(kept);
  }
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ReachTheLeaves(ReachTheLeavesResult_t& result) {
  if (!m_BSP) return KIVDUXLogNullPointer("m_BSP", kReachTheLeaves, KIVDUX_SOURCE, 105);
  return DescendFrom(FirstDescentLevel(), result);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::DescendFrom(std::vector<BooleanStackElemStruct>&& first,
                                                       ReachTheLeavesResult_t& result) {
  if (!m_BSP) return KIVDUXLogNullPointer("m_BSP", kReachTheLeaves, KIVDUX_SOURCE, 111);
  std::vector<BooleanStackElemStruct> current = std::move(first);
  // All display tasks of a level end before the descent changes the subtrees they read.
  // With the serial switch set each runs at once in the calling thread: the elements of
  // a level stand at disjoint subtrees, so the next element cannot change what it reads.
  KIVDUXTaskGroup tasks(true);
  std::mutex tasksMutex;
  if (m_NbPieces == 1) {
    // One piece: nothing is decided between levels, so each subtree goes down on its own,
    // without barriers; the leaves to grow are marked once the display tasks have ended.
    size_t polygons = 0;
    for (const BooleanStackElemStruct& element : current) polygons += PolygonsOf(element.m_Pieces);
    m_DeferLeafMarks = true;
    KIVDUXParallelFor(current.size(), polygons >= kForkPolygons ? 2 : SIZE_MAX, [&](size_t i) {
      DescendSubtree(std::move(current[i]), result, tasks, tasksMutex);
    });
    tasks.Wait();
    m_DeferLeafMarks = false;
    for (BooleanStackElemStruct& entry : result.m_LeavesToGrow) entry.m_Node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
    return KIVDUXNoError;
  }
  while (!current.empty()) {
    oneapi::tbb::concurrent_vector<BooleanStackElemStruct> next;
    size_t polygons = 0;
    for (const BooleanStackElemStruct& element : current) polygons += PolygonsOf(element.m_Pieces);
    KIVDUXParallelFor(current.size(), polygons >= kLevelParallelPolygons ? kLevelParallelThreshold : SIZE_MAX,
                      [&](size_t i) { ProcessDescentElement(current[i], result, next, tasks, tasksMutex); });
    tasks.Wait();
    // Children whose decision needed regions: decided now that nothing runs beside.
    for (PostponedChild& child : result.m_Postponed) {
      const bool reached = !child.m_Pieces.empty();
      KIVDUXBSPTreeNode* mother = child.m_Record.m_Node;
      const char side = child.m_Record.m_Side;
      if (!DecideChildOfSeveralPieces(child.m_Record, reached, result, nullptr) || !reached) continue;
      KIVDUXBSPTreeNode* target = side < 0 ? mother->GetLeftChild() : mother->GetRightChild();
      if (target) next.push_back({target, child.m_SpatialNode, std::move(child.m_Pieces)});
    }
    result.m_Postponed.clear();
    current.clear();
    current.reserve(next.size());
    for (BooleanStackElemStruct& element : next) current.push_back(std::move(element));
  }
  return KIVDUXNoError;
}

void KIVDUXBSPBooleanOperator::DescendSubtree(BooleanStackElemStruct&& top, ReachTheLeavesResult_t& result,
                                              KIVDUXTaskGroup& tasks, std::mutex& tasksMutex) {
  std::vector<BooleanStackElemStruct> pending;
  pending.push_back(std::move(top));
  while (!pending.empty()) {
    BooleanStackElemStruct element = std::move(pending.back());
    pending.pop_back();
    oneapi::tbb::concurrent_vector<BooleanStackElemStruct> children;
    ProcessDescentElement(element, result, children, tasks, tasksMutex);
    if (children.size() == 2 && KIVDUXUseParallelLoop(2, 2) &&
        PolygonsOf(children[0].m_Pieces) + PolygonsOf(children[1].m_Pieces) >= kForkPolygons) {
      KIVDUXParallelFor(2, 2, [&](size_t i) { DescendSubtree(std::move(children[i]), result, tasks, tasksMutex); });
      continue;
    }
    for (BooleanStackElemStruct& child : children) pending.push_back(std::move(child));
  }
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ProcessLeafElement(BooleanStackElemStruct& element,
                                                              ReachTheLeavesResult_t& result) {
  KIVDUXBSPTreeNode* node = element.m_Node;
  const KIVDUXBSPTreeNode::MatterSide side = node->GetMatterSide();
  bool grow = false;
  switch (m_OperationCode) {
    case KIVDUXBSPBooleanUnion:
      grow = side != KIVDUXBSPTreeNode::InSide;
      break;
    case KIVDUXBSPBooleanIntersection:
    case KIVDUXBSPBooleanDifference:
      grow = side == KIVDUXBSPTreeNode::InSide;
      break;
    case KIVDUXBSPBooleanIntersectionWithoutModification:
      if (side == KIVDUXBSPTreeNode::InSide && m_NbPieces == 1 && element.m_Pieces.size() == 1 &&
          element.m_Pieces.front().m_Polyhedron) {
        AppendPolygonsToIntersectionResult(*element.m_Pieces.front().m_Polyhedron);
        if (element.m_SpatialNode) InsertImpactedSpatialNode(element.m_SpatialNode);
      }
      return KIVDUXNoError;
    default:
      return KIVDUXNoError;
  }
  // A leaf marked for growth must be grown: without a piece it keeps its kind.
  if (!grow || element.m_Pieces.empty()) return KIVDUXNoError;
  element.m_OriginalSide = side;
  if (!m_DeferLeafMarks) node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  result.m_LeavesToGrow.push_back(std::move(element));
  return KIVDUXNoError;
}

void KIVDUXBSPBooleanOperator::AppendPolygonsToIntersectionResult(const KIVDUXBSPPolyhedron& polyhedron) {
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    if (!polygon) continue;
    polygon->AddRef();
    m_IntersectionResult.push_back({polygon, static_cast<char>(polyhedron.GetPolygonOrientation(k))});
  }
}

void KIVDUXBSPBooleanOperator::InsertImpactedSpatialNode(KIVDUXBSPTreeNode* node) {
  if (!node) return;
  if (node->IsASpatialPartitionLeaf())
    m_ImpactedSpatialLeaves.insert(node);
  else
    m_ImpactedSpatialInnerNodes.insert(node);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ProcessDescentElement(
    BooleanStackElemStruct& element, ReachTheLeavesResult_t& result,
    oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& nextLevel, KIVDUXTaskGroup& tasks,
    std::mutex& tasksMutex) {
  KIVDUXBSPTreeNode* node = element.m_Node;
  if (!node) return KIVDUXNoError;
  if (node->IsASpatialPartitionLeaf()) result.m_SpatialLeavesPassed.push_back(node);
  if (node->IsALeaf()) return ProcessLeafElement(element, result);

  std::array<std::vector<KIVDUXBSPPieceOfOperand>, 2> childLists;  // [0] left, [1] right
  std::array<NodeClassificationStruct, 2> records;
  std::array<bool, 2> recordMade{false, false};
  for (int s = 0; s < 2; ++s) {
    records[s].m_Node = node;
    records[s].m_SpatialNode = element.m_SpatialNode;
    records[s].m_Side = s == 0 ? -1 : 1;
  }
  const bool parallelSplit = !IsParallelismDisabled();
  for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
    // A piece that cannot be pushed is skipped alone; the run reports it in the end.
    if (!piece.m_Polyhedron) {
      RecordDeferredError(KIVDUXLogNullPointer("m_Polyhedron", kElement, KIVDUX_SOURCE, 201));
      continue;
    }
    KIVDUXBSPSplitPolyhedronByPlaneOpe split(node->GetPlane(), piece.m_Polyhedron);
    if (m_ObjectFactory) split.SetObjectFactory(m_ObjectFactory);
    split.SetInputConvexity(piece.m_Convexity == KIVDUXBSPConvex);
    split.SetInputOpen(piece.m_Open);
    split.SetClosure(false);
    split.SetComputeSplittingPolygons(false);
    split.SetBuildCoplanarPolyhedron();
    split.SetPolyhedronOBB(&piece.m_OBB, piece.m_OBBEncloses);
    split.SetFillJournal();
    if (parallelSplit && piece.m_Polyhedron->GetNbPolygons() >= kSplitParallelThreshold) split.AllowMultithreading();
    const KIVDUXErrorTypes err = split.Run();
    if (err != KIVDUXNoError) {
      RecordDeferredError(KIVDUXLogError(err, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run", kElement, KIVDUX_SOURCE, 215));
      continue;
    }
    std::array<KIVDUXBSPPolyhedron*, 2> parts{nullptr, nullptr};
    split.GetResult(parts[0], parts[1]);
    KIVDUXBSPPolyhedron* coplanar = split.GetCoplanarPolyhedron();
    for (int s = 0; s < 2; ++s) {
      if (parts[s]) {
        childLists[s].emplace_back(parts[s], piece.m_Convexity, piece.m_OBB, piece.m_Tree);
        KIVDUXBSPPieceOfOperand& child = childLists[s].back();
        if (parts[s] == piece.m_Polyhedron) {
          child.m_OBBEncloses = split.GetPolyhedronOBBEnclosure();
          child.m_Open = piece.m_Open;
        } else {
          child.m_Open = true;
        }
        continue;
      }
      // Pieces and coplanar faces stay side by side, one entry per piece.
      recordMade[s] = true;
      records[s].m_Pieces.emplace_back(parts[1 - s], piece.m_Convexity, piece.m_OBB, piece.m_Tree);
      if (coplanar) coplanar->AddRef();
      records[s].m_CoplanarPolyhedrons.push_back(coplanar);
    }
    // A piece wholly on one side of the plane, without a face in it, changes nothing of
    // the node's display: no task is started for it.
    const bool touchesPlane = coplanar || (parts[0] && parts[1]) || (!parts[0] && !parts[1]);
    if (m_UpdateVisu && touchesPlane) {
      auto* task = new UpdateVisuInNodeAsyncStr;
      task->m_Node = node;
      task->m_SpatialNode = element.m_SpatialNode;
      task->m_OperandPolyhedron = piece.m_Polyhedron;
      task->m_CoplanarPolyhedron = coplanar;
      task->m_NegativePart = parts[0];
      task->m_PositivePart = parts[1];
      for (KIVDUXBSPPolyhedron* held : {piece.m_Polyhedron, coplanar, parts[0], parts[1]})
        if (held) held->AddRef();
      task->m_Convexity = piece.m_Convexity;
      task->m_Tree = piece.m_Tree;
      if (piece.m_Tree) piece.m_Tree->AddRef();
      task->m_VisuModified = &m_VisuModified;
      if (m_OperationCode == KIVDUXBSPBooleanIntersectionWithoutModification) {
        task->m_IntersectionResult = &m_IntersectionResult;
        task->m_ImpactedSpatialLeaves = &m_ImpactedSpatialLeaves;
        task->m_ImpactedSpatialInnerNodes = &m_ImpactedSpatialInnerNodes;
      }
      task->m_Journal = new SplitJournalAsyncStr(std::move(split.GetJournal()));
      if (tasks.RunsInline() || piece.m_Polyhedron->GetNbPolygons() < kDisplayTaskPolygons) {
        UpdateVisuInNodeAsync(task);
        continue;
      }
      std::lock_guard<std::mutex> lock(tasksMutex);
      tasks.Run([this, task] { UpdateVisuInNodeAsync(task); });
    }
  }

  KIVDUXBSPTreeNode* childSpatial = node->IsSpartialPartitionNode() ? node : element.m_SpatialNode;
  std::array<KIVDUXBSPTreeNode*, 2> children{node->GetLeftChild(), node->GetRightChild()};
  if (m_NbPieces == 1) {
    // Both records of one mother are kept next to each other, so that their handling
    // (which releases the mother's display) runs in one task.
    const size_t count = (recordMade[0] ? 1 : 0) + (recordMade[1] ? 1 : 0);
    if (count > 0) {
      auto slot = result.m_ChildrenToClassify.grow_by(count);
      for (int s = 0; s < 2; ++s)
        if (recordMade[s]) *slot++ = std::move(records[s]);
    }
    for (int s = 0; s < 2; ++s) {
      if (childLists[s].empty() || !children[s]) continue;
      nextLevel.push_back({children[s], childSpatial, std::move(childLists[s])});
    }
    return KIVDUXNoError;
  }
  for (int s = 0; s < 2; ++s) {
    bool descend = !childLists[s].empty();
    if (recordMade[s]) {
      bool postponed = false;
      descend = DecideChildOfSeveralPieces(records[s], descend, result, &postponed) && descend;
      if (postponed) {
        result.m_Postponed.push_back({std::move(records[s]), std::move(childLists[s]), childSpatial});
        continue;
      }
    }
    children[s] = s == 0 ? node->GetLeftChild() : node->GetRightChild();
    if (descend && children[s]) nextLevel.push_back({children[s], childSpatial, std::move(childLists[s])});
  }
  return KIVDUXNoError;
}

bool KIVDUXBSPBooleanOperator::DecideChildOfSeveralPieces(NodeClassificationStruct& record, bool reached,
                                                          ReachTheLeavesResult_t& result, bool* postponed) {
  record.m_ReachedByOtherPiece = reached;
  record.m_DecideOnly = true;
  KIVDUXBSPTreeNode::MatterSide kind = KIVDUXBSPTreeNode::OpenSide;
  const KIVDUXErrorTypes err = ClassifyChildNode(record, kind, postponed);
  if (postponed && *postponed) return true;
  if (err != KIVDUXNoError) {
    // Undecided: the run fails and the round's decisions are not applied, rather than
    // the child losing this piece.
    RecordDeferredError(
        KIVDUXLogError(err, "KIVDUXBSPBooleanOperator::ClassifyChildNode", kElement, KIVDUX_SOURCE, 300));
    result.m_UndecidedChild = true;
    return true;
  }
  if (kind == KIVDUXBSPTreeNode::OpenSide) return true;
  record.m_Pieces.clear();
  result.m_Decisions.push_back({std::move(record), kind});
  // Inside one of the pieces: the other pieces cannot change what the operation makes of it.
  return kind != KIVDUXBSPTreeNode::InSide;
}
