// Buttons under the pointer: which button the pointer is over, the state each button shows,
// and the actions of each change of state.

#include "hittest.h"
#include "keycodes.h"
#include "player.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace swf {

namespace {

// The changes of state a DefineButton2 action can be bound to. A button is idle (pointer
// away, up), over-up, over-down (pressed, pointer on it) or out-down (pressed, pointer
// dragged away). Menu buttons (track as menu) go from over-down straight to idle when the
// pointer leaves, and take a press that began elsewhere as the pointer comes over them.
enum Condition : uint16_t {
    IdleToOverUp = 1 << 0,
    OverUpToIdle = 1 << 1,
    OverUpToOverDown = 1 << 2,
    OverDownToOverUp = 1 << 3, // released on the button: a plain DefineButton's actions
    OverDownToOutDown = 1 << 4,
    OutDownToOverDown = 1 << 5,
    OutDownToIdle = 1 << 6,    // released away from it
    IdleToOverDown = 1 << 7,
    OverDownToIdle = 1 << 8,
};

bool matches(const ButtonCondAction &a, uint16_t condition)
{
    switch (condition) {
    case IdleToOverUp: return a.condIdleToOverUp;
    case OverUpToIdle: return a.condOverUpToIdle;
    case OverUpToOverDown: return a.condOverUpToOverDown;
    case OverDownToOverUp: return a.condOverDownToOverUp;
    case OverDownToOutDown: return a.condOverDownToOutDown;
    case OutDownToOverDown: return a.condOutDownToOverDown;
    case OutDownToIdle: return a.condOutDownToIdle;
    case IdleToOverDown: return a.condIdleToOverDown;
    case OverDownToIdle: return a.condOverDownToIdle;
    default: return false;
    }
}

// The DefineButtonSound slot of a change, or -1: over-up to idle, idle to over-up, over-up to
// over-down, over-down to over-up.
int soundSlot(uint16_t condition)
{
    switch (condition) {
    case OverUpToIdle: return 0;
    case IdleToOverUp: return 1;
    case OverUpToOverDown:
    case IdleToOverDown: return 2;
    case OverDownToOverUp: return 3;
    default: return -1;
    }
}

// The event of version 6 (onRollOver...) that a change of state is.
ClipEventKind eventOf(uint16_t condition)
{
    switch (condition) {
    case IdleToOverUp: return ClipEventKind::RollOver;
    case OverUpToIdle: return ClipEventKind::RollOut;
    case OverUpToOverDown: return ClipEventKind::Press;
    case OverDownToOverUp: return ClipEventKind::Release;
    case OverDownToOutDown: return ClipEventKind::DragOut;
    case OutDownToOverDown: return ClipEventKind::DragOver;
    case OutDownToIdle: return ClipEventKind::ReleaseOutside;
    case IdleToOverDown: return ClipEventKind::DragOver;
    case OverDownToIdle: return ClipEventKind::DragOut;
    default: return ClipEventKind::Press;
    }
}

// The clip events that make a clip take the pointer as a button does.
constexpr uint32_t PointerEvents = ClipEvent::Press | ClipEvent::Release | ClipEvent::ReleaseOutside
                                   | ClipEvent::RollOver | ClipEvent::RollOut | ClipEvent::DragOver
                                   | ClipEvent::DragOut;

bool inState(const ButtonRecord &r, ButtonVisual state)
{
    switch (state) {
    case ButtonVisual::Up: return r.buttonStateUp;
    case ButtonVisual::Over: return r.buttonStateOver;
    case ButtonVisual::Down: return r.buttonStateDown;
    }
    return false;
}

const ButtonCharacter &buttonOf(const DisplayObject &obj)
{
    return *static_cast<const ButtonCharacter *>(obj.character);
}

bool isButton(const DisplayObject &obj)
{
    return obj.character && obj.character->kind == CharacterKind::Button;
}

bool tracksAsMenu(const DisplayObject &obj)
{
    if (!isButton(obj))
        return false;
    const ButtonCharacter &b = buttonOf(obj);
    return b.button2 && b.button2->trackAsMenu;
}

} // namespace

void Player::mouseMove(double x, double y)
{
    const bool moved = !m_pointerInside || x != m_pointerX || y != m_pointerY;
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    if (m_dragSerial)
        dragFollow();
    if (moved) {
        queueBroadcast(ClipEventKind::MouseMove);
        hideFocusHighlight(); // the mouse is in use: the keyboard's rectangle goes
    }
    // The mouse events' scripts run before the pointer is tracked over the buttons: a clip that
    // onMouseDown moves away from the pointer is not pressed, the one it uncovers is.
    runQueuedActions();
    pointer(PointerEvent::Move);
    textPointer(PointerEvent::Move);
}

void Player::mouseDown(double x, double y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    hideFocusHighlight();
    queueBroadcast(ClipEventKind::MouseDown);
    runQueuedActions(); // as for a move
    pointer(PointerEvent::Down);
    // A button under the pointer takes the press before any field below it.
    if (!m_pressed)
        textPointer(PointerEvent::Down);
}

void Player::mouseUp(double x, double y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    if (m_dragSerial)
        dragFollow();
    hideFocusHighlight();
    queueBroadcast(ClipEventKind::MouseUp);
    runQueuedActions(); // as for a move
    textPointer(PointerEvent::Up);
    pointer(PointerEvent::Up);
}

void Player::keyDown(uint8_t keyCode, uint8_t ascii, std::u16string_view typed)
{
    keyEvent(true, keyCode, ascii, typed);
}

void Player::keyUp(uint8_t keyCode, uint8_t ascii)
{
    keyEvent(false, keyCode, ascii);
}

// The codes 1..19 a button's key-press condition uses for keys that type no character.
static uint8_t buttonKeyCode(uint8_t keyCode, uint8_t ascii)
{
    switch (keyCode) {
    case 37: return 1;  // left
    case 39: return 2;  // right
    case 36: return 3;  // home
    case 35: return 4;  // end
    case 45: return 5;  // insert
    case 46: return 6;  // delete
    case 8: return 8;   // backspace
    case 13: return 13; // enter
    case 38: return 14; // up
    case 40: return 15; // down
    case 33: return 16; // page up
    case 34: return 17; // page down
    case 9: return 18;  // tab
    case 27: return 19; // escape
    default: return ascii >= 32 && ascii < 127 ? ascii : 0;
    }
}

void Player::keyEvent(bool down, uint8_t keyCode, uint8_t ascii, std::u16string_view typed)
{
    m_keysDown[keyCode] = down;
    if (down) {
        m_lastKey = keyCode;
        m_lastAscii = ascii;
    }
    queueBroadcast(down ? ClipEventKind::KeyDown : ClipEventKind::KeyUp, keyCode, ascii);
    if (down) {
        const uint8_t code = buttonKeyCode(keyCode, ascii);
        if (code) {
            // Clip events for one key, and the first button (top level down, topmost depth
            // first) whose condition names it.
            queueBroadcast(ClipEventKind::KeyPress, code, ascii);
            for (auto lv = m_levels.rbegin(); lv != m_levels.rend(); ++lv) {
                if (lv->second.timeline
                    && buttonKeyPress(lv->second.timeline->m_list, lv->second.timeline.get(), code, 0))
                    break;
            }
        }
        if (keyCode == keys::Enter || keyCode == keys::Space)
            pressFocused();
        if (!typed.empty()) {
            m_typed.emplace_back(typed);
            QueuedActions q;
            q.kind = QueuedKind::Typing;
            queue(std::move(q));
        }
    }
    runQueuedActions();
}

bool Player::pressFocused()
{
    const DisplayObject *focused = focusedObject();
    if (!focused || focused->text)
        return false;
    const std::optional<ButtonHit> hit = findButtonBySerial(focused->serial);
    if (!hit || (hit->button->character->kind != CharacterKind::Button && !clipTakesPointer(*hit->button)))
        return false;
    buttonChange(*hit, OverUpToOverDown, ButtonVisual::Down);
    buttonChange(*hit, OverDownToOverUp, m_hovered == focused->serial ? ButtonVisual::Over : ButtonVisual::Up);
    return true;
}

void Player::focusRoll(DisplayObject &obj, bool over)
{
    if (obj.serial == m_hovered || obj.serial == m_pressed)
        return;
    const std::optional<ButtonHit> hit = findButtonBySerial(obj.serial);
    if (!hit || (!isButton(obj) && !clipTakesPointer(obj)))
        return;
    if (over)
        buttonChange(*hit, IdleToOverUp, ButtonVisual::Over);
    else
        buttonChange(*hit, OverUpToIdle, ButtonVisual::Up);
}

bool Player::clipTakesPointer(const DisplayObject &obj)
{
    return m_scriptHost && obj.timeline
           && ((obj.clipActions && (obj.clipActions->allEventFlags & PointerEvents)) || m_scriptHost->handlesPointer(*this, obj))
           && m_scriptHost->pointerEnabled(*this, obj);
}

bool Player::buttonKeyPress(DisplayList &list, TimelineInstance *owner, uint8_t code, int nesting)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DisplayObject &obj = it->second;
        if (obj.timeline && buttonKeyPress(obj.timeline->m_list, obj.timeline.get(), code, nesting + 1))
            return true;
        if (!isButton(obj) || !buttonOf(obj).button2)
            continue;
        bool found = false;
        for (const ButtonCondAction &a : buttonOf(obj).button2->actions) {
            if (a.condKeyPress == code) {
                queue(QueuedActions{owner, owner->aliveToken(), &a.actions, QueuedKind::ButtonAction, &obj, obj.alive,
                                    ClipEventKind::KeyPress, code});
                found = true;
            }
        }
        if (found)
            return true;
    }
    return false;
}

// Every clip (and, for keys and the mouse, the listeners) hears of it, from the top level and
// depth down as the original player goes through its list of objects.
void Player::queueBroadcast(ClipEventKind kind, uint8_t keyCode, uint8_t ascii)
{
    if (!m_scriptHost)
        return;
    for (auto lv = m_levels.rbegin(); lv != m_levels.rend(); ++lv) {
        if (lv->second.timeline) {
            broadcastIn(lv->second.timeline->m_list, kind, keyCode, ascii, 0);
            queueClipEvent(lv->second, kind, keyCode, ascii);
        }
    }
    if (kind != ClipEventKind::KeyPress)
        queueListeners(kind, keyCode, ascii);
}

void Player::broadcastIn(DisplayList &list, ClipEventKind kind, uint8_t keyCode, uint8_t ascii, int nesting)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return;
    // Newest first, whatever the depths (clips made later hear of it earlier); what a clip
    // holds before the clip itself.
    std::vector<DisplayObject *> clips;
    for (auto &[depth, obj] : list) {
        if (obj.timeline && !obj.leaving)
            clips.push_back(&obj);
    }
    std::sort(clips.begin(), clips.end(), [](const DisplayObject *a, const DisplayObject *b) { return a->serial > b->serial; });
    for (DisplayObject *obj : clips) {
        broadcastIn(obj->timeline->m_list, kind, keyCode, ascii, nesting + 1);
        queueClipEvent(*obj, kind, keyCode, ascii);
    }
}

// Key and Mouse listeners: an event method call with no object.
void Player::queueListeners(ClipEventKind kind, uint8_t keyCode, uint8_t ascii)
{
    if (!m_scriptHost || !m_scriptHost->wantsEventMethods())
        return;
    QueuedActions q;
    q.kind = QueuedKind::EventMethod;
    q.timeline = m_root;
    q.alive = m_root->aliveToken();
    q.event = kind;
    q.keyCode = keyCode;
    q.ascii = ascii;
    queue(std::move(q));
}

void Player::mouseLeave()
{
    m_pointerInside = false;
    pointer(PointerEvent::Move);
}

bool Player::pointerOverButton() const
{
    return m_pointerInside && (m_pressed ? m_pressedInside : m_hovered != 0);
}

const DisplayObject *Player::buttonAt(double x, double y)
{
    const std::optional<ButtonHit> hit = findButton(x, y);
    return hit ? hit->button : nullptr;
}

void Player::pointer(PointerEvent event)
{
    // Movies without buttons (most animations) skip the search altogether.
    if (!m_hasButtons && !m_scriptHost) {
        m_mouseDown = event == PointerEvent::Down ? true : event == PointerEvent::Up ? false : m_mouseDown;
        return;
    }
    std::optional<ButtonHit> target;
    if (m_pointerInside)
        target = findButton(m_pointerX, m_pointerY);
    const uint64_t targetSerial = target ? target->button->serial : 0;

    if (event == PointerEvent::Down) {
        m_mouseDown = true;
        if (target) {
            // Pressed without a move onto it first (a touch, or a button that came under a
            // still pointer): it goes over first.
            if (m_hovered != targetSerial) {
                if (const auto old = findButtonBySerial(m_hovered))
                    buttonChange(*old, OverUpToIdle, ButtonVisual::Up);
                buttonChange(*target, IdleToOverUp, ButtonVisual::Over);
            }
            buttonChange(*target, OverUpToOverDown, ButtonVisual::Down);
            m_pressed = targetSerial;
            m_pressedInside = true;
            m_hovered = 0;
        }
    } else {
        if (m_pressed) {
            if (const auto pressed = findButtonBySerial(m_pressed)) {
                const bool inside = targetSerial == m_pressed;
                if (!inside && tracksAsMenu(*pressed->button)) {
                    buttonChange(*pressed, OverDownToIdle, ButtonVisual::Up);
                    m_pressed = 0;
                } else if (inside != m_pressedInside) {
                    if (inside)
                        buttonChange(*pressed, OutDownToOverDown, ButtonVisual::Down);
                    else
                        buttonChange(*pressed, OverDownToOutDown, ButtonVisual::Over);
                    m_pressedInside = inside;
                }
            } else {
                m_pressed = 0; // gone from the display list while held
            }
        }
        // A release where no move was seen first: the drag above has put the button in or out.
        if (event == PointerEvent::Up) {
            m_mouseDown = false;
            if (const auto pressed = findButtonBySerial(m_pressed)) {
                if (m_pressedInside) {
                    buttonChange(*pressed, OverDownToOverUp, ButtonVisual::Over);
                    m_hovered = m_pressed;
                } else {
                    buttonChange(*pressed, OutDownToIdle, ButtonVisual::Up);
                }
            }
            m_pressed = 0;
        }
        if (!m_pressed) {
            if (m_mouseDown) {
                // Held down since a press elsewhere: only a menu button takes it.
                if (target && tracksAsMenu(*target->button)) {
                    buttonChange(*target, IdleToOverDown, ButtonVisual::Down);
                    m_pressed = targetSerial;
                    m_pressedInside = true;
                }
            } else if (targetSerial != m_hovered) {
                if (const auto old = findButtonBySerial(m_hovered))
                    buttonChange(*old, OverUpToIdle, ButtonVisual::Up);
                if (target)
                    buttonChange(*target, IdleToOverUp, ButtonVisual::Over);
                m_hovered = targetSerial;
            }
        }
    }

    // The actions run now, before anything is painted. What they change (a jump to another
    // scene puts new buttons under the pointer) is looked at once more.
    const uint64_t before = m_changes;
    const bool queued = !m_actionQueue.empty() || !m_constructQueue.empty();
    runQueuedActions();
    if (queued && m_changes != before && event != PointerEvent::Recheck)
        pointer(PointerEvent::Recheck);
}

void Player::buttonChange(const ButtonHit &hit, uint16_t condition, ButtonVisual show)
{
    DisplayObject &obj = *hit.button;
    if (!isButton(obj)) {
        // A clip that takes the pointer: its events, no states to show.
        queueClipEvent(obj, eventOf(condition));
        return;
    }
    const ButtonCharacter &button = buttonOf(obj);
    const size_t queuedBefore = m_actionQueue.size();
    if (obj.buttonShown != show)
        showButtonState(obj, show, hit.nesting);
    if (button.sounds) {
        const int slot = soundSlot(condition);
        if (slot >= 0) {
            const ButtonSound &s = button.sounds->sounds[size_t(slot)];
            // In the button's own movie; heard as the sound of the clip the button is in.
            const Character *c = s.soundId ? character(button, s.soundId) : nullptr;
            if (c && c->kind == CharacterKind::Sound)
                m_sound->startSound(*static_cast<const SoundCharacter *>(c), s.soundInfo,
                                    obj.parent ? soundGroup(*obj.parent) : nullptr);
        }
    }
    if (!hit.parent)
        return;
    if (button.button2) {
        for (const ButtonCondAction &a : button.button2->actions) {
            if (matches(a, condition))
                queue(QueuedActions{hit.parent, hit.parent->aliveToken(), &a.actions, QueuedKind::ButtonAction, &obj,
                                    obj.alive, eventOf(condition)});
        }
    } else if (button.button1 && condition == OverDownToOverUp) {
        queue(QueuedActions{hit.parent, hit.parent->aliveToken(), &button.button1->actions, QueuedKind::ButtonAction,
                            &obj, obj.alive, eventOf(condition)});
    }
    // Then the button's own event method (version 6 buttons are objects).
    if (m_scriptHost && m_scriptHost->wantsEventMethods())
        queue(QueuedActions{hit.parent, hit.parent->aliveToken(), nullptr, QueuedKind::EventMethod, &obj, obj.alive,
                            eventOf(condition)});
    // What the old state showed and an unload handler kept goes once the change's actions have
    // run: they still find it, at its negative depth.
    std::stable_partition(m_actionQueue.begin() + std::ptrdiff_t(std::min(queuedBefore, m_actionQueue.size())),
                          m_actionQueue.end(), [](const QueuedActions &q) { return q.kind != QueuedKind::Discard; });
}

// The characters of a state; those that the state before showed too, at the same depth and
// place, stay as they are (a sprite in both runs on).
void Player::showButtonState(DisplayObject &obj, ButtonVisual state, int nesting)
{
    if (!obj.buttonState)
        obj.buttonState = std::make_unique<DisplayList>();
    obj.buttonShown = state;
    const ButtonCharacter &button = buttonOf(obj);
    std::map<int32_t, DisplayObject> wanted;
    if (button.records) {
        for (const ButtonRecord &r : *button.records) {
            // A state's characters stand one above their record's depth: a clip there reads
            // getDepth() as its record's depth less 16383.
            const int32_t depth = int32_t(r.placeDepth) + 1;
            if (!inState(r, state) || wanted.count(depth))
                continue;
            DisplayObject child;
            child.depth = depth;
            child.character = character(button, r.characterId);
            if (!child.character || child.character->kind == CharacterKind::Font
                || child.character->kind == CharacterKind::Sound)
                continue;
            child.holder = &obj;
            child.matrix = Affine::from(r.placeMatrix);
            if (r.colorTransform)
                child.cxform = ColorTransform::from(*r.colorTransform);
            else if (button.buttonCxform)
                child.cxform = ColorTransform::from(*button.buttonCxform);
            wanted.emplace(depth, std::move(child));
        }
    }
    DisplayList &list = *obj.buttonState;
    std::vector<int32_t> leaving;
    for (auto &[depth, shown] : list) {
        if (shown.leaving)
            continue;
        const auto w = wanted.find(depth);
        const bool keep = w != wanted.end() && w->second.character == shown.character
                          && w->second.matrix == shown.matrix && w->second.cxform == shown.cxform;
        if (keep)
            wanted.erase(w);
        else
            leaving.push_back(depth);
    }
    // Those that go are removed as from a timeline: a clip with an unload handler stays a
    // while at a negative depth, where for..in still finds it.
    for (const int32_t depth : leaving) {
        if (const auto it = list.find(depth); it != list.end())
            removeAt(list, it);
    }
    for (auto &[depth, child] : wanted)
        placeIn(list, nullptr, std::move(child), nesting + 1);
}

std::optional<Player::ButtonHit> Player::findButton(double x, double y)
{
    ButtonHit hit;
    for (auto lv = m_levels.rbegin(); lv != m_levels.rend(); ++lv) {
        DisplayObject &level = lv->second;
        if (!level.timeline || !level.visible)
            continue;
        const std::optional<Point> local = unmap(level.matrix, Point{x, y});
        if (local && findButtonIn(level.timeline->m_list, level.timeline.get(), local->x, local->y, 0, hit))
            return hit;
    }
    return std::nullopt;
}

// Topmost first. Buttons inside sprites count where the sprites put them; anything that is
// not a button (a shape drawn over a button) does not take the pointer from it.
bool Player::findButtonIn(DisplayList &list, TimelineInstance *owner, double x, double y, int nesting, ButtonHit &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    // Clip layers nest: one that starts inside another's range is cut by it, and the outer one
    // stays in force as long as the inner one does. Each object is hidden outside every clip
    // layer from the innermost acting on it outwards.
    struct ClipLayer
    {
        const DisplayObject *clip;
        int outer; // the clip layer it lies in, or -1
    };
    std::vector<ClipLayer> clips;
    std::unordered_map<uint16_t, int> innermost; // by depth, for objects under a clip layer
    std::vector<int> open;
    for (const auto &[depth, obj] : list) {
        while (!open.empty() && clips[size_t(open.back())].clip->clipDepth < depth)
            open.pop_back();
        if (obj.clipDepth > 0) {
            clips.push_back(ClipLayer{&obj, open.empty() ? -1 : open.back()});
            open.push_back(int(clips.size()) - 1);
        } else if (!open.empty()) {
            innermost[depth] = open.back();
        }
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DisplayObject &obj = it->second;
        if (obj.clipDepth > 0 || !obj.character || !obj.visible || obj.isMask || obj.leaving)
            continue;
        const bool button = obj.character->kind == CharacterKind::Button;
        if (!button && !obj.timeline)
            continue;
        const std::optional<Point> local = unmap(obj.matrix, Point{x, y});
        if (!local)
            continue;
        ButtonHit inner;
        bool hit = false;
        if (button) {
            // A button a script turned off (enabled = false) lets the pointer through.
            if (m_scriptHost && !m_scriptHost->pointerEnabled(*this, obj))
                continue;
            // Buttons inside what its state shows (a clip of buttons) take the pointer first.
            hit = obj.buttonState && findButtonIn(*obj.buttonState, nullptr, local->x, local->y, nesting + 1, inner);
            if (!hit) {
                hit = characterContains(*this, obj.character, 0, *local, nesting + 1);
                inner = ButtonHit{&obj, owner, nesting};
            }
        } else if (clipTakesPointer(obj)) {
            // A clip with press or roll events takes the pointer itself, over what it holds.
            hit = objectContains(*this, obj, Point{x, y}, nesting + 1);
            inner = ButtonHit{&obj, owner, nesting};
        } else {
            hit = findButtonIn(obj.timeline->m_list, obj.timeline.get(), local->x, local->y, nesting + 1, inner);
        }
        if (!hit)
            continue;
        bool masked = false;
        const auto under = innermost.find(it->first);
        for (int c = under == innermost.end() ? -1 : under->second; c >= 0 && !masked; c = clips[size_t(c)].outer)
            masked = !objectContains(*this, *clips[size_t(c)].clip, Point{x, y}, nesting + 1);
        if (!masked) {
            out = inner;
            return true;
        }
    }
    return false;
}

std::optional<Player::ButtonHit> Player::findButtonBySerial(uint64_t serial)
{
    ButtonHit hit;
    if (!serial)
        return std::nullopt;
    for (auto &[n, level] : m_levels) {
        if (level.timeline && findSerialIn(level.timeline->m_list, level.timeline.get(), serial, 0, hit))
            return hit;
    }
    return std::nullopt;
}

bool Player::findSerialIn(DisplayList &list, TimelineInstance *owner, uint64_t serial, int nesting, ButtonHit &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    for (auto &[depth, obj] : list) {
        if (obj.serial == serial) {
            if (!obj.character || (obj.character->kind != CharacterKind::Button && !obj.timeline))
                return false;
            out = ButtonHit{&obj, owner, nesting};
            return true;
        }
        if (obj.timeline && findSerialIn(obj.timeline->m_list, obj.timeline.get(), serial, nesting + 1, out))
            return true;
        if (obj.buttonState && findSerialIn(*obj.buttonState, nullptr, serial, nesting + 1, out))
            return true;
    }
    return false;
}

} // namespace swf
