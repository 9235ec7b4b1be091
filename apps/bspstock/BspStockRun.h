#pragma once
#include "BspStockOptions.h"

class BspStockConsole;
class BspStockTraceSink;

// Plays the options' scenario on a new stock and prints the summary on the standard
// output; every failure gets one message on the console and its own exit status.
int BspStockRun(const BspStockOptions& options, BspStockConsole& console, BspStockTraceSink& sink);
