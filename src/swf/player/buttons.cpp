// Buttons under the pointer: which button the pointer is over, the state each button shows,
// and the actions of each change of state.

#include "hittest.h"
#include "player.h"

#include <map>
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

bool tracksAsMenu(const DisplayObject &obj)
{
    const ButtonCharacter &b = buttonOf(obj);
    return b.button2 && b.button2->trackAsMenu;
}

} // namespace

void Player::mouseMove(double x, double y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    pointer(PointerEvent::Move);
}

void Player::mouseDown(double x, double y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    pointer(PointerEvent::Down);
}

void Player::mouseUp(double x, double y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_pointerInside = true;
    pointer(PointerEvent::Up);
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
    if (!m_hasButtons)
        return;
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
    const bool queued = !m_actionQueue.empty();
    runQueuedActions();
    if (queued && m_changes != before && event != PointerEvent::Recheck)
        pointer(PointerEvent::Recheck);
}

void Player::buttonChange(const ButtonHit &hit, uint16_t condition, ButtonVisual show)
{
    DisplayObject &obj = *hit.button;
    const ButtonCharacter &button = buttonOf(obj);
    if (obj.buttonShown != show)
        showButtonState(obj, show, hit.nesting);
    if (button.sounds) {
        const int slot = soundSlot(condition);
        if (slot >= 0) {
            const ButtonSound &s = button.sounds->sounds[size_t(slot)];
            const Character *c = s.soundId ? character(s.soundId) : nullptr;
            if (c && c->kind == CharacterKind::Sound)
                m_sound->startSound(*static_cast<const SoundCharacter *>(c), s.soundInfo);
        }
    }
    if (!hit.parent)
        return;
    if (button.button2) {
        for (const ButtonCondAction &a : button.button2->actions) {
            if (matches(a, condition))
                m_actionQueue.push_back(QueuedActions{hit.parent, hit.parent->aliveToken(), &a.actions});
        }
    } else if (button.button1 && condition == OverDownToOverUp) {
        m_actionQueue.push_back(QueuedActions{hit.parent, hit.parent->aliveToken(), &button.button1->actions});
    }
}

// The characters of a state; those that the state before showed too, at the same depth and
// place, stay as they are (a sprite in both runs on).
void Player::showButtonState(DisplayObject &obj, ButtonVisual state, int nesting)
{
    if (!obj.buttonState)
        obj.buttonState = std::make_unique<DisplayList>();
    obj.buttonShown = state;
    const ButtonCharacter &button = buttonOf(obj);
    std::map<uint16_t, DisplayObject> wanted;
    if (button.records) {
        for (const ButtonRecord &r : *button.records) {
            if (!inState(r, state) || wanted.count(r.placeDepth))
                continue;
            DisplayObject child;
            child.depth = r.placeDepth;
            child.character = character(r.characterId);
            if (!child.character || child.character->kind == CharacterKind::Font
                || child.character->kind == CharacterKind::Sound)
                continue;
            child.matrix = Affine::from(r.placeMatrix);
            if (r.colorTransform)
                child.cxform = ColorTransform::from(*r.colorTransform);
            else if (button.buttonCxform)
                child.cxform = ColorTransform::from(*button.buttonCxform);
            wanted.emplace(r.placeDepth, std::move(child));
        }
    }
    DisplayList &list = *obj.buttonState;
    for (auto it = list.begin(); it != list.end();) {
        const auto w = wanted.find(it->first);
        const bool keep = w != wanted.end() && w->second.character == it->second.character
                          && w->second.matrix == it->second.matrix && w->second.cxform == it->second.cxform;
        if (keep) {
            wanted.erase(w);
            ++it;
        } else {
            it = list.erase(it);
            ++m_changes;
        }
    }
    for (auto &[depth, child] : wanted)
        place(list, std::move(child), nesting + 1);
}

std::optional<Player::ButtonHit> Player::findButton(double x, double y)
{
    ButtonHit hit;
    if (findButtonIn(m_root->m_list, m_root.get(), x, y, 0, hit))
        return hit;
    return std::nullopt;
}

// Topmost first. Buttons inside sprites count where the sprites put them; anything that is
// not a button (a shape drawn over a button) does not take the pointer from it.
bool Player::findButtonIn(DisplayList &list, TimelineInstance *owner, double x, double y, int nesting, ButtonHit &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    std::vector<const DisplayObject *> clips;
    for (const auto &[depth, obj] : list) {
        if (obj.clipDepth > 0)
            clips.push_back(&obj);
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DisplayObject &obj = it->second;
        if (obj.clipDepth > 0 || !obj.character)
            continue;
        const bool isButton = obj.character->kind == CharacterKind::Button;
        if (!isButton && !obj.timeline)
            continue;
        const std::optional<Point> local = unmap(obj.matrix, Point{x, y});
        if (!local)
            continue;
        ButtonHit inner;
        bool hit = false;
        if (isButton) {
            hit = characterContains(*this, obj.character, 0, *local, nesting + 1);
            inner = ButtonHit{&obj, owner, nesting};
        } else {
            hit = findButtonIn(obj.timeline->m_list, obj.timeline.get(), local->x, local->y, nesting + 1, inner);
        }
        if (!hit)
            continue;
        bool masked = false;
        for (const DisplayObject *clip : clips) {
            if (clip->depth < obj.depth && clip->clipDepth >= obj.depth
                && !objectContains(*this, *clip, Point{x, y}, nesting + 1)) {
                masked = true;
                break;
            }
        }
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
    if (serial && findSerialIn(m_root->m_list, m_root.get(), serial, 0, hit))
        return hit;
    return std::nullopt;
}

bool Player::findSerialIn(DisplayList &list, TimelineInstance *owner, uint64_t serial, int nesting, ButtonHit &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return false;
    for (auto &[depth, obj] : list) {
        if (obj.serial == serial) {
            if (!obj.character || obj.character->kind != CharacterKind::Button)
                return false;
            out = ButtonHit{&obj, owner, nesting};
            return true;
        }
        if (obj.timeline && findSerialIn(obj.timeline->m_list, obj.timeline.get(), serial, nesting + 1, out))
            return true;
    }
    return false;
}

} // namespace swf
