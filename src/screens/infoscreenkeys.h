#pragma once

#include <QChar>
#include <optional>

class QKeyEvent;

// The character a key press types, as the information screens' key handlers take it: the
// event's text, or Esc for the Escape key on a platform that sends it without text. Keys that
// type nothing (Shift, arrows) give none.
std::optional<QChar> TypedCharacter(const QKeyEvent *event);

inline constexpr char16_t EscapeCharacter = 27;
