#pragma once
#include "KIVDUXTestHostScenario.h"
#include "KIVMathBox.h"
#include "KIVMathPoint.h"
#include "KIVVORNStock.h"

#include <memory>
#include <string>
#include <vector>

// Stock fixtures: scenarios of flat end mills on straight passes, held host objects, the
// stock measured through its own export, and the analytic volume of the discretised
// tool's sweep.

struct KIVDUXTestStockHostRelease {
  template <class T> void operator()(T* object) const {
    if (object) object->Release();
  }
};
template <class T> using KIVDUXTestStockHostRef = std::unique_ptr<T, KIVDUXTestStockHostRelease>;

struct KIVDUXTestStockDelete {
  void operator()(KIVVORNStock* stock) const { delete stock; }
};
typedef std::unique_ptr<KIVVORNStock, KIVDUXTestStockDelete> KIVDUXTestStockRef;

// One straight pass of a flat end mill with its tip at the points' height.
struct KIVDUXTestStockPass {
  std::vector<KIVMathPoint> points;
  bool deposition = false;
  // A deposition pass given with one axis for the whole path (2.5-axis) rather than an axis per point.
  bool singleAxis = false;
};

// The scenario text of a global box, one flat end mill (radius, length 40) and the passes,
// each its own trajectory, read by the test host's reader (one reference for the caller).
KIVDUXTestStockHostRef<KIVDUXTestHostScenario> KIVDUXTestStockScenario(const KIVMathBox& globalBox, double radius,
                                                                        const std::vector<KIVDUXTestStockPass>& passes);
// A new stock initialised with a box (with or without matter) on the scenario; null on failure.
KIVDUXTestStockRef KIVDUXTestStockBoxStock(KIVDUXTestHostScenario* scenario, const KIVMathBox& box, bool matter,
                                           int* code = nullptr);

// What the stock's own reports say of it.
struct KIVDUXTestStockMeasure {
  int massCode = -1;
  int exportCode = -1;
  double volume = 0.0;          // mass properties
  KIVMathPoint centroid;
  bool flag = true;
  double meshVolume = 0.0;      // of the exported, closed mesh
  bool meshClosed = false;      // every edge in two triangles, once each way
  int nbTriangles = 0;
};
KIVDUXTestStockMeasure KIVDUXTestStockMeasureStock(KIVVORNStock& stock);

// Area of the 2D sweep of a vertical tool's footprint (the discretised section of the
// sweep fixtures) along the segment a-b, clipped to the rectangle's x and y range.
double KIVDUXTestStockSweptArea(double radius, int nbMeridians, double ax, double ay, double bx, double by,
                                const KIVMathBox& clip);
// Area of the footprint's sweep along the polyline, clipped like the one above: the
// footprints of consecutive moves overlap at their joint, and the path must keep any two
// other moves apart (NaN otherwise).
double KIVDUXTestStockPathArea(double radius, int nbMeridians, const std::vector<KIVMathPoint>& points,
                               const KIVMathBox& clip);
// The radius and tip height of the flat end mill after the sweeper's offset of its profile.
constexpr double KIVDUXTestStockProfileOffset = 0.0002;

// Runs the stock's move request up to target; returns the code.
int KIVDUXTestStockPlay(KIVVORNStock& stock, int target);
