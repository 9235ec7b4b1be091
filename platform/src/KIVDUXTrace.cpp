/*
 * Formats error, information, timing and plain messages and writes each as one line to the shared
 * output stream. The error functions hand back an error code, so a caller can log and return in a
 * single statement.
 */
#include "KIVDUXTrace.h"

KIVDUXErrorTypes KIVDUXLogError(KIVDUXErrorTypes code, const std::string& message, const char* function,
                                const char* source, int line) {
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  // The normal colour is restored before the line ends, because the stream keeps a thread's colour
  // from one line to the next. Null names print as empty text.
  out << KIVPYXTextColor{KIVPYXColorError} << "[E] " << message << " ( Error happened in function "
      << (function ? function : "") << " / Source : " << (source ? source : "") << " / Line : "
      << static_cast<int32_t>(line) << ")" << KIVPYXTextColor{KIVPYXColorNormal} << KIVPYXEndl;
  return code;
}

KIVDUXErrorTypes KIVDUXLogNullPointer(const char* member, const char* function, const char* source, int line) {
  // The fallback for a null member is needed because a std::string cannot be joined with a null
  // char pointer.
  return KIVDUXLogError(KIVDUXFailure, std::string("Error Null Pointer : (") + (member ? member : "") + ")",
                        function, source, line);
}

void KIVDUXLogInfo(const std::string& text) {
  KIVPYXOutput::GetOut() << KIVPYXTextColor{KIVPYXColorInformation} << "[i] "
                         << KIVPYXTextColor{KIVPYXColorNormal} << text << KIVPYXEndl;
}

void KIVDUXLogTiming(const std::string& qualifiedName, float seconds) {
  KIVPYXOutput::GetOut() << KIVPYXTextColor{KIVPYXColorInformation} << "[i] "
                         << KIVPYXTextColor{KIVPYXColorNormal} << qualifiedName << " took " << seconds
                         << " seconds" << KIVPYXEndl;
}

void KIVDUXLogPlain(const std::string& qualifiedName, const std::string& text) {
  KIVPYXOutput::GetOut() << qualifiedName << text << KIVPYXEndl;
}
