#pragma once

// Moved below the store and the pipeline, which both use it.
#include "store/TaskStatus.h"
