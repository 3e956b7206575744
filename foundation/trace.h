#pragma once

#include <QLoggingCategory>

// The developer's traces: presses, slider moves, dialog buttons, protocol
// errors. Off unless switched on, for example with
// QT_LOGGING_RULES="quvmap.trace.debug=true"; an operator's terminal stays quiet.
Q_DECLARE_LOGGING_CATEGORY(quvmapTrace)
