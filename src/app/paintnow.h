#pragma once

class QWidget;

// Shows a top-level window raised over the others (without taking the focus) and returns only
// once the window system has it on the screen, fully drawn. While it waits for the window to be
// mapped it handles neither user input nor timers: those stay queued for after the caller's
// handler, as if nothing had run in between.
void ShowAndPaintNow(QWidget *window, int mapTimeoutMs = 2000);
