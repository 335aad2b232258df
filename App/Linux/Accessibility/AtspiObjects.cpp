/*
 * Puts the tree's objects on the bus and sends out their changes as signals. The constructor
 * registers one table per interface for the whole subtree of paths; at a call, findObject turns
 * the path into an id, checks it against the tree and hands the handler an Exported, from which it
 * reaches the tree. In the other direction, emit turns a tree event into a signal from the same
 * kind of path. References pair a path with the program's bus name, so setUniqueName has to come
 * before any reference is given out.
 */
#include "AtspiInterfaces.h"

#include <algorithm>

namespace AtspiBus
{
    // The inverse of idOfPath: id 42 becomes "/org/a11y/atspi/accessible/42", while the
    // application has the root path instead of a number.
    std::string pathOf (ObjectId id)
    {
        return id == Atspi::applicationId ? std::string (AtspiObjects::rootPath) : std::string (objectPrefix) + "/" + std::to_string (id);
    }

    std::optional<ObjectId> idOfPath (const char* path)
    {
        const std::string text (path);
        const std::string prefix = std::string (objectPrefix) + "/";

        if (text == AtspiObjects::rootPath)
            return Atspi::applicationId;

        // After the prefix there must be one to nine characters; nine digits reach 999999999 at
        // most, which fits in 32 bits.
        if (text.compare (0, prefix.size(), prefix) != 0 || text.size() == prefix.size() || text.size() > prefix.size() + 9)
            return std::nullopt;

        ObjectId id = 0;

        // Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2 = 42. A sign, a letter
        // or a further slash ends the search.
        for (auto digit = text.begin() + (long) prefix.size(); digit != text.end(); ++digit)
        {
            if (*digit < '0' || *digit > '9')
                return std::nullopt;

            id = id * 10 + (ObjectId) (*digit - '0');
        }

        // The application answers at the root path only, so its id written as a number names
        // nothing.
        return id != Atspi::applicationId ? std::optional<ObjectId> (id) : std::nullopt;
    }
}

// Here userdata is the AtspiObjects given at registration; what is put in `found` becomes the
// userdata of the handlers. 0 tells sd-bus that the path has no such object or interface, 1 that
// it has.
int AtspiObjects::Interfaces::findObject (sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*)
{
    auto& objects = *static_cast<AtspiObjects*> (userdata);
    const auto id = idOfPath (path);

    // Checked before exportedFor, so that asking for unknown paths adds no entries to the map.
    if (! id.has_value() || ! objects.tree.exists (*id) || ! objects.implements (*id, interface))
        return 0;

    *found = objects.exportedFor (*id);
    return 1;
}

int AtspiObjects::Interfaces::replyReference (sd_bus_message* call, void* userdata, std::optional<ObjectId> id)
{
    return replyWith (call, [&] (sd_bus_message* reply) { return target (userdata).objects->appendReference (reply, id); });
}

int AtspiObjects::Interfaces::replyBox (sd_bus_message* call, const char* type, juce::Rectangle<int> box)
{
    // Always four numbers, so `type` may be "iiii" or "(iiii)": parentheses take no argument of
    // their own.
    return sd_bus_reply_method_return (call, type, box.getX(), box.getY(), box.getWidth(), box.getHeight());
}

int AtspiObjects::Interfaces::replyString (sd_bus_message* call, const juce::String& text)
{
    return sd_bus_reply_method_return (call, "s", text.toRawUTF8());
}

AtspiObjects::AtspiObjects (sd_bus& busToServe, Atspi::Tree& treeToServe) : bus (busToServe), tree (treeToServe)
{
    // The cache's table is left out of this list: interfaceOf would give it the Value interface's
    // name, and it lives at a fixed path without findObject.
    for (const auto* vtable : { Interfaces::accessibleVtable, Interfaces::applicationVtable, Interfaces::componentVtable,
                                Interfaces::actionVtable, Interfaces::textVtable, Interfaces::valueVtable })
    {
        sd_bus_slot* slot = nullptr;

        // A fallback table answers for every path below the prefix, so objects can come and go
        // without being registered one by one. A failure leaves `serving` false.
        if (sd_bus_add_fallback_vtable (&bus, &slot, objectPrefix, Interfaces::interfaceOf (vtable), vtable, Interfaces::findObject, this) < 0)
            return;

        slots.emplace_back (slot);
    }

    sd_bus_slot* cacheSlot = nullptr;

    if (sd_bus_add_object_vtable (&bus, &cacheSlot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", Interfaces::cacheVtable, this) < 0)
        return;

    slots.emplace_back (cacheSlot);
    // Reached only when every table has been taken.
    serving = true;
}

AtspiObjects::~AtspiObjects() = default;

void AtspiObjects::setDesktop (std::string name, std::string path)
{
    desktopName = std::move (name);
    desktopPath = std::move (path);
}

int AtspiObjects::appendReference (sd_bus_message* message, std::optional<ObjectId> id) const
{
    // An "o" must be a valid path and can't be empty, so the null reference has a path of its own
    // beside the empty bus name.
    if (! id.has_value())
        return sd_bus_message_append (message, "(so)", "", nullPath);

    return sd_bus_message_append (message, "(so)", uniqueName.c_str(), pathOf (*id).c_str());
}


bool AtspiObjects::implements (ObjectId id, const char* interface) const
{
    // A std::string can't be made from a null pointer; a null name becomes an empty one, which
    // matches no interface.
    const std::string name (interface != nullptr ? interface : "");

    if (name == accessibleInterface)
        return true;

    if (name == applicationInterface)
        return id == Atspi::applicationId;

    if (name == componentInterface)
        return id != Atspi::applicationId;

    if (name == actionInterface)
        return ! tree.actions (id).empty();

    if (name == textInterface)
        return tree.hasText (id);

    if (name == valueInterface)
        return tree.hasValue (id);

    return false;
}

// Makes the entry at the first request and gives the same pointer from then on. It stays valid as
// other ids are added, until forget() erases this one.
AtspiObjects::Exported* AtspiObjects::exportedFor (ObjectId id)
{
    auto& slot = exported[id];

    if (slot == nullptr)
        slot = std::make_unique<Exported> (Exported { this, id });

    return slot.get();
}

// Each signal's body is a string, two numbers, a variant and a dictionary, appended in that order.
// A child added at index 2 gives ChildrenChanged with "add", 2, 0 and the child's reference. A new
// kind needs a case in both switches, or its body lacks the variant.
void AtspiObjects::emit (const Atspi::Event& event)
{
    using Kind = Atspi::Event::Kind;
    const auto path = pathOf (event.source);
    const char* interface = "org.a11y.atspi.Event.Object";
    const char* member = "PropertyChange";
    const char* detail = "";
    std::int32_t first = 0, second = 0;

    switch (event.kind)
    {
        case Kind::childAdded:          member = "ChildrenChanged"; detail = "add"; first = event.index; break;
        case Kind::childRemoved:        member = "ChildrenChanged"; detail = "remove"; first = event.index; break;
        case Kind::nameChanged:         detail = "accessible-name"; break;
        case Kind::descriptionChanged:  detail = "accessible-description"; break;
        case Kind::valueChanged:        detail = "accessible-value"; break;
        case Kind::stateChanged:        member = "StateChanged"; detail = Atspi::stateName (event.state); first = event.on ? 1 : 0; break;
        case Kind::focused:             interface = "org.a11y.atspi.Event.Focus"; member = "Focus"; break;
        // The text counts as replaced from its start: `first` stays 0 and `second` is the length,
        // 5 for "hello".
        case Kind::textRemoved:         member = "TextChanged"; detail = "delete"; second = event.text.length(); break;
        case Kind::textInserted:        member = "TextChanged"; detail = "insert"; second = event.text.length(); break;
        case Kind::windowActivated:     interface = "org.a11y.atspi.Event.Window"; member = "Activate"; break;
        case Kind::windowDeactivated:   interface = "org.a11y.atspi.Event.Window"; member = "Deactivate"; break;
    }

    sd_bus_message* signal = nullptr;
    int result = sd_bus_message_new_signal (&bus, &signal, path.c_str(), interface, member);

    if (result >= 0)
        result = sd_bus_message_append (signal, "sii", detail, first, second);

    if (result >= 0)
    {
        switch (event.kind)
        {
            case Kind::childAdded:
            case Kind::childRemoved:
                // Opened by hand because appendReference writes the struct inside the variant.
                result = sd_bus_message_open_container (signal, 'v', "(so)");

                if (result >= 0)
                    result = appendReference (signal, event.child);

                if (result >= 0)
                    result = sd_bus_message_close_container (signal);
                break;

            case Kind::nameChanged:
            case Kind::descriptionChanged:
            case Kind::textRemoved:
            case Kind::textInserted:
                result = sd_bus_message_append (signal, "v", "s", event.text.toRawUTF8());
                break;

            case Kind::windowActivated:
            case Kind::windowDeactivated:
                // The window's name comes from the tree, not from the event.
                result = sd_bus_message_append (signal, "v", "s", tree.name (event.source).toRawUTF8());
                break;

            case Kind::valueChanged:
                result = sd_bus_message_append (signal, "v", "d", event.value);
                break;

            case Kind::stateChanged:
            case Kind::focused:
                result = sd_bus_message_append (signal, "v", "i", (std::int32_t) 0);
                break;
        }
    }

    // The dictionary is empty: the 0 is its number of entries.
    if (result >= 0)
        result = sd_bus_message_append (signal, "a{sv}", 0);

    if (result >= 0)
        sd_bus_send (&bus, signal, nullptr);

    // Reached on failure too; sd-bus accepts a null message here, as when none could be made.
    sd_bus_message_unref (signal);
}
