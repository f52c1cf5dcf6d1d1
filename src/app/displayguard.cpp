#include "displayguard.h"

#include "messagedialogs.h"
#include "scaledscreen.h"
#include "tapplication.h"

#include <QLoggingCategory>
#include <QString>

#include <array>

Q_LOGGING_CATEGORY(lcGuard, "lumora.guard")

bool ModeChanged = false;
std::int32_t SavedWidth = 0;
std::int32_t SavedHeight = 0;
std::int32_t CurrentModeIndex = 0;
DisplayModeRecord ModeRecord;

const char *const ColourMessageText =
    "O numero de cores do seu monitor é inferior ao recomendado. Recomenda-se 65536 cores ou superior.";
const char *const ResolutionMessageText = "Seu monitor nao suporta a resolucao minima !";
const char *const SwitchQuestionText = "A resolução do seu monitor será alterada para 800x600. Continuar ?";

namespace {
// The course's screens are drawn for this display.
constexpr std::int32_t RequiredWidth = 800;
constexpr std::int32_t RequiredHeight = 600;
constexpr std::int32_t MinimumBitsPerPixel = 16;
// Only the first modes the system lists are looked at.
constexpr int ModeTableCapacity = 20;
// A change names the width and height alone: the depth, refresh rate and the rest of the
// record stay out of it.
constexpr std::uint32_t WidthAndHeight = DM_PELSWIDTH | DM_PELSHEIGHT;

struct ModeTableEntry
{
    std::int32_t width = 0;
    std::int32_t bitsPerPixel = 0;
};

void refuse(const char *message)
{
    if (message)
        ShowMessage(QString::fromUtf8(message));
    if (Application)
        Application->Terminate();
}
} // namespace

void CheckDisplayMode()
{
    // A Wayland session lets no program change the mode; the page is scaled to the output
    // instead, so there is nothing to ask.
    if (ScaledScreen::Active()) {
        qCDebug(lcGuard) << "Wayland session: the display is left as it is, the page scaled by"
                         << ScaledScreen::Factor();
        return;
    }
    DisplayModes &display = CurrentDisplayModes();

    const ScreenMetrics screen = display.currentMetrics();
    SavedWidth = screen.width;
    SavedHeight = screen.height;
    const std::int32_t depth = screen.bitsPerPixel;
    qCDebug(lcGuard) << "screen" << SavedWidth << "x" << SavedHeight << "at" << depth << "bits per pixel";

    std::array<ModeTableEntry, ModeTableCapacity> modeTable{};
    int filled = 0;
    for (int n = 0;; ++n) {
        if (!display.enumerateMode(n, ModeRecord))
            break;
        if (filled == ModeTableCapacity)
            break;
        modeTable[static_cast<std::size_t>(filled++)] = {ModeRecord.width, ModeRecord.bitsPerPixel};
        // The height takes no part: the last mode with this width and depth wins.
        if (ModeRecord.width == SavedWidth && ModeRecord.bitsPerPixel == depth)
            CurrentModeIndex = n;
    }
    qCDebug(lcGuard) << filled << "modes stored; current mode" << CurrentModeIndex;

    if (SavedWidth == RequiredWidth) {
        if (depth < MinimumBitsPerPixel)
            refuse(ColourMessageText);
        return;
    }
    if (depth < MinimumBitsPerPixel) {
        refuse(ColourMessageText);
        return;
    }

    bool qualifies = false;
    for (int k = 0; k < filled && !qualifies; ++k) {
        const ModeTableEntry &entry = modeTable[static_cast<std::size_t>(k)];
        qualifies = entry.width == RequiredWidth || entry.bitsPerPixel == depth;
    }
    if (!qualifies) {
        refuse(ResolutionMessageText);
        return;
    }

    if (!MessageDlgOkCancel(QString::fromUtf8(SwitchQuestionText))) {
        refuse(nullptr);
        return;
    }
    display.enumerateMode(CurrentModeIndex, ModeRecord);
    ModeRecord.fields = WidthAndHeight;
    ModeRecord.width = RequiredWidth;
    ModeRecord.height = RequiredHeight;
    // A change the system does not carry out goes unnoticed: the restore at the end then puts
    // back what is already there.
    const bool applied = display.applyMode(ModeRecord);
    qCDebug(lcGuard) << "switch to 800 x 600" << (applied ? "made" : "not carried out");
    ModeChanged = true;
}

void RestoreDisplayMode()
{
    if (!ModeChanged)
        return;
    DisplayModes &display = CurrentDisplayModes();
    display.enumerateMode(CurrentModeIndex, ModeRecord);
    ModeRecord.fields = WidthAndHeight;
    ModeRecord.width = SavedWidth;
    ModeRecord.height = SavedHeight;
    const bool applied = display.applyMode(ModeRecord);
    qCDebug(lcGuard) << "restore to" << SavedWidth << "x" << SavedHeight << (applied ? "made" : "not carried out");
}
