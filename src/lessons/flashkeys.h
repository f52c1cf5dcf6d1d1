#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

// A key as movies see it: Key.getCode gives `code` (the Windows virtual-key code the original
// player reports), Key.getAscii gives `ascii` (the character typed, 0 for keys that type none).
struct FlashKey
{
    int code = 0;
    int ascii = 0;
};

// The codes for a key event. Punctuation keys are told apart by where they sit on the keyboard
// (`scanCode`, an X11 key code), so the same key gives the same code on the ABNT2 and the US
// layouts, as on Windows; without a scan code (synthetic events) by the key Qt names, taking an
// ABNT2 keyboard.
FlashKey flashKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text, quint32 scanCode);
FlashKey flashKeyFor(const QKeyEvent &event);
