#pragma once

#include <cstdint>

class XDisplay;

// An iconify request (WM_CHANGE_STATE, IconicState) sent to the display's
// root window as a task bar sends it, naming the window id whether or not a
// window of that id lives there: xdotool asks the display about the window
// first. True once the display has taken it, so that every client listening
// there has it before the test's next step.
bool SendIconifyRequest(const XDisplay& display, std::uint32_t window);
