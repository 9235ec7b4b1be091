#pragma once
#include "KIVMathVector.h"
