/*
 * Records what is written through KIVPYXOutput and compares it with exact text: the log helpers'
 * lines with their colour marks, number formats, precision, lines written from parallel workers
 * and the line of a fatal error. A KIVPYXScopedRecording is opened first in each test, and its
 * sink is then read as plain text, as text with colour marks or line by line. The tests that
 * change the precision or the fatal handler put the old one back before they end.
 */
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"
#include "KIVFatalError.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

TEST(KIVDUXTrace, StandardLinesWithColours) {
  KIVPYXScopedRecording rec;
  // The helper returns the code it was given, and the null-pointer form returns KIVDUXFailure, so
  // a caller can log and return in one statement.
  EXPECT_EQ(KIVDUXLogError(KIVDUXImpossibleCase, "Bad thing", "KIVDUXBSPTree::Dump", "src/kernel/KIVDUXBSPTree.cpp", 42),
            KIVDUXImpossibleCase);
  EXPECT_EQ(KIVDUXLogNullPointer("m_Tree", "KIVDUXBSPVisuOperator::Run", "src/kernel/KIVDUXBSPVisuOperator.cpp", 7),
            KIVDUXFailure);
  KIVDUXLogInfo("Stock initialised");
  KIVDUXLogTiming("KIVDUXMeshToBSPConverter::Run", 0.5f);
  KIVDUXLogPlain("KIVDUXBSPTreeNode::SetSubHyperplane", " : i am a leaf !!!");
  const char* expected =
      "<c:12>[E] Bad thing ( Error happened in function KIVDUXBSPTree::Dump / Source : src/kernel/KIVDUXBSPTree.cpp / "
      "Line : 42)<c:7>\n"
      "<c:12>[E] Error Null Pointer : (m_Tree) ( Error happened in function KIVDUXBSPVisuOperator::Run / Source : "
      "src/kernel/KIVDUXBSPVisuOperator.cpp / Line : 7)<c:7>\n"
      "<c:13>[i] <c:7>Stock initialised\n"
      "<c:13>[i] <c:7>KIVDUXMeshToBSPConverter::Run took 0.5 seconds\n"
      "KIVDUXBSPTreeNode::SetSubHyperplane : i am a leaf !!!\n";
  EXPECT_EQ(rec.sink.TextWithColors(), expected);
}

TEST(KIVDUXTrace, InsertionFormats) {
  KIVPYXScopedRecording rec;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  // Insertions add no separator of their own, so uint64_t(1) followed by 40 reads as 140. The
  // initial precision gives six significant digits.
  out << true << " " << int32_t(-3) << " " << uint32_t(7) << " " << int64_t(-1) << " " << uint64_t(1) << 40
      << " " << size_t(9) << " " << 1.0 / 3.0 << " " << 2.5f << " " << 1e20 << " " << 'x' << KIVPYXEndl;
  // Embedded end of lines split lines; bytes pass unchanged.
  out << "a\tb\nc \xE9" << KIVPYXEndl;
  EXPECT_EQ(rec.sink.Text(), "1 -3 7 -1 140 9 0.333333 2.5 1e+20 x\na\tb\nc \xE9\n");
}

TEST(KIVDUXTrace, PrecisionIsSticky) {
  KIVPYXScopedRecording rec;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  const int saved = out.GetPrecision();
  out.SetPrecision(10);
  out << 1.0 / 3.0 << KIVPYXEndl;
  out << 2.0 / 3.0 << KIVPYXEndl;
  out.SetPrecision(saved);
  EXPECT_EQ(rec.sink.Text(), "0.3333333333\n0.6666666667\n");
}

TEST(KIVDUXTrace, LinesFromManyThreadsNeverInterleave) {
  KIVPYXScopedRecording rec;
  const int n = 2000;
  KIVDUXParallelFor(
      size_t(n), 2,
      [](size_t i) {
        KIVPYXOutput::GetOut() << "line " << int32_t(i) << " part A" << " part B" << KIVPYXEndl;
      },
      KIVDUXSerialSwitch::Ignore);
  ASSERT_EQ(rec.sink.lines.size(), size_t(n));
  std::vector<int> seen(n, 0);
  for (const KIVPYXLine& l : rec.sink.lines) {
    std::string text;
    for (const auto& s : l) text += s.text;
    int i = -1;
    char a[16], b[16];
    // sscanf accepts trailing text, so the exact comparison below is what rejects a line with a
    // piece of another one in it.
    ASSERT_EQ(std::sscanf(text.c_str(), "line %d part %1s part %1s", &i, a, b), 3) << text;
    ASSERT_EQ(text, "line " + std::to_string(i) + " part A part B");
    seen[static_cast<size_t>(i)]++;
  }
  for (int c : seen) EXPECT_EQ(c, 1);
}

namespace {
// A [[noreturn]] function may leave by an exception, which lets the test go on after the fatal
// error.
[[noreturn]] void ThrowingHandler(const std::string& m) { throw std::runtime_error(m); }
}  // namespace

TEST(KIVDUXTrace, FatalErrorHandlerIsReplaceable) {
  KIVPYXScopedRecording rec;
  KIVFatalErrorHandler old = KIVSetFatalErrorHandler(&ThrowingHandler);
  EXPECT_THROW(KIVFatalError("AssertionFailed: polygon has no point"), std::runtime_error);
  KIVSetFatalErrorHandler(old);
  EXPECT_EQ(rec.sink.TextWithColors(), "<c:12>[E] AssertionFailed: polygon has no point<c:7>\n");
}
