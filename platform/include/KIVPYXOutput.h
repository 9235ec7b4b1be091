#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run of text written in one colour.
struct KIVPYXSegment {
  int color = 7;
  std::string text;
};

// A complete line (without its end of line), as the stream hands it to its sink.
typedef std::vector<KIVPYXSegment> KIVPYXLine;

// Where finished lines go. Called under the stream's mutex, one line at a time.
class KIVPYXSink {
public:
  virtual ~KIVPYXSink() = default;
  virtual void WriteLine(const KIVPYXLine& line) = 0;
};

struct KIVPYXEndlToken {};
inline constexpr KIVPYXEndlToken KIVPYXEndl{};

struct KIVPYXTextColor {
  int color;
};

// Text colours of the trace stream.
inline constexpr int KIVPYXColorNormal = 7;
inline constexpr int KIVPYXColorError = 12;
inline constexpr int KIVPYXColorInformation = 13;

// The process-wide trace stream. Each thread accumulates its own line and the
// line is emitted whole at its end, so lines of parallel tasks never interleave.
class KIVPYXOutput {
public:
  // Never destroyed: the counter reports printed at unload still find it.
  static KIVPYXOutput& GetOut();

  KIVPYXOutput& operator<<(const char* s);
  KIVPYXOutput& operator<<(const std::string& s);
  KIVPYXOutput& operator<<(char c);
  KIVPYXOutput& operator<<(bool b);
  KIVPYXOutput& operator<<(int32_t v);
  KIVPYXOutput& operator<<(uint32_t v);
  KIVPYXOutput& operator<<(long v);
  KIVPYXOutput& operator<<(unsigned long v);
  KIVPYXOutput& operator<<(long long v);
  KIVPYXOutput& operator<<(unsigned long long v);
  KIVPYXOutput& operator<<(float v);
  KIVPYXOutput& operator<<(double v);
  KIVPYXOutput& operator<<(KIVPYXEndlToken);
  KIVPYXOutput& operator<<(KIVPYXTextColor c);

  void SetTextColor(int color);
  // Significant digits of floating-point values; sticky for the whole process.
  void SetPrecision(int digits);
  int GetPrecision() const;

  // Replaces the sink (null restores the default one, standard error). The caller
  // keeps ownership and must restore the default before destroying its sink.
  void SetSink(KIVPYXSink* sink);
  // Emits the calling thread's pending text, if any, as a line.
  void Flush();

private:
  KIVPYXOutput();
  void Append(const char* s, size_t n);
  void EmitLine();
  struct Impl;
  Impl* m_Impl;
};

// A sink that keeps every line, for tests.
class KIVPYXRecordingSink : public KIVPYXSink {
public:
  void WriteLine(const KIVPYXLine& line) override;
  // The lines as plain text, each followed by "\n".
  std::string Text() const;
  // The lines with colour changes marked as "<c:N>" wherever the colour changes.
  std::string TextWithColors() const;
  std::vector<KIVPYXLine> lines;
};

// Installs a recording sink for the lifetime of the object.
class KIVPYXScopedRecording {
public:
  KIVPYXScopedRecording();
  ~KIVPYXScopedRecording();
  KIVPYXRecordingSink sink;
};
KIVDUX_EXPORTED_END
