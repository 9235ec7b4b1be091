#include "KIVDUXBSPTreeVisuClosureOperator.h"
#include "KIVDUXParallel.h"

#include "KIVDUXBSPInsertPointOnEdgeHelper.h"
#include "KIVDUXBSPLine.h"
#include "KIVDUXBSPPointOnEdgeComparator.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonEdge.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPredicatesEvaluator.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTrace.h"

#include <oneapi/tbb/concurrent_unordered_map.h>
#include <oneapi/tbb/concurrent_vector.h>
#include <oneapi/tbb/parallel_for_each.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char* kGroup = "ClosureOpe";
constexpr const char* kLogName = "KIVDUXBSPPolyhedronClosureOperator";

typedef KIVDUXBSPTreeNode Node;
// The leaves a point's classification reaches, sorted by address without repeats.
typedef std::vector<const Node*> LeafSignature;

struct PointEntry {
  KIVDUXBSPPoint* point = nullptr;
  // The display polygons that have the point among their vertices, in collection order.
  std::vector<KIVDUXBSPPolygon*> polygons;
  // The inner nodes whose plane holds the point.
  std::vector<const Node*> nodes;
  LeafSignature signature;
  // Replaced by an equal point collected earlier; written by its group's task only.
  bool merged = false;
};

// The point table: one entry per distinct point object, in order of collection (the tree
// walk's), never by address, so that which of two equal points survives is the same from
// run to run. A flat table: the stages walk it whole far more often than they look a
// point up.
typedef std::vector<PointEntry> PointTable;

struct SignatureHash {
  size_t operator()(const LeafSignature* signature) const {
    size_t h = signature->size();
    for (const Node* leaf : *signature)
      h ^= std::hash<const Node*>()(leaf) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
struct SignatureEqual {
  bool operator()(const LeafSignature* a, const LeafSignature* b) const { return *a == *b; }
};

// Keyed by the first end only: the edges of one polygon rarely share it, and equality
// still compares both ends.
struct hash_Edge_t {
  size_t operator()(const KIVDUXBSPPolygonEdge& edge) const { return std::hash<const KIVDUXBSPPoint*>()(edge[0]); }
};
typedef oneapi::tbb::concurrent_unordered_map<KIVDUXBSPPolygonEdge, KIVDUXBSPPointsOnEdge, hash_Edge_t> EdgeJunctions;
typedef oneapi::tbb::concurrent_unordered_map<KIVDUXBSPPolygon*, EdgeJunctions> JunctionTable;

void LogCount(const char* before, size_t count, const char* after) {
  KIVDUXLogInfo(std::string(kLogName) + before + std::to_string(count) + after);
}

// The loops below ignore the serial switch on purpose: the closure runs once per
// export and every task writes only what it owns, so the edit is the same in any order.
template <class Items, class Body> void RunInParallel(Items& items, const Body& body) {
  KIVDUXParallelForEach(items, 2, body, KIVDUXSerialSwitch::Ignore);
}

void InitByCollect(const KIVDUXBSPTree& tree, PointTable& table) {
  std::unordered_map<KIVDUXBSPPoint*, size_t> positions;
  std::vector<const Node*> pending;
  if (tree.GetRootNode()) pending.push_back(tree.GetRootNode());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    // A node that became a leaf may still hold its old display polyhedron: no surface any
    // more, and not exported, so its vertices must not be inserted into the surface.
    const KIVDUXBSPPolyhedron* display = node->IsALeaf() ? nullptr : node->GetVisuPolyhedron();
    if (display) {
      for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) {
        if (!polygon) continue;
        const int nbPoints = polygon->GetNbPoints();
        for (int k = 0; k < nbPoints; ++k) {
          KIVDUXBSPPoint* point = polygon->GetCachedPoint(k);
          if (!point) continue;
          const auto found = positions.emplace(point, table.size());
          if (found.second) {
            table.emplace_back();
            table.back().point = point;
          }
          table[found.first->second].polygons.push_back(polygon);
        }
      }
    }
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
}

void ComputePointsSignature(const KIVDUXBSPTree& tree, PointTable& table) {
  RunInParallel(table, [&tree](PointEntry& entry) {
    tree.ClassifyPoint(entry.point, false, [&entry](const Node* node, const KIVDUXExtendedBool& side) {
      if (node->IsALeaf())
        entry.signature.push_back(node);
      else if (side == KIVDUXOnPlane)
        entry.nodes.push_back(node);
    });
    std::sort(entry.signature.begin(), entry.signature.end(), std::less<const Node*>());
    entry.signature.erase(std::unique(entry.signature.begin(), entry.signature.end()), entry.signature.end());
  });
}

// Coinciding points always reach the same leaves, so only points of one group are compared.
void MergeDuplicatePoints(PointTable& table) {
  // Each group lists its points in table order, that is in order of collection.
  std::unordered_map<const LeafSignature*, size_t, SignatureHash, SignatureEqual> groupOf;
  std::vector<std::vector<PointEntry*>> groups;
  for (PointEntry& entry : table) {
    const auto found = groupOf.emplace(&entry.signature, groups.size());
    if (found.second) groups.emplace_back();
    groups[found.first->second].push_back(&entry);
  }
  LogCount(" : ", groups.size(), " different point signature");

  oneapi::tbb::concurrent_vector<KIVDUXBSPPoint*> merged;
  RunInParallel(groups, [&merged](std::vector<PointEntry*>& points) {
    // Of coinciding points the first collected survives.
    for (size_t p = 0; p < points.size(); ++p) {
      KIVDUXBSPPoint* survivor = points[p]->point;
      size_t q = p + 1;
      while (q < points.size()) {
        PointEntry& duplicate = *points[q];
        if (KIVDUXBSPPredicates::ArePointsEqual(survivor, duplicate.point) != KIVDUXTrue) {
          ++q;
          continue;
        }
        merged.push_back(duplicate.point);
        duplicate.merged = true;
        // The duplicate may die with its last replacement: from here on it is an address only.
        for (KIVDUXBSPPolygon* polygon : duplicate.polygons) polygon->ReplacePoint(duplicate.point, survivor);
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(q));
      }
    }
  });
  LogCount(" : ", merged.size(), " have been merged");
  table.erase(std::remove_if(table.begin(), table.end(), [](const PointEntry& entry) { return entry.merged; }),
              table.end());
  KIVDUXLogInfo(std::string(kLogName) + " After Merge: " + std::to_string(table.size()) + " points");
}

bool IsOnInnerSide(KIVDUXExtendedBool side, KIVDUXOrientation orientation) {
  return (side == KIVDUXInFront && orientation == -1) || (side == KIVDUXBehind && orientation == 1);
}

// Records the point on every edge of the polygon that holds it strictly inside. An edge
// with the point on its outer side puts the point outside the convex polygon, where it
// is inside no edge: nothing is recorded then. So the cheap side tests of all the edges
// come first, and only a point in the closed polygon is ordered along the edges it lies on.
void RecordPointOnEdges(KIVDUXBSPPoint* point, KIVDUXBSPPolygon* polygon, KIVDUXBSPPredicatesEvaluator& evaluator,
                        std::vector<int>& edgesThrough, JunctionTable& junctions) {
  const int n = polygon->GetNbEdges();
  edgesThrough.clear();
  for (int i = 0; i < n; ++i) {
    KIVDUXBSPPlane* edgePlane = polygon->GetEdgePlane(i);
    if (!edgePlane) continue;
    const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(edgePlane, point);
    if (side == KIVDUXInFront || side == KIVDUXBehind) {
      if (!IsOnInnerSide(side, polygon->GetEdgeOrientation(i))) return;
    } else if (side == KIVDUXOnPlane) {
      edgesThrough.push_back(i);
    }
  }
  for (int i : edgesThrough) {
    KIVDUXBSPPoint* from = polygon->GetCachedPoint(i == 0 ? n - 1 : i - 1);
    KIVDUXBSPPoint* to = polygon->GetCachedPoint(i);
    // A vertex of the polygon is inside none of its edges.
    if (point == from || point == to) continue;
    KIVDUXBSPLine line(polygon->GetSupportingPlane(), polygon->GetEdgePlane(i));
    KIVDUXBSPPointOnEdgeComparator comparator(line, from, to, evaluator);
    if (comparator.IsStrictlyInsideEdge(point, nullptr))
      junctions[polygon][KIVDUXBSPPolygonEdge(from, to)].push_back(point);
  }
}

void FindTJunctions(PointTable& table, JunctionTable& junctions) {
  RunInParallel(table, [&junctions](const PointEntry& entry) {
    KIVDUXBSPPredicatesEvaluator evaluator;
    std::vector<int> edgesThrough;
    for (const Node* node : entry.nodes) {
      const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
      if (!display) continue;
      for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) {
        if (!polygon) continue;
        if (std::find(entry.polygons.begin(), entry.polygons.end(), polygon) != entry.polygons.end()) continue;
        RecordPointOnEdges(entry.point, polygon, evaluator, edgesThrough, junctions);
      }
    }
  });
  LogCount(" : ", junctions.size(), " polygons to be inserted");
}

// One task per polygon: the insertions into one polygon shift its indices, so they are
// made one after the other. Every polygon is done; the first code of a failed edge (by
// polygon order, not by timing) is the result, a surface left open being no export.
KIVDUXErrorTypes InsertTJunctions(JunctionTable& junctions) {
  std::vector<std::pair<KIVDUXBSPPolygon*, EdgeJunctions*>> polygons;
  polygons.reserve(junctions.size());
  for (auto& item : junctions) polygons.emplace_back(item.first, &item.second);
  std::vector<KIVDUXErrorTypes> codes(polygons.size(), KIVDUXNoError);
  KIVDUXParallelFor(
      polygons.size(), 2,
      [&polygons, &codes](size_t k) {
        for (const auto& edge : *polygons[k].second) {
          const KIVDUXErrorTypes code = InsertPointsInOneEdge(polygons[k].first, edge.first, edge.second);
          if (code != KIVDUXNoError && codes[k] == KIVDUXNoError) codes[k] = code;
        }
      },
      KIVDUXSerialSwitch::Ignore);
  for (KIVDUXErrorTypes code : codes)
    if (code != KIVDUXNoError) return code;
  return KIVDUXNoError;
}
}  // namespace

KIVDUXBSPTreeVisuClosureOperator::KIVDUXBSPTreeVisuClosureOperator(KIVDUXBSPTree* tree) : m_Tree(tree) {}

KIVDUXErrorTypes KIVDUXBSPTreeVisuClosureOperator::Run() { return AllInOnce(); }

KIVDUXErrorTypes KIVDUXBSPTreeVisuClosureOperator::AllInOnce() {
  if (!m_Tree) return KIVDUXFailure;
  KIVDUXPerfo* spy = m_Spy;
  auto stage = [spy](const char* name, const auto& body) {
    if (spy) spy->StartTimer(kGroup, name, 0);
    body();
    if (spy) spy->StopTimer(kGroup, name);
  };
  const KIVDUXBSPTree& tree = *m_Tree;
  // Addresses only: a merged point may be destroyed while the tables still name it.
  PointTable table;
  JunctionTable junctions;
  KIVDUXErrorTypes result = KIVDUXNoError;
  stage("AllInOnce", [&] {
    stage("InitByCollect", [&] {
      InitByCollect(tree, table);
      LogCount(" : ", table.size(), " points to test");
    });
    stage("PointsSignature", [&] { ComputePointsSignature(tree, table); });
    stage("MergeDupPoint", [&] { MergeDuplicatePoints(table); });
    stage("TJunctions", [&] { FindTJunctions(table, junctions); });
    stage("InsertTJunctions", [&] { result = InsertTJunctions(junctions); });
  });
  return result;
}
