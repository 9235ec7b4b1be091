/*
 * Joins the segments of each trace line into one string and passes it to the observer, the log and
 * the console in that order. Holding affects only the console's share when not verbose.
 */
#include "BspStockTraceSink.h"
#include "BspStockConsole.h"

std::string BspStockTraceSink::TextOf(const KIVPYXLine& line) {
  std::string text;
  for (const KIVPYXSegment& s : line) text += s.text;
  return text;
}

bool BspStockTraceSink::IsWarningOrError(const std::string& text) {
  // rfind from position 0 can match only at the start, so a marker further along does not count.
  return text.rfind("[E] ", 0) == 0 || text.rfind("@@@@ ", 0) == 0 || text.rfind("/!\\ : ", 0) == 0;
}

// The stream calls this under its own lock, one line at a time.
void BspStockTraceSink::WriteLine(const KIVPYXLine& line) {
  const std::string text = TextOf(line);
  if (m_Observer) m_Observer(text);
  if (m_Log) {
    std::fputs(text.c_str(), m_Log);
    std::fputc('\n', m_Log);
  }
  if (m_Verbose) {
    m_Console.WriteLine(text);
  } else if (IsWarningOrError(text)) {
    std::unique_lock<std::mutex> lock(m_HeldMutex);
    if (m_Held) {
      m_Kept.push_back(text);
    } else {
      // Unlocked first, so that the console is not written under m_HeldMutex.
      lock.unlock();
      m_Console.WriteLine(text);
    }
  }
}

void BspStockTraceSink::Hold() {
  std::lock_guard<std::mutex> lock(m_HeldMutex);
  m_Held = true;
}

void BspStockTraceSink::Release(bool write) {
  // Flushed while m_Held is still set, so a line delivered now is kept with the others, and before
  // locking, because WriteLine takes the same mutex.
  KIVPYXOutput::GetOut().Flush();
  std::vector<std::string> kept;
  {
    std::lock_guard<std::mutex> lock(m_HeldMutex);
    m_Held = false;
    kept.swap(m_Kept);
  }
  if (write)
    for (const std::string& text : kept) m_Console.WriteLine(text);
}
