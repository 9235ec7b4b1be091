#include "KIVDUXBSPTreeVisuClosureOperator.h"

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
#include <map>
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
  // The display polygons that have the point among their vertices, in collection order.
  std::vector<KIVDUXBSPPolygon*> polygons;
  // The inner nodes whose plane holds the point.
  std::vector<const Node*> nodes;
  LeafSignature signature;
};

typedef std::map<KIVDUXBSPPoint*, PointEntry, std::less<KIVDUXBSPPoint*>> PointTable;
typedef std::pair<KIVDUXBSPPoint*, PointEntry*> PointAndEntry;

struct SignatureLess {
  bool operator()(const LeafSignature* a, const LeafSignature* b) const {
    return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end(), std::less<const Node*>());
  }
};
typedef std::map<const LeafSignature*, std::vector<PointAndEntry>, SignatureLess> SignatureGroups;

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

std::vector<PointAndEntry> ListEntries(PointTable& table) {
  std::vector<PointAndEntry> entries;
  entries.reserve(table.size());
  for (auto& item : table) entries.emplace_back(item.first, &item.second);
  return entries;
}

// The loops below ignore the serial switch on purpose: the closure runs once per
// export and every task writes only what it owns, so the edit is the same in any order.
template <class Items, class Body> void RunInParallel(Items& items, const Body& body) {
  oneapi::tbb::parallel_for_each(items.begin(), items.end(), body);
}

void InitByCollect(const KIVDUXBSPTree& tree, PointTable& table) {
  std::vector<const Node*> pending;
  if (tree.GetRootNode()) pending.push_back(tree.GetRootNode());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron()) {
      for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) {
        if (!polygon) continue;
        const int nbPoints = polygon->GetNbPoints();
        for (int k = 0; k < nbPoints; ++k)
          if (KIVDUXBSPPoint* point = polygon->GetCachedPoint(k)) table[point].polygons.push_back(polygon);
      }
    }
    if (node->GetLeftChild()) pending.push_back(node->GetLeftChild());
    if (node->GetRightChild()) pending.push_back(node->GetRightChild());
  }
}

void ComputePointsSignature(const KIVDUXBSPTree& tree, PointTable& table) {
  std::vector<PointAndEntry> entries = ListEntries(table);
  RunInParallel(entries, [&tree](const PointAndEntry& item) {
    PointEntry& entry = *item.second;
    tree.ClassifyPoint(item.first, false, [&entry](const Node* node, const KIVDUXExtendedBool& side) {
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
  SignatureGroups groups;
  for (auto& item : table) groups[&item.second.signature].emplace_back(item.first, &item.second);
  LogCount(" : ", groups.size(), " different point signature");

  std::vector<std::vector<PointAndEntry>*> lists;
  lists.reserve(groups.size());
  for (auto& group : groups) lists.push_back(&group.second);
  oneapi::tbb::concurrent_vector<KIVDUXBSPPoint*> merged;
  RunInParallel(lists, [&merged](std::vector<PointAndEntry>* list) {
    std::vector<PointAndEntry>& points = *list;
    // Table order is address order: of coinciding points the lowest address survives.
    for (size_t p = 0; p < points.size(); ++p) {
      KIVDUXBSPPoint* survivor = points[p].first;
      size_t q = p + 1;
      while (q < points.size()) {
        KIVDUXBSPPoint* duplicate = points[q].first;
        if (KIVDUXBSPPredicates::ArePointsEqual(survivor, duplicate) != KIVDUXTrue) {
          ++q;
          continue;
        }
        merged.push_back(duplicate);
        // The duplicate may die with its last replacement: from here on it is an address only.
        for (KIVDUXBSPPolygon* polygon : points[q].second->polygons) polygon->ReplacePoint(duplicate, survivor);
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(q));
      }
    }
  });
  LogCount(" : ", merged.size(), " have been merged");
  for (KIVDUXBSPPoint* point : merged) table.erase(point);
  KIVDUXLogInfo(std::string(kLogName) + " After Merge: " + std::to_string(table.size()) + " points");
}

bool IsOnInnerSide(KIVDUXExtendedBool side, KIVDUXOrientation orientation) {
  return (side == KIVDUXInFront && orientation == -1) || (side == KIVDUXBehind && orientation == 1);
}

// Records the point on every edge of the polygon that holds it strictly inside. The scan
// stops at the first edge with the point outside: the polygon is convex.
void RecordPointOnEdges(KIVDUXBSPPoint* point, KIVDUXBSPPolygon* polygon, KIVDUXBSPPredicatesEvaluator& evaluator,
                        JunctionTable& junctions) {
  const int n = polygon->GetNbEdges();
  for (int i = 0; i < n; ++i) {
    KIVDUXBSPPlane* edgePlane = polygon->GetEdgePlane(i);
    if (!edgePlane) continue;
    const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(edgePlane, point);
    if (side == KIVDUXInFront || side == KIVDUXBehind) {
      if (!IsOnInnerSide(side, polygon->GetEdgeOrientation(i))) return;
      continue;
    }
    if (side != KIVDUXOnPlane) continue;
    KIVDUXBSPPoint* from = polygon->GetCachedPoint(i == 0 ? n - 1 : i - 1);
    KIVDUXBSPPoint* to = polygon->GetCachedPoint(i);
    KIVDUXBSPLine line(polygon->GetSupportingPlane(), edgePlane);
    KIVDUXBSPPointOnEdgeComparator comparator(line, from, to, evaluator);
    if (comparator.IsStrictlyInsideEdge(point, nullptr))
      junctions[polygon][KIVDUXBSPPolygonEdge(from, to)].push_back(point);
  }
}

void FindTJunctions(PointTable& table, JunctionTable& junctions) {
  std::vector<PointAndEntry> entries = ListEntries(table);
  RunInParallel(entries, [&junctions](const PointAndEntry& item) {
    const PointEntry& entry = *item.second;
    KIVDUXBSPPredicatesEvaluator evaluator;
    for (const Node* node : entry.nodes) {
      const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
      if (!display) continue;
      for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) {
        if (!polygon) continue;
        if (std::find(entry.polygons.begin(), entry.polygons.end(), polygon) != entry.polygons.end()) continue;
        RecordPointOnEdges(item.first, polygon, evaluator, junctions);
      }
    }
  });
  LogCount(" : ", junctions.size(), " polygons to be inserted");
}

// One task per polygon: the insertions into one polygon shift its indices, so they are
// made one after the other.
void InsertTJunctions(JunctionTable& junctions) {
  std::vector<std::pair<KIVDUXBSPPolygon*, EdgeJunctions*>> polygons;
  polygons.reserve(junctions.size());
  for (auto& item : junctions) polygons.emplace_back(item.first, &item.second);
  RunInParallel(polygons, [](const std::pair<KIVDUXBSPPolygon*, EdgeJunctions*>& item) {
    for (const auto& edge : *item.second) InsertPointsInOneEdge(item.first, edge.first, edge.second);
  });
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
  stage("AllInOnce", [&] {
    stage("InitByCollect", [&] {
      InitByCollect(tree, table);
      LogCount(" : ", table.size(), " points to test");
    });
    stage("PointsSignature", [&] { ComputePointsSignature(tree, table); });
    stage("MergeDupPoint", [&] { MergeDuplicatePoints(table); });
    stage("TJunctions", [&] { FindTJunctions(table, junctions); });
    stage("InsertTJunctions", [&] { InsertTJunctions(junctions); });
  });
  return KIVDUXNoError;
}
