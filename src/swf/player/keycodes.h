#pragma once

#include <cstdint>

// Key codes as the original player numbers them (Key.getCode, clip key events).
namespace swf::keys {

constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Shift = 16, Control = 17, Alt = 18, CapsLock = 20,
                  Escape = 27, Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
                  Right = 39, Down = 40, Insert = 45, Delete = 46, F1 = 112;

// The code of the key that types `c` on a US keyboard (a letter's capital), 0 for none.
constexpr uint8_t codeForChar(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return uint8_t(c);
    switch (c) {
    case ' ': return Space;
    case '\r':
    case '\n': return Enter;
    case '\t': return Tab;
    case '\b': return Backspace;
    case 0x1b: return Escape;
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    default: return 0;
    }
}

} // namespace swf::keys
