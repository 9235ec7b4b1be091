#pragma once
#include "KIVDUXLiveObjectCounter.h"
#include "KIVDUXScenario.h"
#include "KIVDUXTestHostPath.h"
#include "KIVDUXTool.h"
#include <string>
#include <vector>

class KIVIPolyMesh;

// A scenario held in memory: a global box, solids, tools and tool paths. The moves are
// the intervals of the paths, numbered in path order from 0; point k of a path whose
// first move is m has cutting index m + k. GenerateTrajectoriesFrom(s, t) hands out, for
// every path that has moves in [s, t), a new trajectory holding exactly those moves.
class KIVDUXTestHostScenario : public KIVDUXScenario {
public:
  KIVDUXTestHostScenario();

  void SetGlobalBox(const KIVMathBox& box) { m_GlobalBox = box; }
  // The box the stock starts as, full of matter, when the scenario asks for one.
  void SetStockBox(const KIVMathBox& box) { m_StockBox = box; m_HasStockBox = true; }
  bool HasStockBox() const { return m_HasStockBox; }
  const KIVMathBox& GetStockBox() const { return m_StockBox; }
  // Takes its own reference to the mesh.
  HRESULT AddSolid(KIVIPolyMesh* mesh, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // Takes its own reference to the tool(s) and machine path; paths of no point, of
  // non-finite coordinates, of axes that do not match their type, or a machine path
  // whose point count differs, are refused.
  HRESULT AddTrajectory(const KIVDUXTestHostPath& path, KIVDUXTool* tool, const KIVDUXTestHostPath* machinePath = nullptr,
                        KIVDUXTool* nozzle = nullptr);

  HRESULT GetGlobalBox(KIVMathBox& box) const override;
  HRESULT GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                                   KIVRawCollPV& machineTrajectories, KIVRawCollPV& nozzles, int reserved,
                                   bool reservedFlag) const override;
  HRESULT GenerateTrajectoriesFrom(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                                   int reserved, bool reservedFlag) const override;
  int GetNbMoves() const override;
  const KIVDUXScenarioSolid* GetSolid(unsigned int index) const override;

  int GetNbSolids() const { return static_cast<int>(m_Solids.size()); }
  int GetNbTrajectories() const { return static_cast<int>(m_Entries.size()); }
  // First move of path i (0-based) and its number of moves.
  int GetFirstMove(int i) const { return m_Entries[static_cast<size_t>(i)].firstMove; }
  const KIVDUXTestHostPath& GetPath(int i) const { return m_Entries[static_cast<size_t>(i)].path; }
  bool HasMachinePath(int i) const { return m_Entries[static_cast<size_t>(i)].hasMachinePath; }
  // Where path i comes from, for messages: its line in the scenario file and its tool's
  // number there (0 when the path was not read from a file).
  void SetPathSource(int i, int line, int toolNumber);
  int GetPathLine(int i) const { return m_Entries[static_cast<size_t>(i)].line; }
  int GetPathToolNumber(int i) const { return m_Entries[static_cast<size_t>(i)].toolNumber; }
  // The path (0-based) holding move index m, or -1 when no path does.
  int FindPathOfMove(int m) const;

  // A new trajectory (count 1) for points first ... last of the path, with their
  // cutting indices; null when the range is empty or out of the path.
  static KIVVORNTrajectory* MakeTrajectory(const KIVDUXTestHostPath& path, int first, int last, int firstCuttingIndex);

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVDUXTestHostScenario() override;

private:
  HRESULT Generate(int start, int target, KIVRawCollPV& trajectories, KIVRawCollPV& tools,
                   KIVRawCollPV* machineTrajectories, KIVRawCollPV* nozzles, int reserved, bool reservedFlag) const;

  struct Entry {
    KIVDUXTestHostPath path;
    KIVDUXTool* tool = nullptr;
    bool hasMachinePath = false;
    KIVDUXTestHostPath machinePath;
    KIVDUXTool* nozzle = nullptr;
    int firstMove = 0;
    int line = 0;
    int toolNumber = 0;
  };
  KIVMathBox m_GlobalBox;
  KIVMathBox m_StockBox;
  bool m_HasStockBox = false;
  std::vector<KIVDUXScenarioSolid> m_Solids;
  std::vector<Entry> m_Entries;
  int m_NbIntervals = 0;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
