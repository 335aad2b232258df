#include "AtspiObjects.h"

#include <algorithm>

namespace
{
    using Atspi::ObjectId;

    constexpr const char* objectPrefix = "/org/a11y/atspi/accessible";
    constexpr const char* nullPath = "/org/a11y/atspi/null";

    constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
    constexpr const char* applicationInterface = "org.a11y.atspi.Application";
    constexpr const char* componentInterface = "org.a11y.atspi.Component";
    constexpr const char* actionInterface = "org.a11y.atspi.Action";
    constexpr const char* textInterface = "org.a11y.atspi.Text";
    constexpr const char* valueInterface = "org.a11y.atspi.Value";

    // AT-SPI's layers for Component.GetLayer.
    constexpr std::uint32_t layerWidget = 3, layerWindow = 7;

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

        if (text.compare (0, prefix.size(), prefix) != 0 || text.size() == prefix.size() || text.size() > prefix.size() + 9)
            return std::nullopt;

        ObjectId id = 0;

        for (auto digit = text.begin() + (long) prefix.size(); digit != text.end(); ++digit)
        {
            if (*digit < '0' || *digit > '9')
                return std::nullopt;

            id = id * 10 + (ObjectId) (*digit - '0');
        }

        return id != Atspi::applicationId ? std::optional<ObjectId> (id) : std::nullopt;
    }

    // The span of text around `offset` at AT-SPI's granularity: 0 a character, 1 a word with the
    // space after it, 2 and more the whole passage (a sentence, line or paragraph of these texts).
    juce::Range<int> spanAround (const juce::String& text, int offset, int granularity)
    {
        const int length = text.length();

        if (offset < 0 || offset >= length)
            return { juce::jlimit (0, length, offset), juce::jlimit (0, length, offset) };

        if (granularity == 0)
            return { offset, offset + 1 };

        if (granularity >= 2)
            return { 0, length };

        int start = offset, end = offset;

        while (start > 0 && ! juce::CharacterFunctions::isWhitespace (text[start - 1]))
            --start;

        while (end < length && ! juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        while (end < length && juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        return { start, end };
    }

    // AT-SPI's text boundary types (character, word start and end, sentence start and end, line
    // start and end) as granularities.
    int granularityOfBoundary (std::uint32_t boundary)
    {
        return boundary == 0 ? 0 : boundary <= 2 ? 1 : boundary <= 4 ? 2 : 3;
    }}

// The D-Bus side: sd-bus calls these with the object that a path names.
struct AtspiObjects::Interfaces
{
    static Exported& target (void* userdata) { return *static_cast<Exported*> (userdata); }
    static Atspi::Tree& treeOf (void* userdata) { return target (userdata).objects->tree; }
    static ObjectId idOf (void* userdata) { return target (userdata).id; }

    static int findObject (sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*)
    {
        auto& objects = *static_cast<AtspiObjects*> (userdata);
        const auto id = idOfPath (path);

        if (! id.has_value() || ! objects.tree.exists (*id) || ! objects.implements (*id, interface))
            return 0;

        *found = objects.exportedFor (*id);
        return 1;
    }

    // Answers `call` with what `fill` appends to the reply.
    template <typename Fill>
    static int replyWith (sd_bus_message* call, Fill&& fill)
    {
        sd_bus_message* made = nullptr;
        int result = sd_bus_message_new_method_return (call, &made);
        const SdBus::MessagePtr reply (made);

        if (result >= 0)
            result = fill (reply.get());

        return result < 0 ? result : sd_bus_send (nullptr, reply.get(), nullptr);
    }

    // Answers `call` with an array of `type`, one element appended by `append` for each item.
    template <typename Items, typename Append>
    static int replyArray (sd_bus_message* call, const char* type, const Items& items, Append&& append)
    {
        return replyWith (call, [&] (sd_bus_message* reply)
        {
            int result = sd_bus_message_open_container (reply, 'a', type);

            for (const auto& item : items)
                if (result >= 0)
                    result = append (reply, item);

            return result < 0 ? result : sd_bus_message_close_container (reply);
        });
    }

    static int replyReference (sd_bus_message* call, void* userdata, std::optional<ObjectId> id)
    {
        return replyWith (call, [&] (sd_bus_message* reply) { return target (userdata).objects->appendReference (reply, id); });
    }

    static int replyBox (sd_bus_message* call, const char* type, juce::Rectangle<int> box)
    {
        return sd_bus_reply_method_return (call, type, box.getX(), box.getY(), box.getWidth(), box.getHeight());
    }

    static int replyString (sd_bus_message* call, const juce::String& text) { return sd_bus_reply_method_return (call, "s", text.toRawUTF8()); }

    // org.a11y.atspi.Accessible

    static int getName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", treeOf (userdata).name (idOf (userdata)).toRawUTF8());
    }

    static int getDescription (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", treeOf (userdata).description (idOf (userdata)).toRawUTF8());
    }

    static int getParent (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& objects = *target (userdata).objects;
        const auto id = idOf (userdata);

        if (id == Atspi::applicationId)
            return sd_bus_message_append (reply, "(so)", objects.desktopName.c_str(), objects.desktopPath.c_str());

        return objects.appendReference (reply, objects.tree.parent (id));
    }

    static int getChildCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).children (idOf (userdata)).size());
    }

    static int getEmptyString (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "");
    }

    static int getChildAtIndex (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t index = 0;

        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        const auto children = treeOf (userdata).children (idOf (userdata));
        const bool inRange = index >= 0 && index < (std::int32_t) children.size();
        return replyReference (call, userdata, inRange ? std::optional<ObjectId> (children[(std::size_t) index]) : std::nullopt);
    }

    static int getChildren (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        auto& objects = *target (userdata).objects;
        return replyArray (call, "(so)", objects.tree.children (idOf (userdata)),
                           [&] (sd_bus_message* reply, ObjectId child) { return objects.appendReference (reply, child); });
    }

    static int getIndexInParent (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "i", (std::int32_t) treeOf (userdata).indexInParent (idOf (userdata)));
    }

    static int getRelationSet (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a(ua(so))", 0);
    }

    static int getRole (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "u", treeOf (userdata).role (idOf (userdata)));
    }

    static int getRoleName (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return replyString (call, roleName (treeOf (userdata).role (idOf (userdata))));
    }

    static int getState (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        const auto states = treeOf (userdata).states (idOf (userdata));
        return sd_bus_reply_method_return (call, "au", 2, (std::uint32_t) (states & 0xFFFFFFFFu), (std::uint32_t) (states >> 32));
    }

    static int getAttributes (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a{ss}", 1, "toolkit", "JUCE");
    }

    static int getApplication (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return replyReference (call, userdata, Atspi::applicationId);
    }

    static int getInterfaces (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        auto& objects = *target (userdata).objects;
        std::vector<const char*> implemented;

        for (const auto* interface : { accessibleInterface, applicationInterface, componentInterface, actionInterface, textInterface, valueInterface })
            if (objects.implements (idOf (userdata), interface))
                implemented.push_back (interface);

        return replyArray (call, "s", implemented, [] (sd_bus_message* reply, const char* interface)
        {
            return sd_bus_message_append (reply, "s", interface);
        });
    }

    // org.a11y.atspi.Application

    static int getToolkitName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "JUCE");
    }

    static int getToolkitVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", juce::SystemStats::getJUCEVersion().fromLastOccurrenceOf ("v", false, false).toRawUTF8());
    }

    static int getAtspiVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "2.1");
    }

    static int getApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", target (userdata).objects->registryId);
    }

    // The registry numbers the applications it lists.
    static int setApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_read (value, "i", &target (userdata).objects->registryId);
    }

    static int getLocale (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "s", "");
    }

    // The program takes no peer-to-peer connections: everything goes over the accessibility bus.
    static int getApplicationBusAddress (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "s", "");
    }

    // org.a11y.atspi.Component

    static int readCoordinates (sd_bus_message* call, std::uint32_t& coordinates)
    {
        return sd_bus_message_read (call, "u", &coordinates);
    }

    static int getExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::uint32_t from = 0;

        if (const int result = readCoordinates (call, from); result < 0)
            return result;

        return replyBox (call, "(iiii)", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
    }

    static int getPosition (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::uint32_t from = 0;

        if (const int result = readCoordinates (call, from); result < 0)
            return result;

        const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
        return sd_bus_reply_method_return (call, "ii", box.getX(), box.getY());
    }

    static int getSize (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        const auto box = treeOf (userdata).extents (idOf (userdata), Atspi::Coordinates::screen);
        return sd_bus_reply_method_return (call, "ii", box.getWidth(), box.getHeight());
    }

    static int contains (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
            return result;

        const bool inside = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from).contains (x, y);
        return sd_bus_reply_method_return (call, "b", inside);
    }

    static int getAccessibleAtPoint (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
            return result;

        return replyReference (call, userdata, treeOf (userdata).childAt (idOf (userdata), { x, y }, (Atspi::Coordinates) from));
    }

    static int getLayer (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "u", treeOf (userdata).isWindow (idOf (userdata)) ? layerWindow : layerWidget);
    }

    static int getMdiZOrder (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "n", (std::int16_t) -1);
    }

    static int grabFocus (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "b", treeOf (userdata).grabFocus (idOf (userdata)));
    }

    static int getAlpha (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "d", 1.0);
    }

    // Nothing here scrolls or moves at another's asking.
    static int refuse (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "b", false);
    }

    // org.a11y.atspi.Action

    static int getActionCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).actions (idOf (userdata)).size());
    }

    static std::optional<Atspi::Action> actionAt (void* userdata, std::int32_t index)
    {
        const auto offered = treeOf (userdata).actions (idOf (userdata));

        if (index < 0 || index >= (std::int32_t) offered.size())
            return std::nullopt;

        return offered[(std::size_t) index];
    }

    static int getActionName (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t index = 0;

        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        const auto action = actionAt (userdata, index);
        return sd_bus_reply_method_return (call, "s", action.has_value() ? action->name : "");
    }

    static int getActionEmpty (sd_bus_message* call, void*, sd_bus_error*)
    {
        std::int32_t index = 0;

        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        return sd_bus_reply_method_return (call, "s", "");
    }

    static int getActions (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return replyArray (call, "(sss)", treeOf (userdata).actions (idOf (userdata)), [] (sd_bus_message* reply, const Atspi::Action& action)
        {
            return sd_bus_message_append (reply, "(sss)", action.name, "", "");
        });
    }

    static int doAction (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t index = 0;

        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        return sd_bus_reply_method_return (call, "b", treeOf (userdata).doAction (idOf (userdata), index));
    }

    // org.a11y.atspi.Text

    static int getCharacterCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).text (idOf (userdata)).length());
    }

    static int getCaretOffset (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) -1);
    }

    static int getText (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t start = 0, end = 0;

        if (const int result = sd_bus_message_read (call, "ii", &start, &end); result < 0)
            return result;

        const auto text = treeOf (userdata).text (idOf (userdata));
        const int length = text.length();
        const int from = juce::jlimit (0, length, (int) start);
        const int to = end < 0 ? length : juce::jlimit (from, length, (int) end);
        return replyString (call, text.substring (from, to));
    }

    static int replySpan (sd_bus_message* call, const juce::String& text, juce::Range<int> span)
    {
        return sd_bus_reply_method_return (call, "sii", text.substring (span.getStart(), span.getEnd()).toRawUTF8(),
                                           (std::int32_t) span.getStart(), (std::int32_t) span.getEnd());
    }

    // Before, at and after `offset`: -1, 0 and 1.
    static int textAround (sd_bus_message* call, void* userdata, int which, bool byGranularity)
    {
        std::int32_t offset = 0;
        std::uint32_t kind = 0;

        if (const int result = sd_bus_message_read (call, "iu", &offset, &kind); result < 0)
            return result;

        const auto text = treeOf (userdata).text (idOf (userdata));
        const int granularity = byGranularity ? (int) kind : granularityOfBoundary (kind);
        auto span = spanAround (text, offset, granularity);

        if (which < 0)
            span = span.getStart() > 0 ? spanAround (text, span.getStart() - 1, granularity) : juce::Range<int> (0, 0);
        else if (which > 0)
            span = span.getEnd() < text.length() ? spanAround (text, span.getEnd(), granularity) : juce::Range<int> (text.length(), text.length());

        return replySpan (call, text, span);
    }

    static int getTextBeforeOffset (sd_bus_message* call, void* userdata, sd_bus_error*) { return textAround (call, userdata, -1, false); }
    static int getTextAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*) { return textAround (call, userdata, 0, false); }
    static int getTextAfterOffset (sd_bus_message* call, void* userdata, sd_bus_error*) { return textAround (call, userdata, 1, false); }
    static int getStringAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*) { return textAround (call, userdata, 0, true); }

    static int getCharacterAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t offset = 0;

        if (const int result = sd_bus_message_read (call, "i", &offset); result < 0)
            return result;

        const auto text = treeOf (userdata).text (idOf (userdata));
        const bool inside = offset >= 0 && offset < text.length();
        return sd_bus_reply_method_return (call, "i", inside ? (std::int32_t) text[offset] : (std::int32_t) 0);
    }

    // Any character or range of a passage lies within the passage's own box.
    static int getCharacterExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t offset = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iu", &offset, &from); result < 0)
            return result;

        return replyBox (call, "iiii", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
    }

    static int getRangeExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t start = 0, end = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &start, &end, &from); result < 0)
            return result;

        return replyBox (call, "iiii", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
    }

    static int getOffsetAtPoint (sd_bus_message* call, void*, sd_bus_error*)
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
            return result;

        return sd_bus_reply_method_return (call, "i", (std::int32_t) -1);
    }

    // The passages carry no attributes of their own: each run is the whole text.
    static int getAttributeRun (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        const auto length = (std::int32_t) treeOf (userdata).text (idOf (userdata)).length();
        return sd_bus_reply_method_return (call, "a{ss}ii", 0, (std::int32_t) 0, length);
    }

    static int getNoAttributes (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a{ss}", 0);
    }

    static int getAttributeValue (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "s", "");
    }

    static int getSelectionCount (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "i", (std::int32_t) 0);
    }

    static int getSelection (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "ii", (std::int32_t) 0, (std::int32_t) 0);
    }

    // org.a11y.atspi.Value

    static int getMinimum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "d", treeOf (userdata).valueRange (idOf (userdata)).getStart());
    }

    static int getMaximum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "d", treeOf (userdata).valueRange (idOf (userdata)).getEnd());
    }

    static int getIncrement (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "d", treeOf (userdata).valueStep (idOf (userdata)));
    }

    static int getCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "d", treeOf (userdata).value (idOf (userdata)));
    }

    // The values shown are the program's own: the progress of an update is not for others to set.
    static int setCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*, sd_bus_error* error)
    {
        return sd_bus_error_set (error, SD_BUS_ERROR_PROPERTY_READ_ONLY, "The value is read-only");
    }

    // org.a11y.atspi.Cache: listeners ask for every object at once; they are given none and ask
    // for each as they need it, which keeps them from holding what the screens no longer show.
    static int getItems (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a((so)(so)(so)iiassusau)", 0);
    }


    static const char* roleName (std::uint32_t role);

    static const sd_bus_vtable accessibleVtable[];
    static const sd_bus_vtable applicationVtable[];
    static const sd_bus_vtable componentVtable[];
    static const sd_bus_vtable actionVtable[];
    static const sd_bus_vtable textVtable[];
    static const sd_bus_vtable valueVtable[];
    static const sd_bus_vtable cacheVtable[];

    static const char* interfaceOf (const sd_bus_vtable* vtable)
    {
        return vtable == accessibleVtable ? accessibleInterface
             : vtable == applicationVtable ? applicationInterface
             : vtable == componentVtable ? componentInterface
             : vtable == actionVtable ? actionInterface
             : vtable == textVtable ? textInterface
             : valueInterface;
    }
};

AtspiObjects::AtspiObjects (sd_bus& busToServe, Atspi::Tree& treeToServe) : bus (busToServe), tree (treeToServe)
{
    for (const auto* vtable : { Interfaces::accessibleVtable, Interfaces::applicationVtable, Interfaces::componentVtable,
                                Interfaces::actionVtable, Interfaces::textVtable, Interfaces::valueVtable })
    {
        sd_bus_slot* slot = nullptr;

        if (sd_bus_add_fallback_vtable (&bus, &slot, objectPrefix, Interfaces::interfaceOf (vtable), vtable, Interfaces::findObject, this) < 0)
            return;

        slots.emplace_back (slot);
    }

    sd_bus_slot* cacheSlot = nullptr;

    if (sd_bus_add_object_vtable (&bus, &cacheSlot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", Interfaces::cacheVtable, this) < 0)
        return;

    slots.emplace_back (cacheSlot);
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
    if (! id.has_value())
        return sd_bus_message_append (message, "(so)", "", nullPath);

    return sd_bus_message_append (message, "(so)", uniqueName.c_str(), pathOf (*id).c_str());
}


bool AtspiObjects::implements (ObjectId id, const char* interface) const
{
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

AtspiObjects::Exported* AtspiObjects::exportedFor (ObjectId id)
{
    auto& slot = exported[id];

    if (slot == nullptr)
        slot = std::make_unique<Exported> (Exported { this, id });

    return slot.get();
}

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

    if (result >= 0)
        result = sd_bus_message_append (signal, "a{sv}", 0);

    if (result >= 0)
        sd_bus_send (&bus, signal, nullptr);

    sd_bus_message_unref (signal);
}

const char* AtspiObjects::Interfaces::roleName (std::uint32_t role)
{
    switch (role)
    {
        case Atspi::roleApplication:        return "application";
        case Atspi::roleFrame:              return "frame";
        case Atspi::roleDialog:             return "dialog";
        case Atspi::roleWindow:             return "window";
        case Atspi::rolePushButton:         return "push button";
        case Atspi::roleToggleButton:       return "toggle button";
        case Atspi::roleRadioButton:        return "radio button";
        case Atspi::roleComboBox:           return "combo box";
        case Atspi::roleMenu:               return "menu";
        case Atspi::roleMenuItem:           return "menu item";
        case Atspi::roleMenuBar:            return "menu bar";
        case Atspi::roleImage:              return "image";
        case Atspi::roleLabel:              return "label";
        case Atspi::roleStatic:             return "static";
        case Atspi::roleText:               return "text";
        case Atspi::roleProgressBar:        return "progress bar";
        case Atspi::roleSlider:             return "slider";
        case Atspi::roleScrollBar:          return "scroll bar";
        case Atspi::roleList:               return "list";
        case Atspi::roleListItem:           return "list item";
        case Atspi::roleTable:              return "table";
        case Atspi::roleTableCell:          return "table cell";
        case Atspi::roleTableRow:           return "table row";
        case Atspi::roleTableColumnHeader:  return "table column header";
        case Atspi::roleTree:               return "tree";
        case Atspi::roleTreeItem:           return "tree item";
        case Atspi::roleToolTip:            return "tool tip";
        case Atspi::roleLink:               return "link";
        default:                            return "panel";
    }
}

const sd_bus_vtable AtspiObjects::Interfaces::accessibleVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("Name", "s", getName, 0, 0),
    SD_BUS_PROPERTY ("Description", "s", getDescription, 0, 0),
    SD_BUS_PROPERTY ("Parent", "(so)", getParent, 0, 0),
    SD_BUS_PROPERTY ("ChildCount", "i", getChildCount, 0, 0),
    SD_BUS_PROPERTY ("Locale", "s", getEmptyString, 0, 0),
    SD_BUS_PROPERTY ("AccessibleId", "s", getEmptyString, 0, 0),
    SD_BUS_PROPERTY ("HelpText", "s", getEmptyString, 0, 0),
    SD_BUS_METHOD ("GetChildAtIndex", "i", "(so)", getChildAtIndex, 0),
    SD_BUS_METHOD ("GetChildren", "", "a(so)", getChildren, 0),
    SD_BUS_METHOD ("GetIndexInParent", "", "i", getIndexInParent, 0),
    SD_BUS_METHOD ("GetRelationSet", "", "a(ua(so))", getRelationSet, 0),
    SD_BUS_METHOD ("GetRole", "", "u", getRole, 0),
    SD_BUS_METHOD ("GetRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD ("GetLocalizedRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD ("GetState", "", "au", getState, 0),
    SD_BUS_METHOD ("GetAttributes", "", "a{ss}", getAttributes, 0),
    SD_BUS_METHOD ("GetApplication", "", "(so)", getApplication, 0),
    SD_BUS_METHOD ("GetInterfaces", "", "as", getInterfaces, 0),
    SD_BUS_VTABLE_END
};

const sd_bus_vtable AtspiObjects::Interfaces::applicationVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("ToolkitName", "s", getToolkitName, 0, 0),
    SD_BUS_PROPERTY ("Version", "s", getToolkitVersion, 0, 0),
    SD_BUS_PROPERTY ("AtspiVersion", "s", getAtspiVersion, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("Id", "i", getApplicationId, setApplicationId, 0, 0),
    SD_BUS_METHOD ("GetLocale", "u", "s", getLocale, 0),
    SD_BUS_METHOD ("GetApplicationBusAddress", "", "s", getApplicationBusAddress, 0),
    SD_BUS_VTABLE_END
};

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

const sd_bus_vtable AtspiObjects::Interfaces::textVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("CharacterCount", "i", getCharacterCount, 0, 0),
    SD_BUS_PROPERTY ("CaretOffset", "i", getCaretOffset, 0, 0),
    SD_BUS_METHOD ("GetText", "ii", "s", getText, 0),
    SD_BUS_METHOD ("SetCaretOffset", "i", "b", refuse, 0),
    SD_BUS_METHOD ("GetTextBeforeOffset", "iu", "sii", getTextBeforeOffset, 0),
    SD_BUS_METHOD ("GetTextAtOffset", "iu", "sii", getTextAtOffset, 0),
    SD_BUS_METHOD ("GetTextAfterOffset", "iu", "sii", getTextAfterOffset, 0),
    SD_BUS_METHOD ("GetStringAtOffset", "iu", "sii", getStringAtOffset, 0),
    SD_BUS_METHOD ("GetCharacterAtOffset", "i", "i", getCharacterAtOffset, 0),
    SD_BUS_METHOD ("GetAttributeValue", "is", "s", getAttributeValue, 0),
    SD_BUS_METHOD ("GetAttributes", "i", "a{ss}ii", getAttributeRun, 0),
    SD_BUS_METHOD ("GetAttributeRun", "ib", "a{ss}ii", getAttributeRun, 0),
    SD_BUS_METHOD ("GetDefaultAttributes", "", "a{ss}", getNoAttributes, 0),
    SD_BUS_METHOD ("GetDefaultAttributeSet", "", "a{ss}", getNoAttributes, 0),
    SD_BUS_METHOD ("GetCharacterExtents", "iu", "iiii", getCharacterExtents, 0),
    SD_BUS_METHOD ("GetRangeExtents", "iiu", "iiii", getRangeExtents, 0),
    SD_BUS_METHOD ("GetOffsetAtPoint", "iiu", "i", getOffsetAtPoint, 0),
    SD_BUS_METHOD ("GetNSelections", "", "i", getSelectionCount, 0),
    SD_BUS_METHOD ("GetSelection", "i", "ii", getSelection, 0),
    SD_BUS_METHOD ("AddSelection", "ii", "b", refuse, 0),
    SD_BUS_METHOD ("RemoveSelection", "i", "b", refuse, 0),
    SD_BUS_METHOD ("SetSelection", "iii", "b", refuse, 0),
    SD_BUS_VTABLE_END
};

const sd_bus_vtable AtspiObjects::Interfaces::valueVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("MinimumValue", "d", getMinimum, 0, 0),
    SD_BUS_PROPERTY ("MaximumValue", "d", getMaximum, 0, 0),
    SD_BUS_PROPERTY ("MinimumIncrement", "d", getIncrement, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("CurrentValue", "d", getCurrentValue, setCurrentValue, 0, 0),
    SD_BUS_VTABLE_END
};

const sd_bus_vtable AtspiObjects::Interfaces::cacheVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("GetItems", "", "a((so)(so)(so)iiassusau)", getItems, 0),
    SD_BUS_VTABLE_END
};
