#pragma once

// What the files that answer AT-SPI's interfaces share (a private header of the accessibility
// bridge): the interfaces' names, the objects' paths, and the handlers that sd-bus calls with the
// object a path names.
#include "AtspiObjects.h"

#include <cstdint>
#include <optional>
#include <string>

namespace AtspiBus
{
    using Atspi::ObjectId;

    inline constexpr const char* objectPrefix = "/org/a11y/atspi/accessible";
    inline constexpr const char* nullPath = "/org/a11y/atspi/null";

    inline constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
    inline constexpr const char* applicationInterface = "org.a11y.atspi.Application";
    inline constexpr const char* componentInterface = "org.a11y.atspi.Component";
    inline constexpr const char* actionInterface = "org.a11y.atspi.Action";
    inline constexpr const char* textInterface = "org.a11y.atspi.Text";
    inline constexpr const char* valueInterface = "org.a11y.atspi.Value";

    // AT-SPI's layers for Component.GetLayer.
    inline constexpr std::uint32_t layerWidget = 3, layerWindow = 7;

    std::string pathOf (ObjectId id);

    std::optional<ObjectId> idOfPath (const char* path);

    // The span of text around `offset` at AT-SPI's granularity: 0 a character, 1 a word with the
    // space after it, 2 and more the whole passage (a sentence, line or paragraph of these texts).
    juce::Range<int> spanAround (const juce::String& text, int offset, int granularity);

    // AT-SPI's text boundary types (character, word start and end, sentence start and end, line
    // start and end) as granularities.
    int granularityOfBoundary (std::uint32_t boundary);
}

using namespace AtspiBus;

// The D-Bus side: sd-bus calls these with the object that a path names. Each interface's handlers
// and table are in a file of their own.
struct AtspiObjects::Interfaces
{
    static Exported& target (void* userdata) { return *static_cast<Exported*> (userdata); }
    static Atspi::Tree& treeOf (void* userdata) { return target (userdata).objects->tree; }
    static ObjectId idOf (void* userdata) { return target (userdata).id; }

    static int findObject (sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*);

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

    static int replyReference (sd_bus_message* call, void* userdata, std::optional<ObjectId> id);

    static int replyBox (sd_bus_message* call, const char* type, juce::Rectangle<int> box);

    static int replyString (sd_bus_message* call, const juce::String& text);

    // org.a11y.atspi.Accessible

    static int getName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getDescription (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getParent (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getChildCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getEmptyString (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*);

    static int getChildAtIndex (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getChildren (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getIndexInParent (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getRelationSet (sd_bus_message* call, void*, sd_bus_error*);

    static int getRole (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getRoleName (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getState (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getAttributes (sd_bus_message* call, void*, sd_bus_error*);

    static int getApplication (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getInterfaces (sd_bus_message* call, void* userdata, sd_bus_error*);

    // org.a11y.atspi.Application

    static int getToolkitName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*);

    static int getToolkitVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*);

    static int getAtspiVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*);

    static int getApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    // The registry numbers the applications it lists.
    static int setApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*);

    static int getLocale (sd_bus_message* call, void*, sd_bus_error*);

    // The program takes no peer-to-peer connections: everything goes over the accessibility bus.
    static int getApplicationBusAddress (sd_bus_message* call, void*, sd_bus_error*);

    // org.a11y.atspi.Component

    static int readCoordinates (sd_bus_message* call, std::uint32_t& coordinates);

    static int getExtents (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getPosition (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getSize (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int contains (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getAccessibleAtPoint (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getLayer (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getMdiZOrder (sd_bus_message* call, void*, sd_bus_error*);

    static int grabFocus (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getAlpha (sd_bus_message* call, void*, sd_bus_error*);

    // Nothing here scrolls or moves at another's asking.
    static int refuse (sd_bus_message* call, void*, sd_bus_error*);

    // org.a11y.atspi.Action

    static int getActionCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static std::optional<Atspi::Action> actionAt (void* userdata, std::int32_t index);

    static int getActionName (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getActionEmpty (sd_bus_message* call, void*, sd_bus_error*);

    static int getActions (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int doAction (sd_bus_message* call, void* userdata, sd_bus_error*);

    // org.a11y.atspi.Text

    static int getCharacterCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getCaretOffset (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*);

    static int getText (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int replySpan (sd_bus_message* call, const juce::String& text, juce::Range<int> span);

    // Before, at and after `offset`: -1, 0 and 1.
    static int textAround (sd_bus_message* call, void* userdata, int which, bool byGranularity);

    static int getTextBeforeOffset (sd_bus_message* call, void* userdata, sd_bus_error*);
    static int getTextAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*);
    static int getTextAfterOffset (sd_bus_message* call, void* userdata, sd_bus_error*);
    static int getStringAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getCharacterAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*);

    // Any character or range of a passage lies within the passage's own box.
    static int getCharacterExtents (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getRangeExtents (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getOffsetAtPoint (sd_bus_message* call, void*, sd_bus_error*);

    // The passages carry no attributes of their own: each run is the whole text.
    static int getAttributeRun (sd_bus_message* call, void* userdata, sd_bus_error*);

    static int getNoAttributes (sd_bus_message* call, void*, sd_bus_error*);

    static int getAttributeValue (sd_bus_message* call, void*, sd_bus_error*);

    static int getSelectionCount (sd_bus_message* call, void*, sd_bus_error*);

    static int getSelection (sd_bus_message* call, void*, sd_bus_error*);

    // org.a11y.atspi.Value

    static int getMinimum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getMaximum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getIncrement (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    static int getCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*);

    // The values shown are the program's own: the progress of an update is not for others to set.
    static int setCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*, sd_bus_error* error);

    // org.a11y.atspi.Cache: listeners ask for every object at once; they are given none and ask
    // for each as they need it, which keeps them from holding what the screens no longer show.
    static int getItems (sd_bus_message* call, void*, sd_bus_error*);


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
