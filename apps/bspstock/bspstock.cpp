// bspstock: plays a test-host scenario on a BSP stock and reports the result.
//
//   bspstock SCENARIO [--until N] [--export OUT.stl|.obj|.off] [--decimate DEV]
//
// Exit codes: 0 success, 2 bad arguments, 3 unreadable scenario, 4 stock
// initialisation failed, 5 move request failed, 6 export or measure failed.

#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVIPolyMesh.h"
#include "KIVPolyMeshFile.h"
#include "KIVPolyMeshImpl.h"
#include "KIVVORNExportAsMeshRequest.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStock.h"
#include "KIVVORNStockInitData.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

enum ExitCode { ExitOk = 0, ExitUsage = 2, ExitScenario = 3, ExitInit = 4, ExitMoveTool = 5, ExitExport = 6 };

struct Options {
  std::string scenario;
  int until = std::numeric_limits<int>::max();
  std::string exportPath;
  bool decimate = false;
  double deviation = 0.0;
};

void PrintUsage(FILE* to) {
  std::fprintf(to, "usage: bspstock SCENARIO [--until N] [--export OUT.stl|.obj|.off] [--decimate DEV]\n");
}

bool ParseInt(const char* text, int& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const char* text, double& value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Returns -1 when the options are sound, else the exit code.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return ExitOk;
    } else if (arg == "--until") {
      if (!hasValue || !ParseInt(argv[++i], options.until)) {
        std::fprintf(stderr, "bspstock: --until needs a move index (a non-negative integer)\n");
        return ExitUsage;
      }
    } else if (arg == "--export") {
      if (!hasValue) {
        std::fprintf(stderr, "bspstock: --export needs a file name\n");
        return ExitUsage;
      }
      options.exportPath = argv[++i];
      if (KIVPolyMeshFile::FormatOfPath(options.exportPath) == KIVPolyMeshFile::Unknown) {
        std::fprintf(stderr, "bspstock: --export %s: the file must end in .stl, .obj or .off\n", options.exportPath.c_str());
        return ExitUsage;
      }
    } else if (arg == "--decimate") {
      if (!hasValue || !ParseDouble(argv[++i], options.deviation) || !(options.deviation > 0.0)) {
        std::fprintf(stderr, "bspstock: --decimate needs a positive chordal deviation\n");
        return ExitUsage;
      }
      options.decimate = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "bspstock: unknown option %s\n", arg.c_str());
      PrintUsage(stderr);
      return ExitUsage;
    } else if (options.scenario.empty()) {
      options.scenario = arg;
    } else {
      std::fprintf(stderr, "bspstock: more than one scenario given (%s)\n", arg.c_str());
      return ExitUsage;
    }
  }
  if (options.scenario.empty()) {
    PrintUsage(stderr);
    return ExitUsage;
  }
  if (options.decimate && options.exportPath.empty()) {
    std::fprintf(stderr, "bspstock: --decimate applies to the exported mesh: give --export too\n");
    return ExitUsage;
  }
  return -1;
}

struct StockDeleter {
  void operator()(KIVVORNStock* stock) const { delete stock; }
};
struct HostReleaser {
  template <class T> void operator()(T* object) const { if (object) object->Release(); }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;

  KIVDUXTestHostScenario* read = nullptr;
  std::string message;
  if (KIVDUXTestHostScenarioReader::Read(options.scenario, read, message) < 0 || !read) {
    std::fprintf(stderr, "bspstock: cannot read the scenario: %s\n", message.c_str());
    return ExitScenario;
  }
  std::unique_ptr<KIVDUXTestHostScenario, HostReleaser> scenario(read);

  std::unique_ptr<KIVVORNStock, StockDeleter> stock(KIVCreateBSPStock());
  if (!stock) {
    std::fprintf(stderr, "bspstock: cannot create the stock\n");
    return ExitInit;
  }
  KIVVORNStockInitData init;
  init.m_Scenario = scenario.get();
  init.m_SolidIndex = 0;
  if (scenario->GetNbSolids() == 0) {
    // Without a solid the stock starts empty (deposition scenarios).
    init.m_StockIsBox = 1;
    init.m_BoxHasMatter = 0;
  }
  KIVDUXErrorTypes err = stock->InitializeStock(&init);
  if (err != KIVDUXNoError) {
    std::fprintf(stderr, "bspstock: the stock cannot be initialised from %s (error %d)\n", options.scenario.c_str(),
                 static_cast<int>(err));
    return ExitInit;
  }

  KIVDUXTestHostMoveToolSettings request(options.until);
  err = stock->MoveTool(&request);
  if (err != KIVDUXNoError) {
    std::fprintf(stderr, "bspstock: playing the moves failed (error %d) after move %d\n", static_cast<int>(err),
                 stock->GetLastMoveIndex());
    return ExitMoveTool;
  }

  KIVVORNMassProperties properties;
  err = stock->ComputeMassProperties(properties);
  if (err != KIVDUXNoError || properties.m_Flag) {
    std::fprintf(stderr, "bspstock: the stock cannot be measured (error %d)\n", static_cast<int>(err));
    return ExitExport;
  }
  std::unique_ptr<KIVIPolyMesh, HostReleaser> mesh(KIVPolyMeshImpl::New(1, 0, 0));
  KIVVORNExportAsMeshRequest exportRequest;
  exportRequest.Mesh = mesh.get();
  exportRequest.CloseVisu = true;
  exportRequest.Decimate = options.decimate;
  exportRequest.ChordalDeviation = options.deviation;
  err = stock->ExportAsMesh(exportRequest);
  if (err != KIVDUXNoError) {
    std::fprintf(stderr, "bspstock: the stock cannot be exported as a mesh (error %d)\n", static_cast<int>(err));
    return ExitExport;
  }
  std::printf("moves played: %d\n", stock->GetLastMoveIndex());
  std::printf("volume: %.6f\n", properties.m_Volume);
  std::printf("centroid: %.6f %.6f %.6f\n", properties.m_CentroidX, properties.m_CentroidY, properties.m_CentroidZ);
  std::printf("triangles: %d\n", mesh->GetNbTriangles());
  if (!options.exportPath.empty()) {
    if (KIVPolyMeshFile::Write(options.exportPath, mesh.get(), KIVPolyMeshFile::Unknown, message) < 0) {
      std::fprintf(stderr, "bspstock: cannot write %s: %s\n", options.exportPath.c_str(), message.c_str());
      return ExitExport;
    }
    std::printf("exported: %s\n", options.exportPath.c_str());
  }
  return ExitOk;
}
