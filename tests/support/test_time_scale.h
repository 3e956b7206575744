#pragma once

// Sanitized builds run several times slower, most of all when many tests run
// at once; time limits in tests grow with them.
#ifdef QUVMAP_SANITIZED
constexpr int kTestTimeScale = 5;
#else
constexpr int kTestTimeScale = 1;
#endif
