/*
 * Reads an int from the text with sscanf; failure leaves value zero.
 */
#include "KIVUnicodeString.h"
#include <cstdio>

bool KIVUnicodeString::ConvertToNum(int& value, const char* format) const {
  value = 0;
  int read = 0;
  if (std::sscanf(m_Text.c_str(), format ? format : "%d", &read) != 1) return false;
  value = read;
  return true;
}
