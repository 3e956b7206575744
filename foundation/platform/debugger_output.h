#pragma once

#include <string>

namespace platform {

// Text for a watching developer; goes to Qt's debug output (category "default").
void DebuggerOutput(const std::string& text);

} // namespace platform
