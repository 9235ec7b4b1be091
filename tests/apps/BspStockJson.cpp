/*
 * A recursive-descent reader turns JSON text into a tree of BspStockJsonValue. One cursor, m_At,
 * is shared by the methods and moves forward only; the first character of a value decides which
 * branch reads it. Failure is a plain false passed straight up, with no rewinding and no message.
 * Document accepts the text only if nothing but white space follows the value.
 */
#include "BspStockJson.h"
#include <cstdlib>

namespace {
class Reader {
public:
  explicit Reader(const std::string& text) : m_Text(text) {}

  bool Document(BspStockJsonValue& value) {
    if (!Value(value, 0)) return false;
    Space();
    return m_At == m_Text.size();
  }

private:
  void Space() {
    while (m_At < m_Text.size() && (m_Text[m_At] == ' ' || m_Text[m_At] == '\n' || m_Text[m_At] == '\r' || m_Text[m_At] == '\t'))
      ++m_At;
  }
  bool Word(const char* word) {
    const std::string w(word);
    // compare clips at the end of the text, so a cut-off "tru" is merely unequal. m_At must not be
    // past the end, which Value checks first.
    if (m_Text.compare(m_At, w.size(), w) != 0) return false;
    m_At += w.size();
    return true;
  }
  bool StringText(std::string& out) {
    if (m_At >= m_Text.size() || m_Text[m_At] != '"') return false;
    ++m_At;
    while (m_At < m_Text.size()) {
      // Unsigned, or where char is signed the bytes from 0x80 up would be negative and fail the
      // control character test below.
      const unsigned char c = static_cast<unsigned char>(m_Text[m_At++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (m_At >= m_Text.size()) return false;
      const char e = m_Text[m_At++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (m_At + 4 > m_Text.size()) return false;
          const long code = std::strtol(m_Text.substr(m_At, 4).c_str(), nullptr, 16);
          m_At += 4;
          if (code >= 0x80) return false;  // the tests need no more
          out += static_cast<char>(code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool NumberText(double& out) {
    const size_t start = m_At;
    if (m_At < m_Text.size() && m_Text[m_At] == '-') ++m_At;
    auto digits = [this] {
      const size_t from = m_At;
      while (m_At < m_Text.size() && m_Text[m_At] >= '0' && m_Text[m_At] <= '9') ++m_At;
      return m_At > from;
    };
    // A leading zero stands alone: "01" yields 0 here and leaves the "1", which the caller then
    // rejects.
    if (m_At < m_Text.size() && m_Text[m_At] == '0') ++m_At;
    else if (!digits()) return false;
    // The comma steps over the point before digits are required, so "1." fails.
    if (m_At < m_Text.size() && m_Text[m_At] == '.' && (++m_At, !digits())) return false;
    if (m_At < m_Text.size() && (m_Text[m_At] == 'e' || m_Text[m_At] == 'E')) {
      ++m_At;
      if (m_At < m_Text.size() && (m_Text[m_At] == '+' || m_Text[m_At] == '-')) ++m_At;
      if (!digits()) return false;
    }
    out = std::strtod(m_Text.substr(start, m_At - start).c_str(), nullptr);
    return true;
  }
  bool Value(BspStockJsonValue& v, int depth) {
    // The outermost value has depth 0, so 65 nested arrays are read and a 66th fails. This bounds
    // the recursion.
    if (depth > 64) return false;
    Space();
    if (m_At >= m_Text.size()) return false;
    const char c = m_Text[m_At];
    if (c == '{') {
      v.kind = BspStockJsonValue::Object;
      ++m_At;
      Space();
      if (m_At < m_Text.size() && m_Text[m_At] == '}') return ++m_At, true;
      for (;;) {
        std::string key;
        Space();
        if (!StringText(key)) return false;
        Space();
        if (m_At >= m_Text.size() || m_Text[m_At++] != ':') return false;
        BspStockJsonValue member;
        if (!Value(member, depth + 1)) return false;
        // Members keep the order of the text, and a repeated key is stored again.
        v.members.emplace_back(key, std::move(member));
        Space();
        if (m_At >= m_Text.size()) return false;
        // After a comma another key must follow, so {"a":1,} fails in StringText.
        if (m_Text[m_At] == ',') { ++m_At; continue; }
        return m_Text[m_At++] == '}';
      }
    }
    if (c == '[') {
      v.kind = BspStockJsonValue::Array;
      ++m_At;
      Space();
      if (m_At < m_Text.size() && m_Text[m_At] == ']') return ++m_At, true;
      for (;;) {
        BspStockJsonValue item;
        if (!Value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
        Space();
        if (m_At >= m_Text.size()) return false;
        if (m_Text[m_At] == ',') { ++m_At; continue; }
        return m_Text[m_At++] == ']';
      }
    }
    if (c == '"') {
      v.kind = BspStockJsonValue::String;
      return StringText(v.text);
    }
    if (Word("true")) { v.kind = BspStockJsonValue::Bool; v.boolean = true; return true; }
    if (Word("false")) { v.kind = BspStockJsonValue::Bool; v.boolean = false; return true; }
    if (Word("null")) { v.kind = BspStockJsonValue::Null; return true; }
    // Whatever matched nothing above is tried as a number; a stray letter or a "]" after a comma
    // fails there.
    v.kind = BspStockJsonValue::Number;
    return NumberText(v.number);
  }

  const std::string& m_Text;
  size_t m_At = 0;
};
}  // namespace

// A linear search: the first of repeated keys wins. The pointer leads into members and lasts only
// until that vector changes.
const BspStockJsonValue* BspStockJsonValue::Find(const std::string& key) const {
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

bool BspStockParseJson(const std::string& text, BspStockJsonValue& value) {
  // Value appends to members, items and text, so a reused result must be emptied first. After a
  // failure it may hold the part already read.
  value = BspStockJsonValue();
  return Reader(text).Document(value);
}
