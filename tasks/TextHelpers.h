#pragma once

// The text helpers live in core/, below the store and the pipeline that both use them.
#include "core/TextHelpers.h"

namespace tasks {
using core::isAllDigits;
using core::urlQueryToMap;
} // namespace tasks
