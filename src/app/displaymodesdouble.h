#pragma once

#include "displaymodes.h"

#include <vector>

// A display that exists only in memory: the screen and mode list a test sets up, and a record
// of every call the guard makes. An applied change shows in the screen when `honourChanges`
// is set, as on a system that carries changes out.
class DisplayModesDouble final : public DisplayModes
{
public:
    struct Call
    {
        enum class Kind { Read, Enumerate, Apply } kind;
        int index = -1;            // Enumerate: the mode number asked for
        DisplayModeRecord record;  // Apply: the record passed; Enumerate: the record after the call
        bool result = false;
    };

    ScreenMetrics screen;
    std::vector<DisplayModeRecord> modes;
    bool honourChanges = true;
    std::vector<Call> calls;

    ScreenMetrics currentMetrics() override
    {
        calls.push_back({Call::Kind::Read, -1, {}, true});
        return screen;
    }

    bool enumerateMode(int index, DisplayModeRecord &record) override
    {
        const bool found = index >= 0 && index < static_cast<int>(modes.size());
        if (found) {
            const DisplayModeRecord &mode = modes[static_cast<std::size_t>(index)];
            record.width = mode.width;
            record.height = mode.height;
            record.bitsPerPixel = mode.bitsPerPixel;
        }
        calls.push_back({Call::Kind::Enumerate, index, record, found});
        return found;
    }

    bool applyMode(const DisplayModeRecord &record) override
    {
        calls.push_back({Call::Kind::Apply, -1, record, honourChanges});
        if (!honourChanges)
            return false;
        if (record.fields & DM_PELSWIDTH)
            screen.width = record.width;
        if (record.fields & DM_PELSHEIGHT)
            screen.height = record.height;
        if (record.fields & DM_BITSPERPEL)
            screen.bitsPerPixel = record.bitsPerPixel;
        return true;
    }

    std::vector<Call> callsOf(Call::Kind kind) const
    {
        std::vector<Call> out;
        for (const Call &call : calls) {
            if (call.kind == kind)
                out.push_back(call);
        }
        return out;
    }
};
