/*
 * Forwards a UTF-8 string to the trace category, without added quotes or escapes.
 */
#include "foundation/platform/debugger_output.h"

#include "foundation/trace.h"

#include <QDebug>

namespace platform {

void DebuggerOutput(const std::string& text)
{
    qCDebug(quvmapTrace).noquote() << QString::fromStdString(text);
}

} // namespace platform
