#pragma once

#include <cstdint>

// The display-mode guard's saved state, read again at shutdown.
extern bool ModeChanged;
extern std::int32_t SavedWidth;
extern std::int32_t SavedHeight;
extern std::int32_t CurrentModeIndex;

// Runs once as the last step of the main window's creation: accepts the display, offers to
// switch it to 800 x 600, or refuses (message, then the end request).
void CheckDisplayMode();
// At shutdown: puts back the former width and height if the guard switched them.
void RestoreDisplayMode();
