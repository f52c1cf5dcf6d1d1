#pragma once

#include "displaymodes.h"

#include <memory>

struct _XDisplay;

// Display modes on an X server through RandR: the modes of the primary output (or, without
// one, the first connected output) in the server's order, each with the screen's bits per
// pixel; a change sets that output's CRTC to a mode of the asked size and resizes the screen
// to fit. X keeps no per-user setting for the mode: a change lasts until the server ends or
// someone changes it back.
class XRandrDisplayModes final : public DisplayModes
{
public:
    // Connects to the display the application runs on. Null when no connection can be made.
    static std::unique_ptr<XRandrDisplayModes> open();
    ~XRandrDisplayModes() override;

    ScreenMetrics currentMetrics() override;
    bool enumerateMode(int index, DisplayModeRecord &record) override;
    bool applyMode(const DisplayModeRecord &record) override;

private:
    explicit XRandrDisplayModes(_XDisplay *display);
    struct Output;
    Output readOutput(bool probe) const;
    int bitsPerPixel() const;

    _XDisplay *m_display = nullptr;
    bool m_outputs = false;          // RandR 1.2 or later: outputs and CRTCs
    bool m_primary = false;          // RandR 1.3 or later: a primary output
    unsigned long m_startupMode = 0; // the mode shown when the screen was first read
};

// Windows shown next are sized from what the window system knows of the screen: after a
// change, let it hear of the new size first (bounded). Does nothing at the end of the run, when
// nothing is shown again and no handler may run while the windows are being destroyed.
void WaitForWindowSystemScreen(int width, int height);
