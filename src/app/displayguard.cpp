#include "displayguard.h"

bool ModeChanged = false;
std::int32_t SavedWidth = 0;
std::int32_t SavedHeight = 0;
std::int32_t CurrentModeIndex = 0;

// Placeholder until the guard lands: accepts every display.
void CheckDisplayMode()
{
}

void RestoreDisplayMode()
{
}
