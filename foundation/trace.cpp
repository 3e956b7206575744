#include "foundation/trace.h"

// Information and above still show: only the debug traces are off.
Q_LOGGING_CATEGORY(quvmapTrace, "quvmap.trace", QtInfoMsg)
