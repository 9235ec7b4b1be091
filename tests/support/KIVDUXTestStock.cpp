/*
 * Builds stocks from generated scenario text, plays moves on them and measures the result, next to
 * 2D areas computed without the stock. A scenario is read first, a box stock is initialised on it,
 * moves are played up to a target, and the measure then reads mass properties and an exported
 * mesh. The area functions take the tool's polygonal section, sweep it by a convex hull and cut it
 * with half-planes. They work in plain doubles and rely on their polygons being convex.
 */
#include "KIVDUXTestStock.h"

#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"

#include <algorithm>
#include <cmath>
#include <sstream>

KIVDUXTestStockHostRef<KIVDUXTestHostScenario> KIVDUXTestStockScenario(const KIVMathBox& globalBox, double radius,
                                                                        const std::vector<KIVDUXTestStockPass>& passes) {
  std::ostringstream text;
  // 17 significant digits let a double survive the trip through text unchanged.
  text.precision(17);
  const KIVMathPoint lo = globalBox.GetLow(), hi = globalBox.GetHigh();
  text << "box " << lo.x << ' ' << lo.y << ' ' << lo.z << ' ' << hi.x << ' ' << hi.y << ' ' << hi.z << '\n';
  text << "tool flat " << radius << " 40\n";
  for (const KIVDUXTestStockPass& pass : passes) {
    // singleAxis matters only for a deposition pass; a cutting pass is written as 2.5axes whatever
    // its value.
    const char* type = !pass.deposition ? "2.5axes" : pass.singleAxis ? "2.5axes mode deposition" : "5axes mode deposition";
    text << "trajectory 1 type " << type << " axis 0 0 1\n";
    for (const KIVMathPoint& p : pass.points) text << "point " << p.x << ' ' << p.y << ' ' << p.z << '\n';
    text << "end\n";
  }
  // Starts null, so a read that sets nothing gives an empty ref, which the caller has to check
  // for.
  KIVDUXTestHostScenario* scenario = nullptr;
  std::string message;
  KIVDUXTestHostScenarioReader::ReadText(text.str(), "stock-test", ".", scenario, message);
  return KIVDUXTestStockHostRef<KIVDUXTestHostScenario>(scenario);
}

KIVDUXTestStockRef KIVDUXTestStockBoxStock(KIVDUXTestHostScenario* scenario, const KIVMathBox& box, bool matter,
                                           int* code) {
  KIVDUXTestStockRef stock(KIVCreateBSPStock());
  KIVVORNStockInitData init;
  init.m_Scenario = scenario;
  init.m_StockBox = KIVMathOBB(box);
  init.m_StockIsBox = 1;
  init.m_BoxHasMatter = matter ? 1 : 0;
  // A stock that could not be created takes the same path as one that failed to initialise.
  const KIVDUXErrorTypes err = stock ? stock->InitializeStock(&init) : KIVDUXFailure;
  // The code is stored before the reset, so the caller learns the reason even when the returned
  // stock is null.
  if (code) *code = err;
  if (err != KIVDUXNoError) stock.reset();
  return stock;
}

// The two return codes are kept, not acted on: the other fields are filled in either way, so check
// massCode and exportCode before trusting the numbers.
KIVDUXTestStockMeasure KIVDUXTestStockMeasureStock(KIVVORNStock& stock) {
  KIVDUXTestStockMeasure result;
  KIVVORNMassProperties properties;
  result.massCode = stock.ComputeMassProperties(properties);
  result.volume = properties.m_Volume;
  result.centroid = KIVMathPoint(properties.m_CentroidX, properties.m_CentroidY, properties.m_CentroidZ);
  result.flag = properties.m_Flag;
  // The ref owns the mesh and releases it on return; the request only borrows the pointer.
  KIVDUXTestStockHostRef<KIVIPolyMesh> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest request;
  request.Mesh = mesh.get();
  request.CloseVisu = true;
  result.exportCode = stock.ExportAsMesh(request);
  result.nbTriangles = mesh->GetNbTriangles();
  result.meshClosed = KIVDUXTestHostMeshes::IsClosedAndOriented(mesh.get());
  result.meshVolume = KIVDUXTestHostMeshes::Volume(mesh.get());
  return result;
}

namespace {
struct Point2 {
  double x, y;
};

// Twice the signed area of o, a, b, positive when b lies left of o -> a: (0,0), (1,0), (0,1) gives
// 1.
double Cross(const Point2& o, const Point2& a, const Point2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull by the monotone chain, counter-clockwise.
std::vector<Point2> Hull(std::vector<Point2> points) {
  // The chain needs the points ordered by x, then y.
  std::sort(points.begin(), points.end(), [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Point2> hull(2 * points.size());
  size_t k = 0;
  // Lower chain. Popping on zero as well as on right turns drops duplicates and points in the
  // middle of an edge.
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // Upper chain, walked back from the last point; t keeps the pops from reaching into the finished
  // lower chain.
  for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  // The upper chain ends on the first point again, so that repeat is cut off. The unit square's
  // corners fill five entries and leave four.
  hull.resize(k - 1);
  return hull;
}

// Keeps the part of the polygon where a x + b y <= c.
std::vector<Point2> Clip(const std::vector<Point2>& polygon, double a, double b, double c) {
  std::vector<Point2> out;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point2& p = polygon[i];
    const Point2& q = polygon[(i + 1) % polygon.size()];
    const double fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
    if (fp <= 0) out.push_back(p);
    // Strict signs leave out an end lying on the line, which the test above has already kept once.
    if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
      // fp and fq have opposite signs, so the divisor is not zero and t lies between 0 and 1: fp =
      // -1 and fq = 3 give 0.25.
      const double t = fp / (fp - fq);
      out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
  return out;
}

// Shoelace formula; the absolute value accepts either turning direction, and an empty polygon
// gives 0.
double Area(const std::vector<Point2>& polygon) {
  double area = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point2& p = polygon[i];
    const Point2& q = polygon[(i + 1) % polygon.size()];
    area += p.x * q.y - q.x * p.y;
  }
  return std::fabs(area) / 2;
}

// The footprint's hull along a-b, clipped to the rectangle's x and y range.
std::vector<Point2> SweptFootprint(double radius, int nbMeridians, double ax, double ay, double bx, double by,
                                   const KIVMathBox& clip) {
  std::vector<Point2> points;
  for (const KIVMathPoint& d : KIVDUXTestSweepSection(KIVMathVector(0, 0, 1), radius, static_cast<unsigned int>(nbMeridians))) {
    points.push_back({ax + d.x, ay + d.y});
    points.push_back({bx + d.x, by + d.y});
  }
  // The section is convex, so the hull of its two end positions is exactly the area it sweeps
  // along the segment.
  std::vector<Point2> swept = Hull(points);
  const KIVMathPoint lo = clip.GetLow(), hi = clip.GetHigh();
  swept = Clip(swept, 1, 0, hi.x);
  // A lower bound is written as an upper one: -x <= -lo.x means x >= lo.x.
  swept = Clip(swept, -1, 0, -lo.x);
  swept = Clip(swept, 0, 1, hi.y);
  return Clip(swept, 0, -1, -lo.y);
}

// The part of convex polygon a inside convex polygon b (counter-clockwise).
std::vector<Point2> Intersect(std::vector<Point2> a, const std::vector<Point2>& b) {
  for (size_t i = 0; i < b.size() && !a.empty(); ++i) {
    const Point2& p = b[i];
    const Point2& q = b[(i + 1) % b.size()];
    // Inside is on the left of p -> q: -(q - p) x (r - p) <= 0.
    const double nx = q.y - p.y, ny = -(q.x - p.x);
    // The edge (0,0) -> (1,0) gives nx = 0, ny = -1 and c = 0, which keeps y >= 0, its left side.
    a = Clip(a, nx, ny, nx * p.x + ny * p.y);
  }
  return a;
}
}  // namespace

double KIVDUXTestStockSweptArea(double radius, int nbMeridians, double ax, double ay, double bx, double by,
                                const KIVMathBox& clip) {
  return Area(SweptFootprint(radius, nbMeridians, ax, ay, bx, by, clip));
}

// Adds the footprints and takes off each joint once: areas 10, 10, 10 with joint overlaps 2 and 2
// give 26. This is exact only while moves further apart stay disjoint, since then no region is
// covered three times. Fewer than two points give 0.
double KIVDUXTestStockPathArea(double radius, int nbMeridians, const std::vector<KIVMathPoint>& points,
                               const KIVMathBox& clip) {
  std::vector<std::vector<Point2>> footprints;
  for (size_t k = 0; k + 1 < points.size(); ++k)
    footprints.push_back(
        SweptFootprint(radius, nbMeridians, points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, clip));
  double area = 0;
  for (size_t i = 0; i < footprints.size(); ++i) {
    area += Area(footprints[i]);
    if (i + 1 < footprints.size()) area -= Area(Intersect(footprints[i], footprints[i + 1]));
    // The small threshold lets footprints that merely touch pass despite rounding.
    for (size_t j = i + 2; j < footprints.size(); ++j)
      if (Area(Intersect(footprints[i], footprints[j])) > 1e-12) return std::nan("");
  }
  return area;
}

int KIVDUXTestStockPlay(KIVVORNStock& stock, int target) {
  KIVDUXTestHostMoveToolSettings request(target);
  return stock.MoveTool(&request);
}
