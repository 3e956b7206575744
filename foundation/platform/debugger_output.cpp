#include "foundation/platform/debugger_output.h"

#include <QDebug>

namespace platform {

void DebuggerOutput(const std::string& text)
{
    qDebug().noquote() << QString::fromStdString(text);
}

} // namespace platform
