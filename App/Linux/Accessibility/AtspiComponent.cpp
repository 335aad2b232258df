// org.a11y.atspi.Component and org.a11y.atspi.Action: where an object lies on the screen, the focus,
// and the actions a control offers.
#include "AtspiInterfaces.h"

// Takes the next unsigned number from the call, so it suits only methods whose first argument is
// the coordinate system; those that get a point first read all three at once. A negative result
// goes back through the handler, and sd-bus then answers with an error.
int AtspiObjects::Interfaces::readCoordinates (sd_bus_message* call, std::uint32_t& coordinates)
{
    return sd_bus_message_read (call, "u", &coordinates);
}

int AtspiObjects::Interfaces::getExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::uint32_t from = 0;

    if (const int result = readCoordinates (call, from); result < 0)
        return result;

    // The parentheses make one struct of the four numbers, as the table declares for GetExtents;
    // the Text handlers send the same kind of box without them.
    return replyBox (call, "(iiii)", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
}

int AtspiObjects::Interfaces::getPosition (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::uint32_t from = 0;

    if (const int result = readCoordinates (call, from); result < 0)
        return result;

    const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
    return sd_bus_reply_method_return (call, "ii", box.getX(), box.getY());
}

int AtspiObjects::Interfaces::getSize (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    // GetSize carries no coordinate system, so one is picked here; only the width and height are
    // used.
    const auto box = treeOf (userdata).extents (idOf (userdata), Atspi::Coordinates::screen);
    return sd_bus_reply_method_return (call, "ii", box.getWidth(), box.getHeight());
}

int AtspiObjects::Interfaces::contains (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t from = 0;

    if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
        return result;

    // The right and bottom edges lie outside: a box at 10, 20 of 30 by 40 holds 39, 59 but not 40,
    // 60. An empty box holds no point.
    const bool inside = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from).contains (x, y);
    return sd_bus_reply_method_return (call, "b", inside);
}

int AtspiObjects::Interfaces::getAccessibleAtPoint (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t from = 0;

    if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
        return result;

    // An empty id goes out as the null reference, not as an error.
    return replyReference (call, userdata, treeOf (userdata).childAt (idOf (userdata), { x, y }, (Atspi::Coordinates) from));
}

int AtspiObjects::Interfaces::getLayer (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "u", treeOf (userdata).isWindow (idOf (userdata)) ? layerWindow : layerWidget);
}

int AtspiObjects::Interfaces::getMdiZOrder (sd_bus_message* call, void*, sd_bus_error*)
{
    // The same answer for every object, windows included; "n" is a signed 16-bit number.
    return sd_bus_reply_method_return (call, "n", (std::int16_t) -1);
}

int AtspiObjects::Interfaces::grabFocus (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "b", treeOf (userdata).grabFocus (idOf (userdata)));
}

int AtspiObjects::Interfaces::getAlpha (sd_bus_message* call, void*, sd_bus_error*)
{
    // Must stay a floating-point literal: for "d" sd-bus takes a double from the variable
    // arguments, and a plain 1 would be misread.
    return sd_bus_reply_method_return (call, "d", 1.0);
}

// Leaves the arguments unread, so one handler serves methods of different inputs, here and in the
// Text table, as long as their reply is a single "b".
int AtspiObjects::Interfaces::refuse (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "b", false);
}

int AtspiObjects::Interfaces::getActionCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    // A property getter only appends to the reply; sd-bus has begun it and sends it. The cast
    // matters because "i" takes 32 bits and size() may be wider.
    return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).actions (idOf (userdata)).size());
}

// The index comes from the bus and may be any number. With two actions, 0 and 1 give an action, -1
// and 2 give nothing. The action is returned by value because the list ends with this method.
std::optional<Atspi::Action> AtspiObjects::Interfaces::actionAt (void* userdata, std::int32_t index)
{
    const auto offered = treeOf (userdata).actions (idOf (userdata));

    if (index < 0 || index >= (std::int32_t) offered.size())
        return std::nullopt;

    return offered[(std::size_t) index];
}

int AtspiObjects::Interfaces::getActionName (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t index = 0;

    if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
        return result;

    const auto action = actionAt (userdata, index);
    // An index out of range gets an empty name, not an error.
    return sd_bus_reply_method_return (call, "s", action.has_value() ? action->name : "");
}

// Serves GetDescription and GetKeyBinding alike, with the same answer for an index that no action
// has.
int AtspiObjects::Interfaces::getActionEmpty (sd_bus_message* call, void*, sd_bus_error*)
{
    std::int32_t index = 0;

    if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
        return result;

    return sd_bus_reply_method_return (call, "s", "");
}

int AtspiObjects::Interfaces::getActions (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    // An element's position is the index that GetName takes, as both use the tree's order. What
    // the lambda appends must match the element type given here.
    return replyArray (call, "(sss)", treeOf (userdata).actions (idOf (userdata)), [] (sd_bus_message* reply, const Atspi::Action& action)
    {
        return sd_bus_message_append (reply, "(sss)", action.name, "", "");
    });
}

int AtspiObjects::Interfaces::doAction (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t index = 0;

    if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
        return result;

    return sd_bus_reply_method_return (call, "b", treeOf (userdata).doAction (idOf (userdata), index));
}

// sd-bus turns away a call whose arguments differ from the input signature given here, so each
// signature must agree with what its handler reads, and the output with what it appends.
const sd_bus_vtable AtspiObjects::Interfaces::componentVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("Contains", "iiu", "b", contains, 0),
    SD_BUS_METHOD ("GetAccessibleAtPoint", "iiu", "(so)", getAccessibleAtPoint, 0),
    SD_BUS_METHOD ("GetExtents", "u", "(iiii)", getExtents, 0),
    SD_BUS_METHOD ("GetPosition", "u", "ii", getPosition, 0),
    SD_BUS_METHOD ("GetSize", "", "ii", getSize, 0),
    SD_BUS_METHOD ("GetLayer", "", "u", getLayer, 0),
    SD_BUS_METHOD ("GetMDIZOrder", "", "n", getMdiZOrder, 0),
    SD_BUS_METHOD ("GrabFocus", "", "b", grabFocus, 0),
    SD_BUS_METHOD ("GetAlpha", "", "d", getAlpha, 0),
    SD_BUS_METHOD ("SetExtents", "iiiiu", "b", refuse, 0),
    SD_BUS_METHOD ("SetPosition", "iiu", "b", refuse, 0),
    SD_BUS_METHOD ("SetSize", "ii", "b", refuse, 0),
    SD_BUS_METHOD ("ScrollTo", "u", "b", refuse, 0),
    SD_BUS_METHOD ("ScrollToPoint", "uii", "b", refuse, 0),
    SD_BUS_VTABLE_END
};

// Answered only for objects with at least one action, since findObject asks implements() first.
const sd_bus_vtable AtspiObjects::Interfaces::actionVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("NActions", "i", getActionCount, 0, 0),
    SD_BUS_METHOD ("GetDescription", "i", "s", getActionEmpty, 0),
    SD_BUS_METHOD ("GetName", "i", "s", getActionName, 0),
    SD_BUS_METHOD ("GetLocalizedName", "i", "s", getActionName, 0),
    SD_BUS_METHOD ("GetKeyBinding", "i", "s", getActionEmpty, 0),
    SD_BUS_METHOD ("GetActions", "", "a(sss)", getActions, 0),
    SD_BUS_METHOD ("DoAction", "i", "b", doAction, 0),
    SD_BUS_VTABLE_END
};
