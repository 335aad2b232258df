// What changed in the program's windows since the listeners were last told: the tree observed anew
// and compared with what was told, as the events that tell it.
#include "AtspiTree.h"

#include <algorithm>
#include <map>

namespace Atspi
{
namespace
{
    // The states whose changes are told; the rest follow from these or never change.
    const State toldStates[] = { stateActive, stateChecked, stateEnabled, stateExpanded, stateFocused,
                                 stateSelected, stateSensitive, stateShowing, stateVisible };

    Event eventOf (Event::Kind kind, ObjectId source)
    {
        Event event;
        event.kind = kind;
        event.source = source;
        return event;
    }

    Event childEvent (Event::Kind kind, ObjectId parent, ObjectId child, int index)
    {
        auto event = eventOf (kind, parent);
        event.child = child;
        event.index = index;
        return event;
    }

    Event textEvent (Event::Kind kind, ObjectId source, const juce::String& text)
    {
        auto event = eventOf (kind, source);
        event.text = text;
        return event;
    }

    Event stateEvent (ObjectId source, State state, bool on)
    {
        auto event = eventOf (Event::Kind::stateChanged, source);
        event.state = state;
        event.on = on;
        return event;
    }
}

void Tree::retellActiveWindow()
{
    // Its activation is told anew, and with it what has the focus in it.
    for (auto& [id, before] : told)
        before.states &= ~bit (stateActive);
}

Tree::Told Tree::observe (ObjectId id)
{
    Told now;
    now.name = name (id);
    now.description = description (id);
    now.text = text (id);
    now.states = states (id);
    now.children = children (id);

    if (hasValue (id))
        now.value = value (id);

    return now;
}

void Tree::compare (ObjectId id, const Told& before, Told& now, double nowMs, Changes& changes, std::vector<Event>& focusEvents) const
{
    auto& events = changes.events;

    // Children: those gone, from the last, then those new, from the first, so that a listener that
    // applies them in turn ends with the list as it is. Where the ones kept changed order, all go
    // and come again.
    std::vector<ObjectId> kept;
    for (const auto child : before.children)
        if (std::find (now.children.begin(), now.children.end(), child) != now.children.end())
            kept.push_back (child);

    std::vector<ObjectId> keptNow;
    for (const auto child : now.children)
        if (std::find (kept.begin(), kept.end(), child) != kept.end())
            keptNow.push_back (child);

    const bool reordered = kept != keptNow;

    for (int index = (int) before.children.size() - 1; index >= 0; --index)
    {
        const auto child = before.children[(std::size_t) index];

        if (reordered || std::find (kept.begin(), kept.end(), child) == kept.end())
            events.push_back (childEvent (Event::Kind::childRemoved, id, child, index));
    }

    for (int index = 0; index < (int) now.children.size(); ++index)
    {
        const auto child = now.children[(std::size_t) index];

        if (reordered || std::find (kept.begin(), kept.end(), child) == kept.end())
            events.push_back (childEvent (Event::Kind::childAdded, id, child, index));
    }

    if (now.name != before.name)
        events.push_back (textEvent (Event::Kind::nameChanged, id, now.name));

    if (now.description != before.description)
        events.push_back (textEvent (Event::Kind::descriptionChanged, id, now.description));

    if (now.text != before.text)
    {
        if (before.text.isNotEmpty())
            events.push_back (textEvent (Event::Kind::textRemoved, id, before.text));

        if (now.text.isNotEmpty())
            events.push_back (textEvent (Event::Kind::textInserted, id, now.text));
    }

    for (const auto state : toldStates)
    {
        const bool was = (before.states & bit (state)) != 0, is = (now.states & bit (state)) != 0;

        if (was == is)
            continue;

        const auto change = stateEvent (id, state, is);

        // The focus leaves one control before it reaches the next; both come after the rest.
        if (state == stateFocused)
        {
            focusEvents.insert (is ? focusEvents.end() : focusEvents.begin(), change);

            if (is)
                focusEvents.push_back (eventOf (Event::Kind::focused, id));
        }
        else
        {
            events.push_back (change);
        }

        if (state == stateActive && isWindow (id))
            events.push_back (eventOf (is ? Event::Kind::windowActivated : Event::Kind::windowDeactivated, id));
    }

    now.valueToldAt = before.valueToldAt;

    if (now.value.has_value() && now.value != before.value)
    {
        const double since = nowMs - before.valueToldAt;

        if (since >= valueEventIntervalMs || ! before.value.has_value())
        {
            auto change = eventOf (Event::Kind::valueChanged, id);
            change.value = *now.value;
            events.push_back (change);
            now.valueToldAt = nowMs;
        }
        else
        {
            // Told later: until then the listener knows the value it was last told.
            now.value = before.value;
            const double wait = valueEventIntervalMs - since;
            changes.lookAgainAfterMs = std::min (changes.lookAgainAfterMs.value_or (wait), wait);
        }
    }
}

Tree::Changes Tree::update (double nowMs)
{
    Changes changes;
    std::vector<Event> focusEvents;
    std::map<ObjectId, Told> seen;
    std::vector<ObjectId> pending { applicationId };

    while (! pending.empty())
    {
        const auto id = pending.back();
        pending.pop_back();

        if (seen.count (id) != 0)
            continue;

        auto now = observe (id);
        pending.insert (pending.end(), now.children.rbegin(), now.children.rend());

        if (const auto before = told.find (id); toldOnce && before != told.end())
        {
            compare (id, before->second, now, nowMs, changes, focusEvents);
        }
        else if (toldOnce && (now.states & bit (stateFocused)) != 0)
        {
            // The focus moved to something new, such as the item of a list just opened.
            focusEvents.push_back (stateEvent (id, stateFocused, true));
            focusEvents.push_back (eventOf (Event::Kind::focused, id));
        }

        seen.emplace (id, std::move (now));
    }

    // A window that becomes active tells again what has the focus in it, as a listener that
    // passed over focus events of an inactive window needs.
    for (const auto& event : std::vector<Event> (changes.events))
    {
        if (event.kind != Event::Kind::windowActivated)
            continue;

        for (const auto& [id, now] : seen)
        {
            const bool toldAlready = std::any_of (focusEvents.begin(), focusEvents.end(),
                                                  [id = id] (const Event& told) { return told.source == id; });

            if ((now.states & bit (stateFocused)) != 0 && id != event.source && isWithin (id, event.source) && ! toldAlready)
            {
                focusEvents.push_back (stateEvent (id, stateFocused, true));
                focusEvents.push_back (eventOf (Event::Kind::focused, id));
            }
        }
    }

    changes.events.insert (changes.events.end(), focusEvents.begin(), focusEvents.end());
    toldOnce = true;

    // An object out of sight keeps what was last told of it: a listener keeps it too, and is told
    // what changed meanwhile when it is shown again.
    for (auto& [id, now] : seen)
        told[id] = std::move (now);

    // Objects whose component has gone answer no more; the others keep their identity for when
    // they are shown again.
    for (auto node = nodes.begin(); node != nodes.end();)
    {
        if (node->first != applicationId && node->second.component == nullptr)
        {
            changes.forgotten.push_back (node->first);
            told.erase (node->first);
            node = nodes.erase (node);
        }
        else
        {
            ++node;
        }
    }

    for (auto key = ids.begin(); key != ids.end();)
        key = nodes.count (key->second) == 0 ? ids.erase (key) : std::next (key);

    return changes;
}
}
