#pragma once

#include "base/UnifiedDiff.h"
