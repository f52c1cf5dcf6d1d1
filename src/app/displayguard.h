#pragma once

#include "displaymodes.h"

#include <cstdint>

// The display-mode guard's saved state, read again at shutdown. All zero or false when the
// program starts.
extern bool ModeChanged;
extern std::int32_t SavedWidth;
extern std::int32_t SavedHeight;
extern std::int32_t CurrentModeIndex;
// The one mode record: every enumeration fills it; the guard reads its width and bits per pixel
// and writes only its fields mask, width and height.
extern DisplayModeRecord ModeRecord;

// The messages, as the user reads them.
extern const char *const ColourMessageText;
extern const char *const ResolutionMessageText;
extern const char *const SwitchQuestionText;

// Runs once as the last step of the main window's creation: accepts the display, offers to
// switch it to 800 x 600, or refuses (message, then the end request).
void CheckDisplayMode();
// At shutdown: puts back the former width and height if the guard switched them.
void RestoreDisplayMode();
