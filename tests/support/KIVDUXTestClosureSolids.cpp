/*
 * Builds solids from integer boxes added or removed in order, and measures them in two independent
 * ways. One way marks unit cells on a grid and counts cells and exposed cell faces; the other
 * grafts each box into a BSP tree, computes its display and examines the collected polygons. The
 * cell view also decides which random solids are accepted, since a surface that pinches is
 * refused. Positions and areas are exact rationals, so results can be compared without a
 * tolerance.
 */
#include "KIVDUXTestClosureSolids.h"

#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVMathBox.h"
#include "KIVMathOBB.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace {
typedef KIVDUXBSPTreeNode Node;
typedef std::tuple<int, int, int> Cell;
typedef std::array<mpq_class, 3> Position;

// A cell is named by its low corner, so (2, 0, 1) covers x from 2 to 3. Boxes act in list order: a
// later box can fill again what an earlier one removed, and overlapping boxes count a cell once.
std::set<Cell> Cells(const KIVDUXTestClosureSolid& solid) {
  std::set<Cell> cells;
  for (const KIVDUXTestClosureBox& box : solid.boxes)
    for (int x = box.low[0]; x < box.high[0]; ++x)
      for (int y = box.low[1]; y < box.high[1]; ++y)
        for (int z = box.low[2]; z < box.high[2]; ++z) {
          if (box.removed)
            cells.erase({x, y, z});
          else
            cells.insert({x, y, z});
        }
  return cells;
}

// Around every grid corner, the occupied cells of its eight must be one piece through
// shared faces, and so must the empty ones: else the surface pinches there. The same
// around every grid edge follows, its four cells being among the eight of its ends.
bool IsManifold(const std::set<Cell>& cells) {
  // A solid with every cell removed has no surface to test and is refused.
  if (cells.empty()) return false;
  int low[3] = {1 << 20, 1 << 20, 1 << 20}, high[3] = {-(1 << 20), -(1 << 20), -(1 << 20)};
  for (const Cell& c : cells) {
    const int at[3] = {std::get<0>(c), std::get<1>(c), std::get<2>(c)};
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], at[i]);
      // Cells end one unit past their index, so the scan includes the corners on the far border.
      high[i] = std::max(high[i], at[i] + 1);
    }
  }
  for (int x = low[0]; x <= high[0]; ++x)
    for (int y = low[1]; y <= high[1]; ++y)
      for (int z = low[2]; z <= high[2]; ++z) {
        bool occupied[8];
        // Each bit of k picks, along one axis, the cell before the corner (0) or the one starting
        // at it (1): k = 5 is the cell (x, y - 1, z).
        for (int k = 0; k < 8; ++k)
          occupied[k] = cells.count({x - 1 + (k & 1), y - 1 + ((k >> 1) & 1), z - 1 + ((k >> 2) & 1)}) > 0;
        for (bool kind : {true, false}) {
          // Flood through cells of this kind that differ in one bit (share a face).
          int seen = 0, start = -1, total = 0;
          for (int k = 0; k < 8; ++k)
            if (occupied[k] == kind) {
              ++total;
              if (start < 0) start = k;
            }
          // A corner deep inside the solid has no empty cells, and a missing kind cannot be in
          // pieces.
          if (total == 0) continue;
          std::vector<int> pending{start};
          seen = 1 << start;
          while (!pending.empty()) {
            const int k = pending.back();
            pending.pop_back();
            for (int bit = 0; bit < 3; ++bit) {
              const int n = k ^ (1 << bit);
              if (occupied[n] == kind && !(seen & (1 << n))) {
                seen |= 1 << n;
                pending.push_back(n);
              }
            }
          }
          // Two occupied cells that share just an edge, such as k = 0 and k = 3, differ in two
          // bits. The flood from 0 reaches one cell of a total of two, so the solid is refused.
          if (__builtin_popcount(static_cast<unsigned>(seen)) != total) return false;
        }
      }
  return true;
}

KIVMathBox BoxOf(const KIVDUXTestClosureBox& box) {
  return KIVMathBox(box.low[0], box.low[1], box.low[2], box.high[0], box.high[1], box.high[2]);
}

std::vector<Node*> LeavesOfSide(Node* root, Node::MatterSide side) {
  std::vector<Node*> leaves;
  for (Node* leaf : KIVDUXTestRegionLeaves(root))
    if (leaf->GetMatterSide() == side) leaves.push_back(leaf);
  return leaves;
}

// The box's six faces on planes of normal +x, +y or +z, orientation +1 on the high side
// and -1 on the low one. The factory shares equal planes, so a face on the plane of a face
// of an earlier box lies on the same plane object: the display operator then knows the
// node for what it is, a repeat of an ancestor's plane on the border of its cell.
KIVDUXBSPPolyhedron* BoxPolyhedron(const KIVDUXTestClosureBox& box, KIVDUXBSPObjectFactory* factory,
                                   bool outwardPlanes) {
  KIVDUXBSPPolyhedron* faces = new KIVDUXBSPPolyhedron();
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      const double level = sign > 0 ? box.high[axis] : box.low[axis];
      // The normal follows the side when planes face outwards, and is positive otherwise. A low
      // face at x = 1 lies on -x + 1 = 0 in the first case and on x - 1 = 0 in the second, where
      // orientation -1 makes up for the inward normal.
      const double normal = outwardPlanes ? sign : 1;
      double equation[3] = {0, 0, 0};
      equation[axis] = normal;
      KIVDUXScopedRef<KIVDUXBSPPlane> support = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
          KIVDUXTestRegionPlane(factory, equation[0], equation[1], equation[2], -normal * level));
      // (u, v, axis) is a direct frame: this loop turns counter-clockwise about +axis,
      // and is walked backwards on a plane facing -axis.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      std::vector<KIVMathPoint> corners;
      for (const auto& c : uv) {
        KIVMathPoint p;
        p[axis] = level;
        p[u] = c[0] ? box.high[u] : box.low[u];
        p[v] = c[1] ? box.high[v] : box.low[v];
        corners.push_back(p);
      }
      if (normal < 0) std::reverse(corners.begin(), corners.end());
      KIVDUXScopedRef<KIVDUXBSPPolygon> face =
          KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(KIVDUXTestConvPolygon(factory, support.Get(), corners));
      faces->AddAPolygon(face.Get(), KIVDUXOrientation(outwardPlanes ? 1 : sign));
    }
  return faces;
}

// Solves for the point exactly instead of using its approximation, so equal positions compare
// equal and can serve as map keys.
Position PositionOf(const KIVDUXBSPPoint* point) {
  const KIVDUXTestSplitExactPoint p = KIVDUXTestSplitSolvePoint(point);
  return {p.x, p.y, p.z};
}

std::string Text(const Position& p) {
  return p[0].get_str() + "," + p[1].get_str() + "," + p[2].get_str();
}

// p strictly between a and b on their segment.
bool IsStrictlyBetween(const Position& p, const Position& a, const Position& b) {
  // A zero cross product puts p on the line; its projection must then fall strictly between 0 and
  // the squared length. For a = (0,0,0), b = (4,0,0) and p = (1,0,0) that is 4 against 16. The
  // ends give 0 and 16 and are excluded, and an edge of no length contains nothing.
  mpq_class d[3], w[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = b[i] - a[i];
    w[i] = p[i] - a[i];
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    if (d[j] * w[k] - d[k] * w[j] != 0) return false;
  }
  const mpq_class along = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
  const mpq_class length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  return along > 0 && along < length;
}
}  // namespace

std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureSolids() {
  return {
      {"Box", {{{0, 0, 0}, {4, 3, 2}}}},
      {"BoxOnFace", {{{0, 0, 0}, {4, 4, 4}}, {{4, 1, 1}, {6, 3, 3}}}, true},
      {"BoxAcrossFace", {{{0, 0, 0}, {4, 4, 4}}, {{4, 2, 1}, {6, 6, 3}}}, true},
      {"Pocket", {{{0, 0, 0}, {4, 4, 2}}, {{1, 1, 1}, {3, 2, 2}, true}}, true},
      {"Staircase",
       {{{0, 0, 0}, {5, 3, 1}}, {{1, 1, 1}, {5, 4, 2}}, {{2, 0, 2}, {4, 3, 3}}, {{3, 1, 3}, {6, 2, 4}}},
       true},
  };
}

// The list is taken by value, so the caller's solids stay as they are and both variants can be run
// under different names.
std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureWithOutwardPlanes(std::vector<KIVDUXTestClosureSolid> solids) {
  for (KIVDUXTestClosureSolid& solid : solids) {
    solid.outwardPlanes = true;
    solid.name += "OutwardPlanes";
  }
  return solids;
}

std::vector<KIVDUXTestClosureSolid> KIVDUXTestClosureRandomSolids(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<KIVDUXTestClosureSolid> solids;
  // Bounded: the seed fixes how many draws are made.
  for (int attempt = 0; attempt < 1000 && static_cast<int>(solids.size()) < count; ++attempt) {
    // The name uses the number accepted so far, so refused draws leave no gaps in the numbering.
    KIVDUXTestClosureSolid solid{"Random" + std::to_string(solids.size()), {}, false};
    for (int b = 0; b < 4; ++b) {
      KIVDUXTestClosureBox box{};
      for (int i = 0; i < 3; ++i) {
        // The remainder is taken straight from the generator, whose sequence the C++ standard
        // fixes, while the results of the standard distributions may differ between libraries.
        // Coordinates run from 0 to 6.
        const int a = static_cast<int>(random() % 7), c = static_cast<int>(random() % 7);
        box.low[i] = std::min(a, c);
        box.high[i] = std::max(a, c);
      }
      // The first box is always matter, because the tree starts from it.
      box.removed = b > 0 && random() % 4 == 0;
      solid.boxes.push_back(box);
    }
    bool flat = false;
    for (const KIVDUXTestClosureBox& box : solid.boxes)
      for (int i = 0; i < 3; ++i) flat = flat || box.low[i] == box.high[i];
    // Equal bounds on an axis give a box without volume, which could not be turned into a solid
    // piece. If too few draws pass, the list comes back shorter than asked.
    if (!flat && IsManifold(Cells(solid))) solids.push_back(solid);
  }
  return solids;
}

// The first box becomes the tree, and each later one is converted again below every leaf it may
// change. The display is computed once, after the last box. The solid needs at least one box, and
// a failed step gives a null reference.
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestClosureBuildTree(const KIVDUXTestClosureSolid& solid,
                                                         KIVDUXBSPObjectFactory* factory) {
  KIVDUXScopedRef<KIVDUXBSPTree> tree;
  KIVMathBox space = BoxOf(solid.boxes.front());
  for (size_t k = 0; k < solid.boxes.size(); ++k) {
    const KIVDUXTestClosureBox& box = solid.boxes[k];
    space.AddInside(BoxOf(box));
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> piece =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(BoxPolyhedron(box, factory, solid.outwardPlanes));
    if (k == 0) {
      KIVDUXBSPConvertPolyhedronToTreeOperator convert(*piece, nullptr);
      convert.m_IsConvex = true;
      convert.m_ObjectFactory = factory;
      if (convert.Run() != KIVDUXNoError) return {};
      tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(convert.GetTree());
      continue;
    }
    // Adding matter can change just the empty leaves, and removing it just the full ones. The
    // leaves are listed before the loop starts, so those created by a conversion are not visited
    // for the same box.
    for (Node* leaf : LeavesOfSide(tree->GetRootNode(), box.removed ? Node::InSide : Node::OutSide)) {
      KIVDUXBSPConvertPolyhedronToTreeOperator convert(*piece, nullptr);
      convert.m_IsConvex = true;
      convert.m_ObjectFactory = factory;
      convert.SetTree(tree.Get(), leaf);
      if (convert.Run() != KIVDUXNoError) return {};
      // The conversion leaves matter within the box and emptiness around it. Inverting the subtree
      // below this formerly full leaf makes the box empty and restores the matter around it.
      if (box.removed && leaf->InvertSubTree() != KIVDUXNoError) return {};
    }
  }
  // The margin of one unit keeps the faces of the solid off the border of the tree's box.
  space.Inflate(1);
  tree->SetOBB(KIVMathOBB(space));
  KIVDUXBSPVisuOperator visu(*tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  visu.Run();
  return tree;
}

// Counts the unit squares between an occupied cell and an empty neighbour. The plain 4 x 3 x 2 box
// gives 2 (12 + 8 + 6) = 52. The pocket solid gives 70: the slab's 64 plus 6 for the pocket's
// walls, its floor making up for the opening.
mpq_class KIVDUXTestClosureCellArea(const KIVDUXTestClosureSolid& solid) {
  const std::set<Cell> cells = Cells(solid);
  long faces = 0;
  for (const Cell& c : cells)
    for (int axis = 0; axis < 3; ++axis)
      for (int sign = -1; sign <= 1; sign += 2) {
        int n[3] = {std::get<0>(c), std::get<1>(c), std::get<2>(c)};
        n[axis] += sign;
        if (!cells.count({n[0], n[1], n[2]})) ++faces;
      }
  return faces;
}

mpq_class KIVDUXTestClosureCellVolume(const KIVDUXTestClosureSolid& solid) {
  return static_cast<long>(Cells(solid).size());
}

KIVDUXScopedRef<KIVDUXBSPPolyhedron> KIVDUXTestClosureCollect(const KIVDUXBSPTree& tree) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  return KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(displays));
}

std::string KIVDUXTestClosureCheckWatertight(const KIVDUXBSPPolyhedron& surface) {
  std::ostringstream out;
  out << KIVDUXTestSplitCheckClosed(surface);
  std::map<Position, const KIVDUXBSPPoint*> objectAt;
  for (const KIVDUXBSPPoint* point : surface.GetAllPoints()) {
    const auto inserted = objectAt.emplace(PositionOf(point), point);
    // The map keeps the first object seen at a position, so a different one found there later is
    // reported against it. Neighbouring polygons must share their vertex objects, not merely their
    // coordinates.
    if (!inserted.second && inserted.first->second != point)
      out << "two vertex objects at " << Text(inserted.first->first) << "; ";
  }
  // Tests each edge against every vertex of the surface, so the work grows with the product of the
  // two. A vertex at (1,0,0) on an edge from (0,0,0) to (4,0,0) is reported for each polygon that
  // runs that edge unsplit.
  for (const KIVDUXBSPPolygon* polygon : surface.GetPolygons()) {
    const int n = polygon->GetNbPoints();
    for (int k = 0; k < n; ++k) {
      const Position a = PositionOf(polygon->GetCachedPoint((k + n - 1) % n));
      const Position b = PositionOf(polygon->GetCachedPoint(k));
      for (const auto& vertex : objectAt)
        if (IsStrictlyBetween(vertex.first, a, b))
          out << "T-junction: " << Text(vertex.first) << " inside edge " << Text(a) << " - " << Text(b) << "; ";
    }
  }
  return out.str();
}

mpq_class KIVDUXTestClosureArea(const KIVDUXBSPPolyhedron& surface) {
  mpq_class area = 0;
  for (KIVDUXBSPPolygon* polygon : surface.GetPolygons()) area += KIVDUXTestRegionArea(*polygon);
  return area;
}

std::vector<std::string> KIVDUXTestClosureDescribe(const KIVDUXBSPTree& tree) {
  std::vector<std::string> described;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> surface = KIVDUXTestClosureCollect(tree);
  for (int k = 0; k < surface->GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = surface->GetPolygon(k);
    // The loop is turned to begin at the vertex whose text sorts first, which keeps its direction:
    // c, a, b becomes a, b, c. Text order differs from numeric order, but it needs only to be the
    // same for equal loops.
    std::vector<std::string> loop;
    for (int v = 0; v < polygon->GetNbPoints(); ++v) loop.push_back(Text(PositionOf(polygon->GetCachedPoint(v))));
    // The display operator's choice of the first vertex is its own affair.
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
    // The orientation leads the text, so the same loop shown from the other side gives a different
    // description. Polygons stay in the order in which they were collected.
    std::string text = std::to_string(surface->GetPolygonOrientation(k)) + ":";
    for (const std::string& vertex : loop) text += " " + vertex;
    described.push_back(text);
  }
  return described;
}
