#include "flashkeys.h"

#include <QKeyEvent>

namespace {

// Windows virtual-key codes of the keys that are not letters or digits.
enum Vk : int {
    Backspace = 8, Tab = 9, Clear = 12, Enter = 13, Shift = 16, Control = 17, Alt = 18, Pause = 19, CapsLock = 20,
    Escape = 27, Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
    Down = 40, Insert = 45, Delete = 46, Numpad0 = 96, Multiply = 106, Add = 107, Subtract = 109, Decimal = 110,
    Divide = 111, F1 = 112, NumLock = 144, ScrollLock = 145,
    Oem1 = 186, OemPlus = 187, OemComma = 188, OemMinus = 189, OemPeriod = 190, Oem2 = 191, Oem3 = 192,
    AbntC1 = 193, AbntC2 = 194, Oem4 = 219, Oem5 = 220, Oem6 = 221, Oem7 = 222, Oem102 = 226,
};

// X11 key codes (evdev + 8) of the punctuation keys, by their place on a PC keyboard.
int vkForScanCode(quint32 scan)
{
    switch (scan) {
    case 49: return Oem3;      // left of 1
    case 20: return OemMinus;
    case 21: return OemPlus;
    case 34: return Oem4;      // US "[", ABNT2 acute
    case 35: return Oem6;      // US "]", ABNT2 "["
    case 51: return Oem5;      // US "\", ABNT2 "]"
    case 47: return Oem1;      // US ";", ABNT2 "ç"
    case 48: return Oem7;      // US "'", ABNT2 tilde
    case 59: return OemComma;
    case 60: return OemPeriod;
    case 61: return Oem2;      // US "/", ABNT2 ";"
    case 94: return Oem102;    // the key left of Z on ISO keyboards ("\" on ABNT2)
    case 97: return AbntC1;    // ABNT2 "/" right of the period
    case 129: return AbntC2;   // ABNT2 keypad "."
    default: return 0;
    }
}

// Punctuation by the key Qt names, on an ABNT2 keyboard.
int vkForQtKey(int key)
{
    switch (key) {
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return Oem3;
    case Qt::Key_Minus: case Qt::Key_Underscore: return OemMinus;
    case Qt::Key_Equal: case Qt::Key_Plus: return OemPlus;
    case Qt::Key_Dead_Acute: case Qt::Key_Dead_Grave: case Qt::Key_acute: case Qt::Key_QuoteLeft: return Oem4;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return Oem6;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return Oem5;
    case Qt::Key_Ccedilla: return Oem1;
    case Qt::Key_Dead_Tilde: case Qt::Key_Dead_Circumflex: case Qt::Key_AsciiTilde: case Qt::Key_AsciiCircum: return Oem7;
    case Qt::Key_Comma: case Qt::Key_Less: return OemComma;
    case Qt::Key_Period: case Qt::Key_Greater: return OemPeriod;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return Oem2;
    case Qt::Key_Backslash: case Qt::Key_Bar: return Oem102;
    case Qt::Key_Slash: case Qt::Key_Question: return AbntC1;
    case Qt::Key_Dead_Diaeresis: return '6';
    default: return 0;
    }
}

// Keys whose code does not depend on the layout.
int fixedVk(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return Numpad0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return Multiply;
        case Qt::Key_Plus: return Add;
        case Qt::Key_Minus: return Subtract;
        case Qt::Key_Period: case Qt::Key_Comma: return Decimal;
        case Qt::Key_Slash: return Divide;
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return F1 + (key - Qt::Key_F1);
    // Shifted digits on a US layout and on ABNT2 alike.
    switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Tab: case Qt::Key_Backtab: return Tab;
    case Qt::Key_Clear: return Clear;
    case Qt::Key_Return: case Qt::Key_Enter: return Enter;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt: case Qt::Key_AltGr: return Alt;
    case Qt::Key_Pause: return Pause;
    case Qt::Key_CapsLock: return CapsLock;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return Space;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    case Qt::Key_NumLock: return NumLock;
    case Qt::Key_ScrollLock: return ScrollLock;
    default: return 0;
    }
}

// Accented letters Qt names by themselves: the code of their base letter's key, as when typed
// through a dead key.
int vkForLatin1Letter(int key)
{
    static const char base[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPs";
    if (key >= 0xC0 && key <= 0xDF && key != 0xD7 && key != 0xC7)
        return base[key - 0xC0];
    return 0;
}

} // namespace

FlashKey flashKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text, quint32 scanCode)
{
    FlashKey k;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    k.code = fixedVk(qtKey, keypad);
    if (!k.code && scanCode)
        k.code = vkForScanCode(scanCode);
    if (!k.code)
        k.code = vkForQtKey(qtKey);
    if (!k.code)
        k.code = vkForLatin1Letter(qtKey);
    // The character typed; keys that type none give the control characters Windows gives them.
    if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        k.ascii = text.at(0).unicode();
    } else {
        switch (qtKey) {
        case Qt::Key_Backspace: k.ascii = 8; break;
        case Qt::Key_Tab: case Qt::Key_Backtab: k.ascii = 9; break;
        case Qt::Key_Return: case Qt::Key_Enter: k.ascii = 13; break;
        case Qt::Key_Escape: k.ascii = 27; break;
        case Qt::Key_Space: k.ascii = 32; break;
        case Qt::Key_Delete: k.ascii = 127; break;
        default: k.ascii = 0; break;
        }
    }
    return k;
}

FlashKey flashKeyFor(const QKeyEvent &event)
{
    return flashKeyFor(event.key(), event.modifiers(), event.text(), event.nativeScanCode());
}
