#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <string>

// UTF-8 string of the platform.
class KIVUnicodeString {
public:
  KIVUnicodeString() = default;
  KIVUnicodeString(const char* s) : m_Text(s ? s : "") {}
  KIVUnicodeString(std::string s) : m_Text(std::move(s)) {}

  const char* ConvertToChar() const { return m_Text.c_str(); }
  const std::string& GetString() const { return m_Text; }
  size_t GetLengthInByte() const { return m_Text.size(); }
  bool IsEmpty() const { return m_Text.empty(); }
  void Append(const std::string& s) { m_Text += s; }
  void Clear() { m_Text.clear(); }

  // Reads an integer with a scanf format ("%d"); the value is 0 when reading fails.
  bool ConvertToNum(int& value, const char* format = "%d") const;

  bool operator==(const KIVUnicodeString& o) const { return m_Text == o.m_Text; }

private:
  std::string m_Text;
};
KIVDUX_EXPORTED_END
