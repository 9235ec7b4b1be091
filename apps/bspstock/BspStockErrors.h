#pragma once
#include "KIVDUXErrorTypes.h"
#include <string>

// The names and meanings of the system's error codes, for the command's messages.
const char* BspStockErrorName(KIVDUXErrorTypes code);
const char* BspStockErrorSentence(KIVDUXErrorTypes code);
// "<name> (error <n>): <sentence>"; a code the table does not know is still shown by number.
std::string BspStockDescribeError(KIVDUXErrorTypes code);
