// The command's parts that its runs cannot show: the progress line's pace, the sorting
// of trace lines, the error table.
#include "BspStockConsole.h"
#include "BspStockErrors.h"
#include "BspStockProgress.h"
#include "BspStockTraceSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string ContentOf(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(BspStockProgress, DrawsAtMostFourTimesASecond) {
  EXPECT_TRUE(BspStockProgress::ShouldShow(true));
  EXPECT_FALSE(BspStockProgress::ShouldShow(false));
  EXPECT_EQ(BspStockProgress::FormatLine(25, 100, 2.0), "bspstock: moves 25 of 100 (25%), 2.0 s, 12.5 moves/s");
  EXPECT_EQ(BspStockProgress::FormatLine(0, 0, 0.0), "bspstock: moves 0 of 0 (100%), 0.0 s, 0.0 moves/s");

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  BspStockConsole console(file);
  {
    BspStockProgress progress(console, 1000, true);
    // A thousand batches in far less than a quarter of a second: one drawing, the first.
    for (int i = 0; i < 1000; ++i) progress.Update(i);
    progress.Finish();
  }
  const std::string drawn = ContentOf(file);
  EXPECT_EQ(Count(drawn, "bspstock: moves"), 1u) << drawn;
  EXPECT_NE(drawn.find("moves 0 of 1000"), std::string::npos);
  // Finished: erased, so that nothing is left on the line.
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\x1b[K");
  std::fclose(file);

  FILE* hidden = std::tmpfile();
  BspStockConsole hiddenConsole(hidden);
  BspStockProgress notShown(hiddenConsole, 10, false);
  notShown.Update(5);
  notShown.Finish();
  EXPECT_EQ(ContentOf(hidden), "");
  std::fclose(hidden);
}

// A line written while the progress line shows erases it first and draws it again after.
TEST(BspStockConsole, LinesPassUnderTheProgressLine) {
  FILE* file = std::tmpfile();
  BspStockConsole console(file);
  console.WriteLine("first");
  console.SetProgress("moves");
  console.WriteLine("second");
  console.SetProgress("");
  EXPECT_EQ(ContentOf(file), "first\n\rmoves\x1b[K\r\x1b[Ksecond\n\rmoves\x1b[K\r\x1b[K");
  std::fclose(file);
}

TEST(BspStockTraceSink, QuietKeepsWarningsAndErrorsOnly) {
  const struct {
    const char* line;
    bool kept;
  } lines[] = {{"[E] Impossible to use this tool ( Error happened in function F / Source : s / Line : 1)", true},
               {"@@@@ bad max depth", true},
               {"/!\\ : KIVDUXBSPTree::KIVDUXBSPTree : empty box, no box tree", true},
               {"[i] New 3 Axes Traj (index = 1 with 3 intervals)", false},
               {"@@@@@@@@nombre de feuilles spatiales", false},
               {"*** KIVDUXBSPBSPTree Counter :\t3\t ***", false},
               {"Current Move : 0 to 1", false}};
  FILE* quietFile = std::tmpfile();
  FILE* logFile = std::tmpfile();
  BspStockConsole quietConsole(quietFile);
  BspStockTraceSink quiet(quietConsole, logFile, false);
  std::string expectedQuiet, expectedLog;
  for (const auto& l : lines) {
    EXPECT_EQ(BspStockTraceSink::IsWarningOrError(l.line), l.kept) << l.line;
    quiet.WriteLine({{KIVPYXColorError, std::string(l.line).substr(0, 4)}, {KIVPYXColorNormal, std::string(l.line).substr(4)}});
    if (l.kept) expectedQuiet += std::string(l.line) + "\n";
    expectedLog += std::string(l.line) + "\n";
  }
  EXPECT_EQ(ContentOf(quietFile), expectedQuiet);
  EXPECT_EQ(ContentOf(logFile), expectedLog);

  // Held lines wait for the command's decision.
  quiet.Hold();
  quiet.WriteLine({{KIVPYXColorNormal, "[E] held"}});
  quiet.Release(false);
  quiet.Hold();
  quiet.WriteLine({{KIVPYXColorNormal, "[E] released"}});
  EXPECT_EQ(ContentOf(quietFile), expectedQuiet);
  quiet.Release(true);
  EXPECT_EQ(ContentOf(quietFile), expectedQuiet + "[E] released\n");
  std::fclose(quietFile);
  std::fclose(logFile);
}

TEST(BspStockErrors, NamesTheCode) {
  EXPECT_EQ(BspStockDescribeError(KIVDUXToolNotDiscretisable),
            "KIVDUXToolNotDiscretisable (error 28): the tool cannot be discretised into a sweep");
  // A code the table lacks is still shown by its number.
  EXPECT_EQ(BspStockDescribeError(static_cast<KIVDUXErrorTypes>(99)), "unknown error (error 99): a code this command does not know");
}

}  // namespace
