/*
 * A line-based output stream shared by all threads. Text and colour changes gather in a buffer
 * that belongs to the calling thread, and a newline or the end token hands the finished line to
 * the current sink under a mutex, so lines of different threads do not mix. Numbers are formatted
 * to text first and take the same path. Without a sink set, lines go to standard error. A
 * recording sink keeps them in memory instead, and a scoped object switches it on and off.
 */
#include "KIVPYXOutput.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Default sink: standard error, with ANSI colours only on a terminal.
class StandardErrorSink : public KIVPYXSink {
public:
  StandardErrorSink() : m_Colors(isatty(fileno(stderr)) != 0) {}
  void WriteLine(const KIVPYXLine& line) override {
    std::string out;
    int current = KIVPYXColorNormal;
    for (const KIVPYXSegment& s : line) {
      // A colour code is written only where the colour changes, and not at all when standard error
      // is no terminal.
      if (m_Colors && s.color != current) {
        out += AnsiFor(s.color);
        current = s.color;
      }
      out += s.text;
    }
    // Reset before the newline so the terminal does not stay coloured after the line.
    if (m_Colors && current != KIVPYXColorNormal) out += "\x1b[0m";
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

private:
  static const char* AnsiFor(int color) {
    switch (color) {
      case KIVPYXColorError: return "\x1b[91m";
      case KIVPYXColorInformation: return "\x1b[95m";
      default: return "\x1b[0m";
    }
  }
  bool m_Colors;
};

// The unfinished line of one thread together with its current colour, which outlives the line. A
// colour change can leave a segment without text, so HasText looks at the texts and not at the
// number of segments.
struct ThreadLine {
  KIVPYXLine segments;
  int color = KIVPYXColorNormal;
  bool HasText() const {
    for (const KIVPYXSegment& s : segments)
      if (!s.text.empty()) return true;
    return false;
  }
};

// Each thread's line lives on the heap behind a trivially destructible pointer:
// thread-local objects die before static ones at exit, and the reports printed at
// unload still write lines from the main thread after that. A thread whose guard is
// gone gets a fresh buffer that is simply never freed.
thread_local ThreadLine* t_Line = nullptr;
// A plain bool has no destructor, so it can still be read after the guard has been destroyed.
thread_local bool t_GuardGone = false;

struct ThreadLineGuard {
  ~ThreadLineGuard() {
    delete t_Line;
    // Set to null so that a later write on this thread allocates a new buffer instead of using the
    // deleted one.
    t_Line = nullptr;
    t_GuardGone = true;
  }
};

ThreadLine& CurrentThreadLine() {
  if (!t_Line) {
    t_Line = new ThreadLine;
    // Reaching the declaration constructs the guard and so registers its destructor for this
    // thread. Once the guard has been destroyed it must not be touched again, hence the test.
    if (!t_GuardGone) {
      thread_local ThreadLineGuard guard;
      (void)guard;
    }
  }
  return *t_Line;
}

}  // namespace

// A null sink stands for defaultSink.
struct KIVPYXOutput::Impl {
  std::mutex mutex;
  StandardErrorSink defaultSink;
  std::atomic<KIVPYXSink*> sink{nullptr};
  std::atomic<int> precision{6};
};

KIVPYXOutput::KIVPYXOutput() : m_Impl(new Impl) {}

// The stream is not destroyed, so it can be used by code that runs at exit.
KIVPYXOutput& KIVPYXOutput::GetOut() {
  static KIVPYXOutput* stream = new KIVPYXOutput();
  return *stream;
}

// Cuts the text at newlines: "ab\ncd" emits the line "ab" and leaves "cd" waiting in the thread's
// buffer. Text joins the last segment unless the colour has changed since.
void KIVPYXOutput::Append(const char* s, size_t n) {
  ThreadLine& line = CurrentThreadLine();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] != '\n') continue;
    if (i > start) {
      if (line.segments.empty() || line.segments.back().color != line.color)
        line.segments.push_back({line.color, std::string()});
      line.segments.back().text.append(s + start, i - start);
    }
    EmitLine();
    start = i + 1;
  }
  if (n > start) {
    if (line.segments.empty() || line.segments.back().color != line.color)
      line.segments.push_back({line.color, std::string()});
    line.segments.back().text.append(s + start, n - start);
  }
}

void KIVPYXOutput::EmitLine() {
  ThreadLine& line = CurrentThreadLine();
  // A colour change at the end of a line belongs to it (the error line restores colour 7 last).
  if (line.segments.empty() || line.segments.back().color != line.color)
    line.segments.push_back({line.color, std::string()});
  {
    // The lock is held during WriteLine. A sink must not end a line on this stream or call SetSink
    // from there, or it would wait for itself.
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    KIVPYXSink* sink = m_Impl->sink.load();
    (sink ? sink : &m_Impl->defaultSink)->WriteLine(line.segments);
  }
  line.segments.clear();
}

// Sends a waiting line only if it has text, so a mere colour change does not produce a blank line.
// It reaches the calling thread's buffer and no other.
void KIVPYXOutput::Flush() {
  if (CurrentThreadLine().HasText()) EmitLine();
}

void KIVPYXOutput::SetTextColor(int color) {
  ThreadLine& line = CurrentThreadLine();
  line.color = color;
  // The segment is added even before any text follows, so a sink sees the change itself.
  if (line.segments.empty() || line.segments.back().color != color) line.segments.push_back({color, std::string()});
}

void KIVPYXOutput::SetPrecision(int digits) { m_Impl->precision.store(digits < 1 ? 1 : digits); }
int KIVPYXOutput::GetPrecision() const { return m_Impl->precision.load(); }

void KIVPYXOutput::SetSink(KIVPYXSink* sink) {
  // Taking the write lock means that no thread is still inside the old sink when this returns, so
  // the caller may then destroy it.
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->sink.store(sink);
}

KIVPYXOutput& KIVPYXOutput::operator<<(const char* s) {
  if (s) Append(s, std::strlen(s));
  return *this;
}
KIVPYXOutput& KIVPYXOutput::operator<<(const std::string& s) { Append(s.data(), s.size()); return *this; }
KIVPYXOutput& KIVPYXOutput::operator<<(char c) { Append(&c, 1); return *this; }
KIVPYXOutput& KIVPYXOutput::operator<<(bool b) { return *this << (b ? "1" : "0"); }

// Makes one integer overload per type. The buffer of 64 characters is ample for a 64-bit number,
// which takes at most 20 with its sign.
#define KIVPYX_FORMAT(TYPE, FMT, CAST)                         \
  KIVPYXOutput& KIVPYXOutput::operator<<(TYPE v) {             \
    char buf[64];                                              \
    int n = std::snprintf(buf, sizeof buf, FMT, (CAST)v);      \
    if (n > 0) Append(buf, static_cast<size_t>(n));            \
    return *this;                                              \
  }
KIVPYX_FORMAT(int32_t, "%" PRId32, int32_t)
KIVPYX_FORMAT(uint32_t, "%" PRIu32, uint32_t)
KIVPYX_FORMAT(long, "%ld", long)
KIVPYX_FORMAT(unsigned long, "%lu", unsigned long)
KIVPYX_FORMAT(long long, "%lld", long long)
KIVPYX_FORMAT(unsigned long long, "%llu", unsigned long long)
#undef KIVPYX_FORMAT

// The general format of std::ostream with the stream's precision.
KIVPYXOutput& KIVPYXOutput::operator<<(double v) {
  char buf[64];
  // With the default precision of 6, 1234567.0 prints as 1.23457e+06.
  int n = std::snprintf(buf, sizeof buf, "%.*g", GetPrecision(), v);
  if (n > 0) Append(buf, static_cast<size_t>(n));
  return *this;
}
KIVPYXOutput& KIVPYXOutput::operator<<(float v) { return *this << static_cast<double>(v); }

KIVPYXOutput& KIVPYXOutput::operator<<(KIVPYXEndlToken) {
  EmitLine();
  return *this;
}
KIVPYXOutput& KIVPYXOutput::operator<<(KIVPYXTextColor c) {
  SetTextColor(c.color);
  return *this;
}

void KIVPYXRecordingSink::WriteLine(const KIVPYXLine& line) { lines.push_back(line); }

std::string KIVPYXRecordingSink::Text() const {
  std::string out;
  for (const KIVPYXLine& l : lines) {
    for (const KIVPYXSegment& s : l) out += s.text;
    out += '\n';
  }
  return out;
}

std::string KIVPYXRecordingSink::TextWithColors() const {
  std::string out;
  // Declared outside the loop, so a colour carries over to the next line and a tag appears only on
  // a change. Segments without text write their tag too, which makes a colour restored at the end
  // of a line visible.
  int current = KIVPYXColorNormal;
  for (const KIVPYXLine& l : lines) {
    for (const KIVPYXSegment& s : l) {
      if (s.color != current) {
        out += "<c:" + std::to_string(s.color) + ">";
        current = s.color;
      }
      out += s.text;
    }
    out += '\n';
  }
  return out;
}

KIVPYXScopedRecording::KIVPYXScopedRecording() {
  // Text this thread wrote before the recording goes to the earlier sink, not into the recording.
  KIVPYXOutput::GetOut().Flush();
  KIVPYXOutput::GetOut().SetSink(&sink);
}
KIVPYXScopedRecording::~KIVPYXScopedRecording() {
  // An unfinished line still belongs to the recording, so it is flushed before the sink is
  // switched. After that the default sink is in use, whichever was set before.
  KIVPYXOutput::GetOut().Flush();
  KIVPYXOutput::GetOut().SetSink(nullptr);
}
