#include "inputscript.h"

#include "player/keycodes.h"
#include "player/player.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A key as the file names it: {"Char": "a"} or {"Named": "ArrowLeft"}-like names.
bool keyOf(const QJsonValue &v, uint8_t *code, uint8_t *ascii)
{
    namespace k = swf::keys;
    const QJsonObject o = v.toObject();
    if (o.contains(QLatin1String("Char"))) {
        const QString c = o.value(QLatin1String("Char")).toString();
        if (c.size() != 1)
            return false;
        const char32_t ch = c.at(0).unicode();
        *code = k::codeForChar(ch);
        *ascii = ch < 128 ? uint8_t(ch) : 0;
        return *code != 0;
    }
    if (o.contains(QLatin1String("Numpad"))) {
        // Keypad digits have codes of their own (96 for 0) and type the digit.
        const QString c = o.value(QLatin1String("Numpad")).toString();
        if (c.size() != 1 || c.at(0) < QLatin1Char('0') || c.at(0) > QLatin1Char('9'))
            return false;
        *code = uint8_t(96 + (c.at(0).unicode() - '0'));
        *ascii = uint8_t(c.at(0).unicode());
        return true;
    }
    const QString name = o.isEmpty() ? v.toString() : o.begin().value().toString();
    static const struct
    {
        const char *name;
        uint8_t code;
        uint8_t ascii;
    } named[] = {{"Left", k::Left, 0},        {"ArrowLeft", k::Left, 0},   {"Right", k::Right, 0},
                 {"ArrowRight", k::Right, 0}, {"Up", k::Up, 0},            {"ArrowUp", k::Up, 0},
                 {"Down", k::Down, 0},        {"ArrowDown", k::Down, 0},   {"Enter", k::Enter, 13},
                 {"Return", k::Enter, 13},    {"Escape", k::Escape, 27},   {"Backspace", k::Backspace, 8},
                 {"Tab", k::Tab, 9},          {"Space", k::Space, ' '},    {"Shift", k::Shift, 0},
                 {"Control", k::Control, 0},  {"Alt", k::Alt, 0},          {"Home", k::Home, 0},
                 {"End", k::End, 0},          {"PageUp", k::PageUp, 0},    {"PageDown", k::PageDown, 0},
                 {"Insert", k::Insert, 0},    {"Delete", k::Delete, 127}};
    for (const auto &n : named) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *code = n.code;
            *ascii = n.ascii;
            return true;
        }
    }
    return false;
}

} // namespace

bool InputScript::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return parse(f.readAll(), error);
}

bool InputScript::parse(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        *error = QStringLiteral("input is not a JSON list of events: %1").arg(pe.errorString());
        return false;
    }
    m_events.clear();
    m_next = 0;
    const QJsonArray list = doc.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        const QString type = o.value(QLatin1String("type")).toString();
        Event e;
        if (type == QLatin1String("Wait")) {
            e.type = Event::Type::Wait;
        } else if (type == QLatin1String("MouseMove") || type == QLatin1String("MouseDown")
                   || type == QLatin1String("MouseUp")) {
            e.type = type == QLatin1String("MouseMove")   ? Event::Type::MouseMove
                     : type == QLatin1String("MouseDown") ? Event::Type::MouseDown
                                                          : Event::Type::MouseUp;
            const QJsonArray pos = o.value(QLatin1String("pos")).toArray();
            if (pos.size() != 2) {
                *error = QStringLiteral("event %1: %2 wants \"pos\": [x, y]").arg(i).arg(type);
                return false;
            }
            e.x = pos.at(0).toDouble();
            e.y = pos.at(1).toDouble();
            // Only the left button works a movie; the right one opens the player's menu.
            if (e.type != Event::Type::MouseMove && o.contains(QLatin1String("btn"))
                && o.value(QLatin1String("btn")).toString() != QLatin1String("Left")) {
                if (o.value(QLatin1String("btn")).toString() != QLatin1String("Right"))
                    continue;
                e.type = Event::Type::SecondaryButton;
            }
        } else if (type == QLatin1String("KeyDown") || type == QLatin1String("KeyUp")) {
            e.type = type == QLatin1String("KeyDown") ? Event::Type::KeyDown : Event::Type::KeyUp;
            if (!keyOf(o.value(QLatin1String("key")), &e.keyCode, &e.ascii)) {
                *error = QStringLiteral("event %1: unknown key").arg(i);
                return false;
            }
        } else if (type == QLatin1String("TextInput")) {
            // What a key typed, after its KeyDown: it goes into the field with the focus.
            e.type = Event::Type::TextInput;
            e.text = o.value(QLatin1String("codepoint")).toString().toStdU16String();
            if (e.text.empty()) {
                *error = QStringLiteral("event %1: TextInput wants a \"codepoint\"").arg(i);
                return false;
            }
        } else if (type == QLatin1String("FocusLost")) {
            e.type = Event::Type::FocusLost; // the window's keyboard went elsewhere
        } else if (type == QLatin1String("FocusGained")) {
            continue;
        } else {
            *error = QStringLiteral("event %1: unknown type \"%2\"").arg(i).arg(type);
            return false;
        }
        m_events.push_back(e);
    }
    return true;
}

void InputScript::feed(swf::Player &player)
{
    while (m_next < m_events.size()) {
        const Event &e = m_events[m_next++];
        const double x = e.x * 20;
        const double y = e.y * 20;
        switch (e.type) {
        case Event::Type::Wait:
            return;
        case Event::Type::MouseMove:
            player.mouseMove(x, y);
            break;
        case Event::Type::MouseDown:
            player.mouseDown(x, y);
            break;
        case Event::Type::MouseUp:
            player.mouseUp(x, y);
            break;
        case Event::Type::KeyDown: {
            // The text the key typed comes as the TextInput after it, and goes with the key, as
            // the Flash control hands it over.
            std::u16string typed;
            if (m_next < m_events.size() && m_events[m_next].type == Event::Type::TextInput)
                typed = m_events[m_next++].text;
            player.keyDown(e.keyCode, e.ascii, typed);
            // Tab moves the focus, as the Flash control does with it (Shift held: backwards).
            if (e.keyCode == swf::keys::Tab)
                player.tabFocus(player.keyIsDown(swf::keys::Shift));
            break;
        }
        case Event::Type::KeyUp:
            player.keyUp(e.keyCode, e.ascii);
            break;
        case Event::Type::TextInput: // without a key before it
            player.typeText(e.text);
            break;
        case Event::Type::SecondaryButton:
            player.secondaryButton();
            break;
        case Event::Type::FocusLost:
            player.focusLost();
            break;
        }
    }
}
