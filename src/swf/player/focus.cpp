// The keyboard focus: which object has it, the Tab order through buttons, clips and input
// fields, and the rectangle shown around a focused button or clip.

#include "player.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

bool focusable(const DisplayObject &obj)
{
    if (!obj.character || !obj.parent)
        return false; // a level is not
    if (obj.text)
        return obj.text->selectable();
    return obj.character->kind == CharacterKind::Button || obj.timeline;
}

} // namespace

DisplayObject *Player::focusedObject()
{
    if (!m_focus)
        return nullptr;
    if (DisplayObject *obj = findSerial(m_focus))
        return obj;
    // The object has left the stage: so has the focus.
    m_focus = 0;
    m_focusHighlight = false;
    return nullptr;
}

TextField *Player::focusedText()
{
    DisplayObject *obj = focusedObject();
    return obj ? obj->text.get() : nullptr;
}

bool Player::setFocus(DisplayObject *obj)
{
    if (obj && !focusable(*obj))
        return false;
    DisplayObject *old = focusedObject();
    if (old && old != obj && old->text)
        old->text->setFocused(false);
    m_focus = obj ? obj->serial : 0;
    // Fields show their caret instead; the object's own _focusrect overrides the movie's.
    const bool highlight = obj && !obj->text && obj->focusRect.value_or(m_focusRect);
    if (highlight || m_focusHighlight)
        ++m_changes;
    m_focusHighlight = highlight;
    if (obj && obj->text) {
        obj->text->setFocused(true);
        obj->text->selectAll();
    }
    if (old == obj)
        return true;
    const std::weak_ptr<int> objAlive = obj ? std::weak_ptr<int>(obj->alive) : std::weak_ptr<int>();
    const std::weak_ptr<int> oldAlive = old ? std::weak_ptr<int>(old->alive) : std::weak_ptr<int>();
    // A button or clip with the focus looks as with the pointer over it: it rolls out and
    // over first (those actions run before the focus events, where no script is running).
    if (old && !old->text)
        focusRoll(*old, false);
    if (obj && !obj->text && !objAlive.expired())
        focusRoll(*obj, true);
    runQueuedActions();
    if (!m_scriptHost)
        return true;
    // The object that loses the focus hears of it first, then the one that takes it; a
    // handler may remove either.
    if (old && !oldAlive.expired())
        m_scriptHost->textEvent(*this, *old, TextEvent::KillFocus, objAlive.expired() ? nullptr : obj);
    if (obj && !objAlive.expired())
        m_scriptHost->textEvent(*this, *obj, TextEvent::SetFocus, oldAlive.expired() ? nullptr : old);
    return true;
}

void Player::focusLost()
{
    DisplayObject *obj = focusedObject();
    if (obj && !obj->text)
        setFocus(nullptr);
}

void Player::hideFocusHighlight()
{
    if (!m_focusHighlight)
        return;
    m_focusHighlight = false;
    ++m_changes;
}

std::optional<Rect> Player::focusHighlight() const
{
    if (!m_focusHighlight)
        return std::nullopt;
    const DisplayObject *obj = findSerial(m_focus);
    if (!obj || !obj->visible)
        return std::nullopt;
    // A button is framed where it takes the pointer, whatever state it shows.
    if (obj->character && obj->character->kind == CharacterKind::Button)
        return hitAreaBounds(*obj);
    return stageBounds(*obj);
}

void Player::collectTabStops(DisplayList &list, int nesting, std::vector<TabStop> &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return;
    for (auto &[depth, obj] : list) {
        if (!obj.character || !obj.visible || obj.isMask || obj.clipDepth > 0)
            continue;
        const ScriptHost::TabSettings s = m_scriptHost ? m_scriptHost->tabSettings(*this, obj) : ScriptHost::TabSettings{};
        bool stop = false;
        if (obj.text) {
            // Input fields take part; a script may take any selectable one in, or one out.
            stop = s.enabled.value_or(obj.text->editable()) && obj.text->selectable();
        } else if (obj.character->kind == CharacterKind::Button) {
            stop = s.enabled.value_or(true);
        } else if (obj.timeline) {
            // A clip: by tabEnabled, else when it has a tab index or takes the pointer.
            stop = s.enabled.value_or(s.index.has_value() || clipTakesPointer(obj));
        }
        if (stop) {
            const std::optional<Rect> b = stageBounds(obj);
            const Affine w = worldMatrix(obj);
            out.push_back(TabStop{&obj, b ? double(b->xMin.value) : w.tx, b ? double(b->yMin.value) : w.ty, s.index});
        }
        if (obj.timeline && s.children.value_or(true))
            collectTabStops(obj.timeline->m_list, nesting + 1, out);
    }
}

bool Player::tabFocus(bool backwards)
{
    std::vector<TabStop> order;
    for (auto &[number, level] : m_levels) {
        if (level.timeline && level.visible)
            collectTabStops(level.timeline->m_list, 0, order);
    }
    // Once any object has a tab index, the order is the movie's own: only those objects take
    // part, by index (NaN last). Otherwise the player reads the stage as a page.
    if (std::any_of(order.begin(), order.end(), [](const TabStop &t) { return t.index.has_value(); })) {
        order.erase(std::remove_if(order.begin(), order.end(), [](const TabStop &t) { return !t.index; }), order.end());
        std::stable_sort(order.begin(), order.end(), [](const TabStop &a, const TabStop &b) {
            const double x = *a.index, y = *b.index;
            return std::isnan(y) ? !std::isnan(x) : x < y;
        });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [](const TabStop &a, const TabStop &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    }
    if (order.empty())
        return false;
    const DisplayObject *current = focusedObject();
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].object == current)
            at = i;
    }
    size_t next;
    if (at == order.size())
        next = backwards ? order.size() - 1 : 0;
    else
        next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    return setFocus(order[next].object);
}

} // namespace swf
