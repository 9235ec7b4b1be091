#pragma once
#include "KIVIPolyMesh.h"
#include "KIVMathPoint.h"
#include <gmpxx.h>
#include <array>
#include <random>
#include <string>
#include <vector>

// Closed triangle meshes with floating-point coordinates (rotated, rounded) and exact
// oracles over their coordinates snapped to a power-of-two grid: the enclosed volume and a
// point-in-solid test by ray parity, both in rational arithmetic.
namespace KIVDUXTestExactMeshes {
struct Shape {
  std::string name;
  std::vector<KIVMathPoint> points;
  std::vector<std::array<int, 3>> triangles;  // outward, counter-clockwise seen from outside
};

// A cube of this side centred on the origin.
Shape Cube(double side);
// A block of these sides, centred on the z axis, from z = 0 up.
Shape Block(double sx, double sy, double sz);
// The icosahedron subdivided this many times, projected on the sphere.
Shape Icosphere(double radius, int subdivisions);
// A ring torus about the z axis: n sections around, m vertices per section.
Shape Torus(double majorRadius, double minorRadius, int n, int m);
// A prism over a star of this many spikes, from z = 0 to the height.
Shape StarPrism(int spikes, double outerRadius, double innerRadius, double height);
// A square block with a square hole through it along z (genus 1).
Shape BlockWithHole(double outerHalf, double innerHalf, double height);

// The shape turned by a random rotation, then shifted.
Shape Rotated(const Shape& shape, std::mt19937& random, const KIVMathPoint& shift);
Shape Turned(const Shape& shape, double angleAboutZ, const KIVMathPoint& shift);
// Every triangle reversed.
Shape InsideOut(const Shape& shape);
// A new host mesh of the shape (one reference for the caller).
KIVIPolyMesh* MakeMesh(const Shape& shape);

typedef std::array<mpq_class, 3> RationalPoint;
// The points rounded to the nearest multiple of the step.
std::vector<RationalPoint> Snap(const Shape& shape, double step);
mpq_class Volume(const std::vector<RationalPoint>& points, const std::vector<std::array<int, 3>>& triangles);
// 1 inside, 0 outside, -1 when the ray along +x meets an edge or a vertex (no answer).
int Classify(const std::vector<RationalPoint>& points, const std::vector<std::array<int, 3>>& triangles,
             const KIVMathPoint& p);
}  // namespace KIVDUXTestExactMeshes
