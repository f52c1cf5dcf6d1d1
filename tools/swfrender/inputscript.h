#pragma once

// Pointer and key events to feed a movie as it plays, read from a JSON file in the form of the
// reference set's input.json: a list of {"type": "MouseMove", "pos": [x, y]}, "MouseDown" and
// "MouseUp" (with "btn"), "KeyDown" and "KeyUp" (with "key": {"Char": "a"} or a key name),
// "TextInput", "FocusLost" (the window's) and "Wait"; Tab moves the focus through the movie, the
// right button only takes the focus rectangle away. After each tick the events up to the next
// Wait are fed, before the picture is taken: the Wait itself stands for that tick, and a frame's
// scripts run before the events that follow it (as the reference pictures and traces were made).

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace swf {
class Player;
}

class InputScript
{
public:
    struct Event
    {
        enum class Type : uint8_t { Wait, MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, TextInput, SecondaryButton, FocusLost };
        Type type = Type::Wait;
        double x = 0; // stage pixels
        double y = 0;
        uint8_t keyCode = 0;
        uint8_t ascii = 0;
        std::u16string text; // TextInput: what the key typed
    };

    // False with a message when the file cannot be read or is not such a list.
    bool load(const QString &path, QString *error);
    bool parse(const QByteArray &json, QString *error);
    // Feeds the events before the next Wait (and takes the Wait).
    void feed(swf::Player &player);
    bool done() const { return m_next >= m_events.size(); }
    const std::vector<Event> &events() const { return m_events; }

private:
    std::vector<Event> m_events;
    size_t m_next = 0;
};
