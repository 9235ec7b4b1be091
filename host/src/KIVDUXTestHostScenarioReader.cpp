/*
 * Turns scenario text into a scenario object, line by line, and stops at the first fault. Read
 * loads the file and passes it to ReadText, which feeds each line to a parser that splits it into
 * words and branches on the first one. Tools and nozzles are kept in the order met, and a
 * trajectory gathers its points until its end line adds it to the scenario. Sizes and positions
 * are measured against the global box, so those read before it wait in lists until it arrives. The
 * scenario is handed out only when the whole text has been accepted.
 */
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXTestHostTool.h"
#include "KIVDUXTrace.h"
#include "KIVPolyMeshFile.h"
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
// One parse: the scenario being built, the tools and nozzles met so far, the path
// being read, and the first fault, which ends the parse.
class ScenarioParser {
public:
  // Adopt takes over the creation reference, so a parse that fails frees the half-built scenario
  // with the parser.
  ScenarioParser(const std::string& name, const std::string& folder) : m_Name(name), m_Folder(folder) {
    m_Scenario = KIVDUXScopedRef<KIVDUXTestHostScenario>::Adopt(new KIVDUXTestHostScenario());
  }

  bool ParseLine(const std::string& line, int number);
  bool Finish();
  KIVDUXTestHostScenario* TakeScenario() { return m_Scenario.Detach(); }
  const std::string& GetFault() const { return m_Fault; }

private:
  typedef std::vector<std::string> Tokens;

  // Returns false so that callers can write "return Fail(...)". The message uses m_Line, so a
  // check on behalf of an earlier line must set m_Line first.
  bool Fail(const std::string& text) {
    m_Fault = m_Name + ":" + std::to_string(m_Line) + ": " + text;
    return false;
  }
  bool Number(const Tokens& t, size_t i, double& value);
  bool Integer(const Tokens& t, size_t i, int low, int high, int& value);
  bool Point(const Tokens& t, size_t i, KIVMathPoint& p);
  bool Vector(const Tokens& t, size_t i, KIVMathVector& v);
  bool Colour(const Tokens& t, size_t i, KIVDUXTool::Color& c);
  // Reads a tool shape from token i; next is set past it.
  bool Shape(const Tokens& t, size_t i, size_t& next, KIVDUXScopedRef<KIVDUXAnalyticalTool>& tool);
  bool ReadTool(const Tokens& t, bool nozzle);
  bool ReadSolid(const Tokens& t);
  bool ReadPathHeader(const Tokens& t, size_t i, KIVDUXTestHostPath& path);
  bool ReadPoint(const Tokens& t);
  bool ReadStock(const Tokens& t);
  bool CloseTrajectory();
  // The sanity of sizes and positions against the global box; checked at once when the
  // box is known, else kept with their line until it is.
  bool CheckToolSize(double size);
  bool CheckPoint(const KIVMathPoint& p);
  bool CheckToolSizeAgainstBox(double size);
  bool CheckPointAgainstBox(const KIVMathPoint& p);
  bool CheckStockBoxAgainstBox();
  bool CheckPendingAgainstBox();

  std::string m_Name, m_Folder, m_Fault;
  int m_Line = 0;
  KIVDUXScopedRef<KIVDUXTestHostScenario> m_Scenario;
  std::vector<KIVDUXScopedRef<KIVDUXTestHostTool>> m_Tools, m_Nozzles;
  bool m_HasBox = false;
  KIVMathBox m_GlobalBox;
  // Zero means that no such line has been met, since line numbers start at 1.
  int m_SolidLine = 0, m_StockBoxLine = 0;
  KIVMathBox m_StockBox;
  std::vector<std::pair<int, double>> m_PendingToolSizes;
  std::vector<std::pair<int, KIVMathPoint>> m_PendingPoints;
  bool m_InTrajectory = false, m_InMachine = false;
  int m_OpeningLine = 0;
  KIVDUXTestHostPath m_Path, m_MachinePath;
  // Both pointers are borrowed from m_Tools and m_Nozzles, whose references keep the objects alive
  // while the path is read.
  KIVDUXTool* m_PathTool = nullptr;
  KIVDUXTool* m_PathNozzle = nullptr;
  int m_PathToolNumber = 0;
};

// Numbers are decimal: the library's parser would also take hexadecimal, "inf" and "nan".
bool IsDecimalText(const std::string& text) {
  // This filters characters only, so "1e5" passes and "0x10" does not; malformed text such as
  // "1-2" is left for the strtod check.
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  return true;
}

bool ScenarioParser::Number(const Tokens& t, size_t i, double& value) {
  if (i >= t.size()) return Fail("a number is missing");
  const char* text = t[i].c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  value = std::strtod(text, &end);
  // The end test refuses trailing text, as in "1.5.2", where strtod stops after "1.5".
  if (!IsDecimalText(t[i]) || end != text + t[i].size() || errno == ERANGE || !std::isfinite(value))
    return Fail("bad number '" + t[i] + "'");
  return true;
}

bool ScenarioParser::Integer(const Tokens& t, size_t i, int low, int high, int& value) {
  if (i >= t.size()) return Fail("a number is missing");
  const char* text = t[i].c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Read to the token's end: a NUL byte inside it is not the end of the number.
  if (end == text || end != text + t[i].size() || errno == ERANGE) return Fail("bad integer '" + t[i] + "'");
  // The range is tested while the value is still a long, so the cast to int below cannot cut it
  // short.
  if (v < low || v > high)
    return Fail("'" + t[i] + "' is out of range " + std::to_string(low) + ".." + std::to_string(high));
  value = static_cast<int>(v);
  return true;
}

bool ScenarioParser::Point(const Tokens& t, size_t i, KIVMathPoint& p) {
  // Evaluation stops at the first bad coordinate, which keeps that coordinate's message as the
  // fault.
  return Number(t, i, p.x) && Number(t, i + 1, p.y) && Number(t, i + 2, p.z);
}

bool ScenarioParser::Vector(const Tokens& t, size_t i, KIVMathVector& v) {
  if (!(Number(t, i, v.x) && Number(t, i + 1, v.y) && Number(t, i + 2, v.z))) return false;
  // The test is on the squared length, so components so small that their squares underflow to zero
  // are refused as well.
  if (v.SquareNorm() == 0.0) return Fail("a zero axis");
  return true;
}

bool ScenarioParser::Colour(const Tokens& t, size_t i, KIVDUXTool::Color& c) {
  int r = 0, g = 0, b = 0, a = 0;
  if (!(Integer(t, i, 0, 255, r) && Integer(t, i + 1, 0, 255, g) && Integer(t, i + 2, 0, 255, b) &&
        Integer(t, i + 3, 0, 255, a)))
    return false;
  // The colour is written only when all four components are good.
  c = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
  return true;
}

bool ScenarioParser::Shape(const Tokens& t, size_t i, size_t& next, KIVDUXScopedRef<KIVDUXAnalyticalTool>& tool) {
  if (i >= t.size()) return Fail("a tool shape is missing");
  const std::string& shape = t[i];
  auto positive = [&](size_t k, double& v) {
    if (!Number(t, k, v)) return false;
    if (!(v > 0.0)) return Fail("'" + t[k] + "' must be positive");
    return true;
  };
  // Profile points are pairs of radius and height, starting here at the tip (0, 0). The built-in
  // shapes run outwards from the tip, up the side and back to the axis: "flat 5 20" gives (5, 0),
  // (5, 20) and (0, 20).
  tool = KIVDUXScopedRef<KIVDUXAnalyticalTool>::Adopt(KIVCreateDUXAnalyticalTool({0.0, 0.0}));
  KIVDUXAnalyticalTool* p = tool.Get();
  if (shape == "flat") {
    double r = 0, h = 0;
    if (!positive(i + 1, r) || !positive(i + 2, h)) return false;
    p->AppendProfilePoint({r, 0}, true, 0);
    p->AppendProfilePoint({r, h}, true, 0);
    p->AppendProfilePoint({0, h}, true, 0);
    next = i + 3;
  } else if (shape == "ball") {
    double r = 0, h = 0;
    if (!positive(i + 1, r) || !positive(i + 2, h)) return false;
    if (h < r) return Fail("a ball end mill is at least as long as its radius");
    // The quarter circle runs from the tip to (r, r) around (0, r). When h equals r the wall would
    // have no length, so it is left out and only the top line follows.
    p->AppendProfileArc({r, r}, {0, r}, true, true);
    if (h > r) p->AppendProfilePoint({r, h}, true, 0);
    p->AppendProfilePoint({0, h}, true, 0);
    next = i + 3;
  } else if (shape == "bullnose") {
    double r = 0, c = 0, h = 0;
    if (!positive(i + 1, r) || !positive(i + 2, c) || !positive(i + 3, h)) return false;
    // The corner has to leave some flat bottom and fit below the top. "bullnose 5 1 20" goes to
    // (4, 0), round (4, 1) to (5, 1), up to (5, 20) and back to (0, 20).
    if (c >= r || h < c) return Fail("a bull-nose corner radius must be below the radius and the length");
    p->AppendProfilePoint({r - c, 0}, true, 0);
    p->AppendProfileArc({r, c}, {r - c, c}, true, true);
    if (h > c) p->AppendProfilePoint({r, h}, true, 0);
    p->AppendProfilePoint({0, h}, true, 0);
    next = i + 4;
  } else if (shape == "tapered") {
    double r0 = 0, r1 = 0, h = 0;
    // The tip radius is read without the positive test because 0 is allowed: it gives a pointed
    // cone, and the point at (r0, 0) is then skipped as it would repeat the start.
    if (!Number(t, i + 1, r0) || !positive(i + 2, r1) || !positive(i + 3, h)) return false;
    if (r0 < 0.0) return Fail("a tapered tool's tip radius cannot be negative");
    if (r0 > 0.0) p->AppendProfilePoint({r0, 0}, true, 0);
    p->AppendProfilePoint({r1, h}, true, 0);
    p->AppendProfilePoint({0, h}, true, 0);
    next = i + 4;
  } else if (shape == "profile") {
    KIVMathPoint2D start;
    if (!Number(t, i + 1, start.x) || !Number(t, i + 2, start.y)) return false;
    if (start.x != 0.0) return Fail("a profile starts on the axis (radius 0)");
    // The start height is known only now, so a new tool replaces the one begun at (0, 0), which
    // the scoped reference lets go.
    tool = KIVDUXScopedRef<KIVDUXAnalyticalTool>::Adopt(KIVCreateDUXAnalyticalTool(start));
    p = tool.Get();
    size_t k = i + 3;
    // The loop ends at the first word that is neither line nor arc, such as "colour", and leaves
    // it to the caller through next.
    for (; k < t.size() && (t[k] == "line" || t[k] == "arc"); ) {
      KIVMathPoint2D end;
      if (!Number(t, k + 1, end.x) || !Number(t, k + 2, end.y)) return false;
      if (end.x < 0.0) return Fail("a profile radius cannot be negative");
      if (t[k] == "line") {
        p->AppendProfilePoint(end, true, 0);
        k += 3;
        continue;
      }
      KIVMathPoint2D centre;
      if (!Number(t, k + 3, centre.x) || !Number(t, k + 4, centre.y)) return false;
      if (k + 5 >= t.size() || (t[k + 5] != "ccw" && t[k + 5] != "cw")) return Fail("an arc ends with ccw or cw");
      if (p->AppendProfileArc(end, centre, t[k + 5] == "ccw", true) < 0) return Fail("an arc whose ends are not on one circle");
      k += 6;
    }
    if (!p->GetProfile()) return Fail("a profile needs at least one line or arc");
    next = k;
  } else {
    return Fail("unknown tool shape '" + shape + "'");
  }
  bool closed = false, convex = false;
  // Only usability decides; the closed and convex answers are not looked at here.
  if (!p->IsUsable(closed, convex)) return Fail("the tool profile is not usable");
  return true;
}

bool ScenarioParser::ReadTool(const Tokens& t, bool nozzle) {
  size_t i = 1;
  KIVMathBox box;
  if (nozzle) {
    KIVMathPoint lo, hi;
    if (t.size() < 2 || t[1] != "box") return Fail("a nozzle begins with its box: nozzle box xmin ymin zmin xmax ymax zmax");
    if (!Point(t, 2, lo) || !Point(t, 5, hi)) return false;
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return Fail("an empty nozzle box");
    box = KIVMathBox(lo, hi);
    // The keyword, "box" and six coordinates fill tokens 0 to 7, so the shape starts at token 8.
    i = 8;
  }
  KIVDUXScopedRef<KIVDUXAnalyticalTool> analytical;
  size_t next = i;
  if (!Shape(t, i, next, analytical)) return false;
  // Takes the largest absolute number among the tokens up to next: "tool flat 5 120" gives 120.
  // Shape words contain letters that IsDecimalText refuses, so they are passed over.
  double size = 0.0;
  // Every number of the shape (and of a nozzle's box) is a length of the tool.
  for (size_t k = 1; k < next; ++k)
    if (IsDecimalText(t[k])) size = std::max(size, std::fabs(std::strtod(t[k].c_str(), nullptr)));
  if (!CheckToolSize(size)) return false;
  KIVDUXScopedRef<KIVDUXTestHostTool> tool = KIVDUXScopedRef<KIVDUXTestHostTool>::Adopt(new KIVDUXTestHostTool(analytical.Get()));
  if (nozzle) tool->SetNozzleBox(box);
  // Options are applied in order and may be repeated, so the last one decides: "colour ...
  // nocolour" ends with the ink colour ignored. Without either option the tool keeps its initial
  // state, also ignored.
  while (next < t.size()) {
    if (t[next] == "colour") {
      KIVDUXTool::Color c;
      if (!Colour(t, next + 1, c)) return false;
      tool->SetInkColor(c);
      next += 5;
    } else if (t[next] == "nocolour") {
      tool->IgnoreInkColor();
      next += 1;
    } else {
      return Fail("unexpected '" + t[next] + "' after the tool shape");
    }
  }
  (nozzle ? m_Nozzles : m_Tools).push_back(std::move(tool));
  return true;
}

bool ScenarioParser::ReadSolid(const Tokens& t) {
  if (t.size() < 2) return Fail("solid needs a mesh file");
  // The check here and its counterpart in ReadStock make the two kinds of stock exclude each
  // other, whichever line comes first.
  if (m_StockBoxLine) return Fail("a solid after the stock box of line " + std::to_string(m_StockBoxLine) +
                                  ": the stock is either a box or a solid");
  std::string path = t[1];
  // Relative names are taken from the scenario's folder: "cube.stl" with folder "runs" becomes
  // "runs/cube.stl". Absolute names are left alone.
  if (!path.empty() && path[0] != '/' && !m_Folder.empty()) path = m_Folder + "/" + path;
  uint8_t rgba[4] = {200, 200, 200, 255};
  if (t.size() > 2) {
    KIVDUXTool::Color c;
    if (t[2] != "colour" || t.size() != 7) return Fail("solid <file> [colour r g b a]");
    if (!Colour(t, 3, c)) return false;
    rgba[0] = c.r; rgba[1] = c.g; rgba[2] = c.b; rgba[3] = c.a;
  }
  KIVIPolyMesh* raw = nullptr;
  std::string message;
  if (KIVPolyMeshFile::Read(path, raw, message) < 0) return Fail(message);
  // Adopts the reader's reference, because AddSolid takes one of its own; this one is dropped at
  // the end of the function.
  KIVDUXScopedRef<KIVIPolyMesh> mesh = KIVDUXScopedRef<KIVIPolyMesh>::Adopt(raw);
  m_Scenario->AddSolid(mesh.Get(), rgba[0], rgba[1], rgba[2], rgba[3]);
  // Several solids are allowed; the first one's line is kept for the message of a later stock box.
  if (!m_SolidLine) m_SolidLine = m_Line;
  return true;
}

bool ScenarioParser::ReadStock(const Tokens& t) {
  KIVMathPoint lo, hi;
  if (t.size() != 8 || t[1] != "box") return Fail("stock box xmin ymin zmin xmax ymax zmax");
  if (m_StockBoxLine) return Fail("a second stock box");
  if (m_SolidLine) return Fail("a stock box after the solid of line " + std::to_string(m_SolidLine) +
                               ": the stock is either a box or a solid");
  if (!Point(t, 2, lo) || !Point(t, 5, hi)) return false;
  if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return Fail("an empty stock box");
  m_StockBox = KIVMathBox(lo, hi);
  m_StockBoxLine = m_Line;
  m_Scenario->SetStockBox(m_StockBox);
  // Without a global box the test is put off, and CheckPendingAgainstBox makes it when the box
  // line arrives.
  return m_HasBox ? CheckStockBoxAgainstBox() : true;
}

// Past these, a number is a slip of the keyboard or a unit mistake, not a tool or a move:
// such tools and points would cut nothing, or everything, and still report success.
constexpr double kToolSizeFactor = 100.0;
// For a global box of 100 on each side the diagonal is about 173.2, so tool sizes are accepted up
// to about 17320 and points up to about 1732 from the box.
constexpr double kPointDistanceFactor = 10.0;

double DiagonalOf(const KIVMathBox& box) {
  return std::hypot(box.high[0] - box.low[0], std::hypot(box.high[1] - box.low[1], box.high[2] - box.low[2]));
}

std::string FormatNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool ScenarioParser::CheckToolSizeAgainstBox(double size) {
  const double diagonal = DiagonalOf(m_GlobalBox);
  if (size > kToolSizeFactor * diagonal)
    return Fail("a tool of size " + FormatNumber(size) + " is more than " + FormatNumber(kToolSizeFactor) +
                " times the global box's diagonal (" + FormatNumber(diagonal) + "): check the tool's units");
  return true;
}

bool ScenarioParser::CheckPointAgainstBox(const KIVMathPoint& p) {
  const double diagonal = DiagonalOf(m_GlobalBox);
  const double c[3] = {p.x, p.y, p.z};
  double out[3];
  // The distance outside the box along each axis, or 0 between the faces. For a side from 0 to
  // 100, 130 gives 30, -20 gives 20 and 50 gives 0. The distance is thus taken from the nearest
  // face, edge or corner, not from the centre.
  for (int k = 0; k < 3; ++k) out[k] = std::max({m_GlobalBox.low[k] - c[k], c[k] - m_GlobalBox.high[k], 0.0});
  // hypot, since the squares of the very numbers refused here would overflow.
  if (std::hypot(out[0], std::hypot(out[1], out[2])) > kPointDistanceFactor * diagonal)
    return Fail("the point (" + FormatNumber(p.x) + ", " + FormatNumber(p.y) + ", " + FormatNumber(p.z) +
                ") lies more than " + FormatNumber(kPointDistanceFactor) + " times the global box's diagonal (" +
                FormatNumber(diagonal) + ") away from the box: check the point's units");
  return true;
}

bool ScenarioParser::CheckStockBoxAgainstBox() {
  // Touching the faces is allowed, so a stock box equal to the global box passes.
  for (int k = 0; k < 3; ++k)
    if (m_StockBox.low[k] < m_GlobalBox.low[k] || m_StockBox.high[k] > m_GlobalBox.high[k])
      return Fail("the stock box leaves the global box");
  return true;
}

// What came before the box, each fault with its own line.
bool ScenarioParser::CheckPendingAgainstBox() {
  // m_Line is lent to each waiting item so that Fail names its line, and is set back to the box's
  // line once all have passed. Tool sizes are tested before points and the stock box last, so the
  // fault reported need not be the one highest in the text.
  const int boxLine = m_Line;
  for (const auto& [line, size] : m_PendingToolSizes) {
    m_Line = line;
    if (!CheckToolSizeAgainstBox(size)) return false;
  }
  for (const auto& [line, p] : m_PendingPoints) {
    m_Line = line;
    if (!CheckPointAgainstBox(p)) return false;
  }
  m_PendingToolSizes.clear();
  m_PendingPoints.clear();
  if (m_StockBoxLine) {
    m_Line = m_StockBoxLine;
    if (!CheckStockBoxAgainstBox()) return false;
  }
  m_Line = boxLine;
  return true;
}

bool ScenarioParser::CheckToolSize(double size) {
  if (m_HasBox) return CheckToolSizeAgainstBox(size);
  // The line is stored with the size because m_Line will have moved on when the check is made.
  m_PendingToolSizes.emplace_back(m_Line, size);
  return true;
}

bool ScenarioParser::CheckPoint(const KIVMathPoint& p) {
  if (m_HasBox) return CheckPointAgainstBox(p);
  m_PendingPoints.emplace_back(m_Line, p);
  return true;
}

bool ScenarioParser::ReadPathHeader(const Tokens& t, size_t i, KIVDUXTestHostPath& path) {
  static const std::pair<const char*, KIVVORNTrajectory::MoveType> types[] = {
      {"3axes", KIVVORNTrajectory::Move3Axes}, {"5axes", KIVVORNTrajectory::Move5Axes},
      {"6axes", KIVVORNTrajectory::Move6Axes}, {"2.5axes", KIVVORNTrajectory::Move25Axes},
      {"4axes", KIVVORNTrajectory::Move4Axes}, {"vertical", KIVVORNTrajectory::MoveVertical}};
  // The same two path members serve every trajectory, so the points and axes of the one before
  // must be cleared here.
  path = KIVDUXTestHostPath();
  while (i < t.size()) {
    // A "type" or "mode" with nothing after it fails this condition and ends in the last branch as
    // an unexpected word.
    if (t[i] == "type" && i + 1 < t.size()) {
      bool known = false;
      for (const auto& [name, type] : types)
        if (t[i + 1] == name) { path.m_Type = type; known = true; }
      if (!known) return Fail("unknown trajectory type '" + t[i + 1] + "'");
      i += 2;
    } else if (t[i] == "mode" && i + 1 < t.size()) {
      if (t[i + 1] == "machining") path.m_ManufacturingMode = KIVVORNTrajectory::Machining;
      else if (t[i + 1] == "deposition") path.m_ManufacturingMode = KIVVORNTrajectory::Deposition;
      else return Fail("unknown mode '" + t[i + 1] + "'");
      i += 2;
    } else if (t[i] == "axis") {
      // The axis may be given for any type: fixed-axis paths use it throughout, the others for
      // points that bring no axis of their own.
      if (!Vector(t, i + 1, path.m_Axis)) return false;
      i += 4;
    } else {
      return Fail("unexpected '" + t[i] + "' (expected type, mode or axis)");
    }
  }
  return true;
}

bool ScenarioParser::ReadPoint(const Tokens& t) {
  if (!m_InTrajectory) return Fail("point outside a trajectory");
  // Once the machine line has been read, points go to the machine path until the end line; the
  // main path cannot be resumed.
  KIVDUXTestHostPath& path = m_InMachine ? m_MachinePath : m_Path;
  KIVMathPoint p;
  if (!Point(t, 1, p) || !CheckPoint(p)) return false;
  const bool perPoint = KIVDUXTestHostPath::HasAxisPerPoint(path.m_Type);
  if (t.size() == 4) {
    path.m_Points.push_back(p);
    // Copying the header's axis keeps the axes as long as the points, which CheckPath requires of
    // axis-per-point paths.
    if (perPoint) path.m_Axes.push_back(path.m_Axis);
    return true;
  }
  if (t.size() != 8 || t[4] != "axis") return Fail("point x y z [axis x y z]");
  if (!perPoint) return Fail("a point axis needs a 5axes, 4axes or 6axes trajectory");
  KIVMathVector axis;
  if (!Vector(t, 5, axis)) return false;
  path.m_Points.push_back(p);
  path.m_Axes.push_back(axis);
  return true;
}

bool ScenarioParser::CloseTrajectory() {
  // Stricter than AddTrajectory, which accepts a single point: a path from a text must contain at
  // least one move.
  if (m_Path.m_Points.size() < 2) return Fail("a trajectory needs at least two points");
  const KIVDUXTestHostPath* machine = m_InMachine ? &m_MachinePath : nullptr;
  // AddTrajectory makes this comparison too, but here the message can give both counts and the
  // line.
  if (machine && machine->m_Points.size() != m_Path.m_Points.size())
    return Fail("the machine path has " + std::to_string(machine->m_Points.size()) + " points, its trajectory " +
                std::to_string(m_Path.m_Points.size()));
  if (m_Scenario->AddTrajectory(m_Path, m_PathTool, machine, m_PathNozzle) < 0) return Fail("trajectory refused");
  // The path just added is the last one, hence the count minus one. It is recorded under its
  // opening line, not the line of its end.
  m_Scenario->SetPathSource(m_Scenario->GetNbTrajectories() - 1, m_OpeningLine, m_PathToolNumber);
  m_InTrajectory = m_InMachine = false;
  return true;
}

bool ScenarioParser::ParseLine(const std::string& rawLine, int number) {
  // Set before anything else, since Fail reads it for the message.
  m_Line = number;
  // A control byte means a binary file, or a corrupted one: a NUL would otherwise end a
  // number early and the rest of the token would be lost without a word.
  for (size_t k = 0; k < rawLine.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(rawLine[k]);
    // Tabs and carriage returns pass and later count as blanks, so lines ending in CR LF are read
    // like others. Bytes from 0x80 up pass as well, and the test covers comments because it runs
    // on the raw line.
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
      char text[96];
      std::snprintf(text, sizeof text, "a byte 0x%02X that is not text (column %zu)", static_cast<unsigned>(c), k + 1);
      return Fail(text);
    }
  }
  // Without a '#', find returns npos and substr keeps the whole line.
  const std::string line = rawLine.substr(0, rawLine.find('#'));
  std::istringstream words(line);
  Tokens t;
  for (std::string w; words >> w;) t.push_back(w);
  if (t.empty()) return true;
  const std::string& key = t[0];
  if (key == "point") return ReadPoint(t);
  if (key == "end") {
    if (!m_InTrajectory) return Fail("end without a trajectory");
    if (t.size() != 1) return Fail("unexpected '" + t[1] + "' after end");
    return CloseTrajectory();
  }
  // Inside a trajectory only point, end and machine are accepted, so a forgotten end is noticed at
  // the next other keyword instead of mixing two paths.
  if (m_InTrajectory && key != "machine") return Fail("'" + key + "' inside a trajectory (missing end?)");
  if (key == "box") {
    KIVMathPoint lo, hi;
    if (m_HasBox) return Fail("a second global box");
    if (t.size() != 7) return Fail("box xmin ymin zmin xmax ymax zmax");
    if (!Point(t, 1, lo) || !Point(t, 4, hi)) return false;
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return Fail("an empty global box");
    m_GlobalBox = KIVMathBox(lo, hi);
    m_Scenario->SetGlobalBox(m_GlobalBox);
    m_HasBox = true;
    // m_HasBox is already true here, so later lines are checked at once and nothing more joins the
    // waiting lists.
    return CheckPendingAgainstBox();
  }
  if (key == "stock") return ReadStock(t);
  if (key == "solid") return ReadSolid(t);
  if (key == "tool") return ReadTool(t, false);
  if (key == "nozzle") return ReadTool(t, true);
  if (key == "trajectory") {
    int index = 0;
    if (m_Tools.empty()) return Fail("trajectory before any tool");
    // Tools are numbered from 1 in the order of their lines, and only those already read can be
    // named. Nozzles have a numbering of their own.
    if (!Integer(t, 1, 1, static_cast<int>(m_Tools.size()), index)) return false;
    if (!ReadPathHeader(t, 2, m_Path)) return false;
    m_PathTool = m_Tools[static_cast<size_t>(index - 1)].Get();
    m_PathToolNumber = index;
    m_PathNozzle = nullptr;
    // Set after the index and the header have been accepted; from here on point lines are valid.
    m_InTrajectory = true;
    m_OpeningLine = number;
    return true;
  }
  if (key == "machine") {
    int index = 0;
    // m_InMachine can be true only within an open trajectory, and CloseTrajectory clears both
    // flags together.
    if (!m_InTrajectory || m_InMachine) return Fail("machine belongs inside a trajectory, once");
    if (m_Nozzles.empty()) return Fail("machine before any nozzle");
    if (!Integer(t, 1, 1, static_cast<int>(m_Nozzles.size()), index)) return false;
    if (!ReadPathHeader(t, 2, m_MachinePath)) return false;
    m_PathNozzle = m_Nozzles[static_cast<size_t>(index - 1)].Get();
    m_InMachine = true;
    return true;
  }
  return Fail("unknown keyword '" + key + "'");
}

bool ScenarioParser::Finish() {
  if (m_InTrajectory) {
    // The message should point at the trajectory left open rather than at the last line of the
    // text.
    m_Line = m_OpeningLine;
    return Fail("trajectory without end");
  }
  // The box may stand anywhere outside a trajectory, so its absence is certain only at the end.
  // Until then the waiting sizes and points are unchecked, and this refusal keeps them from
  // getting through.
  if (!m_HasBox) return Fail("no global box");
  return true;
}

// The line is that of the calling code, passed in because __LINE__ used here would be the same for
// every refusal.
HRESULT Refuse(const std::string& fault, std::string& message, int line) {
  message = fault;
  KIVDUXLogError(KIVDUXHostFailure, message, "KIVDUXTestHostScenarioReader::Read", KIVDUX_SOURCE, line);
  return KIVHOST_E_BADFORMAT;
}
}  // namespace

HRESULT KIVDUXTestHostScenarioReader::ReadText(const std::string& text, const std::string& name,
                                               const std::string& folder, KIVDUXTestHostScenario*& scenario,
                                               std::string& message) {
  // Cleared first, so that each refusal below returns a null scenario.
  scenario = nullptr;
  message.clear();
  ScenarioParser parser(name, folder);
  std::istringstream lines(text);
  int number = 0;
  // getline also delivers a last line without a newline, and the count starts at 1 through the
  // pre-increment.
  for (std::string line; std::getline(lines, line);)
    if (!parser.ParseLine(line, ++number)) return Refuse(parser.GetFault(), message, __LINE__);
  if (!parser.Finish()) return Refuse(parser.GetFault(), message, __LINE__);
  scenario = parser.TakeScenario();
  return S_OK;
}

HRESULT KIVDUXTestHostScenarioReader::Read(const std::string& path, KIVDUXTestHostScenario*& scenario,
                                           std::string& message) {
  scenario = nullptr;
  // Binary mode keeps the bytes as they are, so the parser's control-byte check sees the real
  // content.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    message = path + ": cannot be opened";
    KIVDUXLogError(KIVDUXHostFailure, message, "KIVDUXTestHostScenarioReader::Read", KIVDUX_SOURCE, __LINE__);
    return KIVHOST_E_FILE;
  }
  std::ostringstream text;
  // An empty file gives an empty text, which Finish then refuses for having no global box.
  text << file.rdbuf();
  const size_t slash = path.find_last_of('/');
  // "runs/a.txt" gives "runs", and a name without a slash gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return ReadText(text.str(), path, folder, scenario, message);
}
