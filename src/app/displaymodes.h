#pragma once

#include <cstdint>
#include <memory>

// Bits of DisplayModeRecord::fields: which members a change names. Only width and height are
// ever named by the guard; the values are those of the record layout the guard was designed
// around, so a mask read back in a log means the same thing everywhere.
inline constexpr std::uint32_t DM_BITSPERPEL = 0x00040000;
inline constexpr std::uint32_t DM_PELSWIDTH = 0x00080000;
inline constexpr std::uint32_t DM_PELSHEIGHT = 0x00100000;

// One display mode as enumeration fills it and a change reads it. Enumeration fills width,
// height and bits per pixel and leaves `fields` alone; a change applies only the members that
// `fields` names.
struct DisplayModeRecord
{
    std::uint32_t fields = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// What the screen shows now.
struct ScreenMetrics
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// The display services the guard works through: read the screen, enumerate the modes by
// number (the same call re-reads one mode by its number), apply a change.
class DisplayModes
{
public:
    virtual ~DisplayModes() = default;

    virtual ScreenMetrics currentMetrics() = 0;
    // Fills `record` with mode number `index` (from 0) and returns true, or returns false when
    // the number is past the last mode; `record` is then left as it was.
    virtual bool enumerateMode(int index, DisplayModeRecord &record) = 0;
    // Changes the display to the members of `record` that `fields` names. True when the
    // change was carried out.
    virtual bool applyMode(const DisplayModeRecord &record) = 0;
};

// The layer the guard uses. By default the system's own (created on first use): XRandR when
// the program runs on an X display, otherwise one that reads the screen through the window
// system and offers no modes. Tests put a double in place; null goes back to the default.
DisplayModes &CurrentDisplayModes();
void SetDisplayModes(std::unique_ptr<DisplayModes> modes);

// The system's own layer for the platform the application runs on.
std::unique_ptr<DisplayModes> CreateSystemDisplayModes();
