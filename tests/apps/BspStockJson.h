#pragma once
#include <string>
#include <utility>
#include <vector>

// A strict reader of one JSON text, written for the tests from the grammar alone, to check
// the command's --json output without trusting the command's own writer.
struct BspStockJsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<BspStockJsonValue> items;
  std::vector<std::pair<std::string, BspStockJsonValue>> members;

  // The member of that key, or null when there is none (or this is not an object).
  const BspStockJsonValue* Find(const std::string& key) const;
};

// True when text is exactly one JSON value, surrounded by white space only.
bool BspStockParseJson(const std::string& text, BspStockJsonValue& value);
