// libFuzzer target for the accessibility bridge's answers on the bus: AtspiObjects serving the
// Atspi::Tree of a real window (on the X display the test command starts) over a private peer
// connection. An input is a run of calls -- every member of AT-SPI's interfaces, their properties,
// the standard D-Bus interfaces and members that nobody has, with arguments of any value and of
// wrong types -- on the paths of live objects, of objects gone and of none, between changes to the
// window that the input makes and that are published as the bridge publishes them. Every call
// must be answered; an answer must carry what AT-SPI's interface definitions say the member
// returns; a gone or unknown object answers only with errors, and a live one answers for what the
// tree says it is. Every event sent must name an object that answers. A breach, or a sanitizer's
// finding, aborts.
#include "AtspiObjects.h"
#include "AtspiTree.h"
#include "EventLoop.h"
#include "ScreenReading.h"
#include "SdBusPointers.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace
{
    using Atspi::ObjectId;

    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "accessibility bus: %s\n", what);
            std::abort();
        }
    }

    constexpr const char* objectPrefix = "/org/a11y/atspi/accessible/";
    constexpr const char* cachePath = "/org/a11y/atspi/cache";
    constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

    // AT-SPI's members as at-spi2-core 2.46 defines them on D-Bus, a few that it does not define,
    // and whether the bridge answers each: a screen reader may call any of them.
    struct Member
    {
        const char* interface;
        const char* name;
        const char* in;
        const char* out;
        bool answered;
    };

    const Member members[] = {
        { "org.a11y.atspi.Accessible", "GetChildAtIndex", "i", "(so)", true },
        { "org.a11y.atspi.Accessible", "GetChildren", "", "a(so)", true },
        { "org.a11y.atspi.Accessible", "GetIndexInParent", "", "i", true },
        { "org.a11y.atspi.Accessible", "GetRelationSet", "", "a(ua(so))", true },
        { "org.a11y.atspi.Accessible", "GetRole", "", "u", true },
        { "org.a11y.atspi.Accessible", "GetRoleName", "", "s", true },
        { "org.a11y.atspi.Accessible", "GetLocalizedRoleName", "", "s", true },
        { "org.a11y.atspi.Accessible", "GetState", "", "au", true },
        { "org.a11y.atspi.Accessible", "GetAttributes", "", "a{ss}", true },
        { "org.a11y.atspi.Accessible", "GetApplication", "", "(so)", true },
        { "org.a11y.atspi.Accessible", "GetInterfaces", "", "as", true },
        { "org.a11y.atspi.Accessible", "GetNothing", "", "", false },
        { "org.a11y.atspi.Application", "GetLocale", "u", "s", true },
        { "org.a11y.atspi.Application", "GetApplicationBusAddress", "", "s", true },
        { "org.a11y.atspi.Component", "Contains", "iiu", "b", true },
        { "org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu", "(so)", true },
        { "org.a11y.atspi.Component", "GetExtents", "u", "(iiii)", true },
        { "org.a11y.atspi.Component", "GetPosition", "u", "ii", true },
        { "org.a11y.atspi.Component", "GetSize", "", "ii", true },
        { "org.a11y.atspi.Component", "GetLayer", "", "u", true },
        { "org.a11y.atspi.Component", "GetMDIZOrder", "", "n", true },
        { "org.a11y.atspi.Component", "GrabFocus", "", "b", true },
        { "org.a11y.atspi.Component", "GetAlpha", "", "d", true },
        { "org.a11y.atspi.Component", "SetExtents", "iiiiu", "b", true },
        { "org.a11y.atspi.Component", "SetPosition", "iiu", "b", true },
        { "org.a11y.atspi.Component", "SetSize", "ii", "b", true },
        { "org.a11y.atspi.Component", "ScrollTo", "u", "b", true },
        { "org.a11y.atspi.Component", "ScrollToPoint", "uii", "b", true },
        { "org.a11y.atspi.Action", "GetDescription", "i", "s", true },
        { "org.a11y.atspi.Action", "GetName", "i", "s", true },
        { "org.a11y.atspi.Action", "GetLocalizedName", "i", "s", true },
        { "org.a11y.atspi.Action", "GetKeyBinding", "i", "s", true },
        { "org.a11y.atspi.Action", "GetActions", "", "a(sss)", true },
        { "org.a11y.atspi.Action", "DoAction", "i", "b", true },
        { "org.a11y.atspi.Text", "GetStringAtOffset", "iu", "sii", true },
        { "org.a11y.atspi.Text", "GetText", "ii", "s", true },
        { "org.a11y.atspi.Text", "SetCaretOffset", "i", "b", true },
        { "org.a11y.atspi.Text", "GetTextBeforeOffset", "iu", "sii", true },
        { "org.a11y.atspi.Text", "GetTextAtOffset", "iu", "sii", true },
        { "org.a11y.atspi.Text", "GetTextAfterOffset", "iu", "sii", true },
        { "org.a11y.atspi.Text", "GetCharacterAtOffset", "i", "i", true },
        { "org.a11y.atspi.Text", "GetAttributeValue", "is", "s", true },
        { "org.a11y.atspi.Text", "GetAttributes", "i", "a{ss}ii", true },
        { "org.a11y.atspi.Text", "GetDefaultAttributes", "", "a{ss}", true },
        { "org.a11y.atspi.Text", "GetCharacterExtents", "iu", "iiii", true },
        { "org.a11y.atspi.Text", "GetOffsetAtPoint", "iiu", "i", true },
        { "org.a11y.atspi.Text", "GetNSelections", "", "i", true },
        { "org.a11y.atspi.Text", "GetSelection", "i", "ii", true },
        { "org.a11y.atspi.Text", "AddSelection", "ii", "b", true },
        { "org.a11y.atspi.Text", "RemoveSelection", "i", "b", true },
        { "org.a11y.atspi.Text", "SetSelection", "iii", "b", true },
        { "org.a11y.atspi.Text", "GetRangeExtents", "iiu", "iiii", true },
        { "org.a11y.atspi.Text", "GetBoundedRanges", "iiiiuuu", "a(iisv)", false },
        { "org.a11y.atspi.Text", "GetAttributeRun", "ib", "a{ss}ii", true },
        { "org.a11y.atspi.Text", "GetDefaultAttributeSet", "", "a{ss}", true },
        { "org.a11y.atspi.Text", "ScrollSubstringTo", "iiu", "b", false },
        { "org.a11y.atspi.Text", "ScrollSubstringToPoint", "iiuii", "b", false },
        { "org.a11y.atspi.Value", "SetCurrentValue", "d", "", false },
        { "org.a11y.atspi.Selection", "GetSelectedChild", "i", "(so)", false },
        { "org.a11y.atspi.Image", "GetImageExtents", "u", "(iiii)", false },
        { "org.a11y.atspi.Cache", "GetItems", "", "a((so)(so)(so)iiassusau)", true },
    };

    const Member& memberNamed (const char* interface, const char* name)
    {
        const auto* found = std::find_if (std::begin (members), std::end (members), [&] (const Member& member)
        {
            return std::strcmp (member.interface, interface) == 0 && std::strcmp (member.name, name) == 0;
        });

        require (found != std::end (members), "no such member");
        return *found;
    }

    struct Property
    {
        const char* interface;
        const char* name;
        const char* type;
        bool answered;
        bool settable;
    };

    // AT-SPI's properties (HelpText came after 2.46), whether the bridge answers each, and whether
    // it takes a value: only the number the registry gives the program.
    const Property properties[] = {
        { "org.a11y.atspi.Accessible", "Name", "s", true, false },
        { "org.a11y.atspi.Accessible", "Description", "s", true, false },
        { "org.a11y.atspi.Accessible", "Parent", "(so)", true, false },
        { "org.a11y.atspi.Accessible", "ChildCount", "i", true, false },
        { "org.a11y.atspi.Accessible", "Locale", "s", true, false },
        { "org.a11y.atspi.Accessible", "AccessibleId", "s", true, false },
        { "org.a11y.atspi.Accessible", "HelpText", "s", true, false },
        { "org.a11y.atspi.Application", "ToolkitName", "s", true, false },
        { "org.a11y.atspi.Application", "Version", "s", true, false },
        { "org.a11y.atspi.Application", "AtspiVersion", "s", true, false },
        { "org.a11y.atspi.Application", "Id", "i", true, true },
        { "org.a11y.atspi.Action", "NActions", "i", true, false },
        { "org.a11y.atspi.Text", "CharacterCount", "i", true, false },
        { "org.a11y.atspi.Text", "CaretOffset", "i", true, false },
        { "org.a11y.atspi.Value", "MinimumValue", "d", true, false },
        { "org.a11y.atspi.Value", "MaximumValue", "d", true, false },
        { "org.a11y.atspi.Value", "MinimumIncrement", "d", true, false },
        { "org.a11y.atspi.Value", "CurrentValue", "d", true, false },
        { "org.a11y.atspi.Value", "Text", "s", false, false },
    };

    const char* const interfaceNames[] = {
        "org.a11y.atspi.Accessible", "org.a11y.atspi.Application", "org.a11y.atspi.Component", "org.a11y.atspi.Action",
        "org.a11y.atspi.Text", "org.a11y.atspi.Value", "org.a11y.atspi.Cache", "org.a11y.atspi.Selection", propertiesInterface,
    };

    // What the standard interfaces' members return, where they return at all.
    struct Standard
    {
        const char* interface;
        const char* name;
        const char* out;
    };

    const Standard standardMembers[] = {
        { "org.freedesktop.DBus.Introspectable", "Introspect", "s" },
        { "org.freedesktop.DBus.Peer", "Ping", "" },
        { "org.freedesktop.DBus.Peer", "GetMachineId", "s" },
        { "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "a{oa{sa{sv}}}" },
    };

    // Argument lists that match few members or none.
    const char* const otherShapes[] = { "", "i", "u", "s", "b", "d", "n", "x", "o", "v", "ii", "iu", "ui", "iiu", "uii",
                                        "is", "ib", "ss", "sv", "ssv", "ssi", "iii", "iiiiu", "iiiiuuu", "iiuii" };

    // Paths that name no object, and the cache's.
    const char* const otherPaths[] = { "/org/a11y/atspi/accessible", "/org/a11y/atspi/accessible/0", "/org/a11y/atspi/accessible/1x",
                                       "/org/a11y/atspi/accessible/1234567890", "/org/a11y/atspi/accessible/root/1",
                                       "/org/a11y/atspi/null", "/org/a11y/atspi", "/", cachePath };

    const char* const languageNames[] = { "English", "Français", "Deutsch", "Español", "Italiano", "Nederlands",
                                          "Русский", "Português", "简体中文", "繁體中文", "한국어", "日本語" };
    constexpr int languageCount = (int) (sizeof (languageNames) / sizeof (languageNames[0]));

    // Texts with spaces, line ends, accents, characters beyond the BMP and combining marks, for the
    // word and character offsets.
    juce::String anyText (FuzzedDataProvider& input)
    {
        static const juce::juce_wchar letters[] = { 'Q', 'x', '4', ' ', ' ', '.', '\n', '\t', 0xE9, 0x65E5, 0x1F600, 0x301, 0x200B };
        juce::String text;

        for (int count = input.ConsumeIntegralInRange (0, 24); count > 0; --count)
            text += juce::String::charToString (input.PickValueInArray (letters));

        return text;
    }

    // Indices and offsets: mostly those of the objects and texts here, and any other.
    std::int32_t anyInt (FuzzedDataProvider& input)
    {
        switch (input.ConsumeIntegralInRange (0, 4))
        {
            case 0:
            case 1:  return input.ConsumeIntegralInRange<std::int32_t> (-1, 3);
            case 2:  return input.ConsumeIntegralInRange<std::int32_t> (-2, 40);
            case 3:  return input.PickValueInArray<std::int32_t> ({ INT_MIN, INT_MIN + 1, -1000, 1000, 5000, INT_MAX - 1, INT_MAX });
            default: return input.ConsumeIntegral<std::int32_t>();
        }
    }

    // Coordinate types, granularities and boundaries: the known ones and any other.
    std::uint32_t anyUnsigned (FuzzedDataProvider& input)
    {
        switch (input.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return input.ConsumeIntegralInRange<std::uint32_t> (0, 8);
            case 1:  return input.PickValueInArray<std::uint32_t> ({ 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu });
            default: return input.ConsumeIntegral<std::uint32_t>();
        }
    }

    std::string anyName (FuzzedDataProvider& input)
    {
        switch (input.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return input.PickValueInArray (interfaceNames);
            case 1:  return input.PickValueInArray (properties).name;
            case 2:  return input.PickValueInArray<const char*> ({ "", "toolkit", "font-family", "org.a11y.atspi" });
            default: return anyText (input).toStdString();
        }
    }

    void appendValues (sd_bus_message* call, const char* signature, FuzzedDataProvider& input);

    // A variant holding a value of `type`, one of the basic types.
    void appendVariant (sd_bus_message* call, char type, FuzzedDataProvider& input)
    {
        const char contents[] = { type, '\0' };
        require (sd_bus_message_open_container (call, 'v', contents) >= 0, "a variant could not be opened");
        appendValues (call, contents, input);
        require (sd_bus_message_close_container (call) >= 0, "a variant could not be closed");
    }

    // Appends a value of each type in `signature`: basic types, and variants holding one.
    void appendValues (sd_bus_message* call, const char* signature, FuzzedDataProvider& input)
    {
        for (const char* type = signature; *type != '\0'; ++type)
        {
            int result = 0;

            switch (*type)
            {
                case 'i': result = sd_bus_message_append (call, "i", anyInt (input)); break;
                case 'u': result = sd_bus_message_append (call, "u", anyUnsigned (input)); break;
                case 'n': result = sd_bus_message_append (call, "n", (std::int16_t) anyInt (input)); break;
                case 'x': result = sd_bus_message_append (call, "x", (std::int64_t) anyInt (input) * 7919); break;
                case 'b': result = sd_bus_message_append (call, "b", (int) input.ConsumeBool()); break;
                case 'd': result = sd_bus_message_append (call, "d", (double) anyInt (input) / 64.0); break;
                case 's': result = sd_bus_message_append (call, "s", anyName (input).c_str()); break;
                case 'o': result = sd_bus_message_append (call, "o", input.PickValueInArray (otherPaths)); break;
                case 'v': appendVariant (call, input.PickValueInArray ({ 'i', 'u', 's', 'd', 'b' }), input); break;
            }

            require (result >= 0, "an argument could not be appended");
        }
    }

    template <typename Item>
    Item pickFrom (const std::vector<Item>& list, FuzzedDataProvider& input)
    {
        return list[input.ConsumeIntegralInRange<std::size_t> (0, list.size() - 1)];
    }

    const Property* propertyOf (const std::string& interface, const std::string& name)
    {
        for (const auto& property : properties)
            if (interface == property.interface && name == property.name)
                return &property;

        return nullptr;
    }

    // What a call must get back.
    enum class Outcome { returns, fails, either };

    // The updater's kind of screen: a heading and a passage of text, a picture that means
    // something, the list of languages with its caption, the bar, and two buttons whose clicks
    // change the screen as the updater's do.
    class Screen : public juce::Component
    {
    public:
        Screen()
        {
            heading.setText ("Update the controller");
            caption.setText ("Language", juce::dontSendNotification);
            start.onClick = [this] { toggleUpdate(); };
            ok.onClick = [this] { renewIcon(); languages.setEnabled (! languages.isEnabled()); };
            languages.onChange = [this] { heading.setText ("Language: " + languages.getText()); };
            fillLanguages (languageCount);
            languages.setSelectedItemIndex (0, juce::dontSendNotification);

            for (auto* control : std::initializer_list<juce::Component*> { &heading, &caption, &languages, &bar, &start, &ok })
                addAndMakeVisible (*control);

            heading.setBounds (20, 10, 440, 30);
            caption.setBounds (80, 130, 100, 24);
            languages.setBounds (190, 130, 200, 24);
            bar.setBounds (20, 190, 440, 20);
            start.setBounds (260, 270, 90, 30);
            ok.setBounds (370, 270, 90, 30);
            renewBody();
            renewIcon();
            setSize (480, 320);
        }

        // What the input hides, shows, enables, disables and focuses.
        std::vector<juce::Component*> controls()
        {
            return { this, &heading, body.get(), icon.get(), &caption, &languages, &bar, &start, &ok };
        }

        void setTextOf (int which, const juce::String& text)
        {
            if (which == 0)
                heading.setText (text);
            else if (which == 1)
                body->setText (text);
            else
                caption.setText (text, juce::dontSendNotification);
        }

        void fillLanguages (int count)
        {
            languages.clear (juce::dontSendNotification);

            for (int index = 0; index < count; ++index)
                languages.addItem (juce::String::fromUTF8 (languageNames[index]), index + 1);
        }

        // The passage and the picture of one screen are other objects than those of the last.
        void renewBody()
        {
            body = std::make_unique<TextPassage>();
            body->setText (updating ? "Do not unplug the controller." : "Connect the QTX-44 and press Start.");
            body->setBounds (20, 50, 440, 60);
            addAndMakeVisible (*body);
        }

        void renewIcon()
        {
            icon = std::make_unique<MeaningfulImage>();
            icon->setTitle (juce::String::fromUTF8 (warningIconName (++iconLanguage % languageCount)));
            icon->setBounds (20, 120, 48, 48);
            addAndMakeVisible (*icon);
        }

        TextPassage heading;
        std::unique_ptr<TextPassage> body;
        std::unique_ptr<MeaningfulImage> icon;
        juce::Label caption;
        juce::ComboBox languages;
        double progress = 0.0;
        juce::ProgressBar bar { progress };
        juce::TextButton start { "Start" }, ok { "OK" };

    private:
        void toggleUpdate()
        {
            updating = ! updating;
            heading.setText (updating ? "Updating the controller" : "Update the controller");
            start.setButtonText (updating ? "Stop" : "Start");
            languages.setVisible (! updating);
            renewBody();
        }

        bool updating = false;
        int iconLanguage = 0;
    };

    // Where a call goes: an object's path and, for the accessible objects, its id. A gone target
    // names no object that answers.
    struct Target
    {
        std::string path;
        std::optional<ObjectId> id;
        bool gone = false;
    };

    // Runs both ends of a connection until neither has anything left to do. Nothing is waited
    // for: whatever one end sent is in the other's socket by then.
    void settle (sd_bus& one, sd_bus& other)
    {
        for (;;)
        {
            const int first = sd_bus_process (&one, nullptr);
            const int second = sd_bus_process (&other, nullptr);
            require (first >= 0 && second >= 0, "a connection broke");

            if (first == 0 && second == 0)
                return;
        }
    }

    // A private connection without a bus between: the end the objects serve and the end that
    // calls them, in this thread.
    struct Connection
    {
        Connection()
        {
            int pair[2];
            require (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
            server = open (pair[0], true);
            client = open (pair[1], false);
            settle (*server, *client);
            require (sd_bus_is_ready (server.get()) > 0 && sd_bus_is_ready (client.get()) > 0, "the connection did not come up");
        }

        static SdBus::BusPtr open (int fd, bool serving)
        {
            sd_bus* made = nullptr;
            require (sd_bus_new (&made) >= 0, "no bus");
            SdBus::BusPtr bus (made);
            require (sd_bus_set_fd (made, fd, fd) >= 0, "the socket was not taken");

            if (serving)
                require (sd_bus_set_server (made, 1, SD_ID128_MAKE (51, 74, 78, 34, 34, 61, 74, 73, 70, 69, 66, 75, 7a, 7a, 65, 72)) >= 0,
                         "not a server");

            require (sd_bus_set_anonymous (made, 1) >= 0 && sd_bus_start (made) >= 0, "the bus did not start");
            return bus;
        }

        SdBus::BusPtr server, client;
    };

    class Bench
    {
    public:
        Bench()
        {
            window.setUsingNativeTitleBar (true);
            window.addToDesktop();
            // Without a display JUCE still makes the window, which no screen then shows.
            require (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr, "this needs an X display (tools/with-display.sh)");
            require (objects.isServing(), "the objects are not served");
            // A peer connection has no bus to name the program: references carry a name as one would.
            objects.setUniqueName (":1.1");

            sd_bus_slot* slot = nullptr;
            require (sd_bus_add_filter (connection.client.get(), &slot, checkSignal, this) >= 0, "no filter for the events");
            signalFilter.reset (slot);
        }

        Bench (const Bench&) = delete;
        Bench& operator= (const Bench&) = delete;

        // Each input starts from a new screen, with what the last one left published.
        void begin()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            window.clearContentComponent();
            screen = std::make_unique<Screen>();
            window.setContentNonOwned (screen.get(), true);
            window.setName (title);
            window.setVisible (true);
            drain();
            publish();
            seen.clear();
            forgotten.clear();
        }

        void step (FuzzedDataProvider& input)
        {
            switch (input.ConsumeIntegralInRange (0, 7))
            {
                case 0:  change (input); break;
                case 1:  publish(); break;
                case 2:  drain(); break;
                default: call (input); break;
            }
        }

        // What the input left is handled and told, so that the next begins from a quiet screen.
        void end()
        {
            drain();
            publish();
        }

    private:
        static constexpr const char* title = "QTX-44 Updater";

        void settle() { ::settle (*connection.server, *connection.client); }

        // Handles what JUCE has ready (clicks, a list that opens, repaints), without waiting for more.
        static void drain()
        {
            for (int round = 0; round < 1000; ++round)
                if (! EventLoop::dispatchReady())
                    return;
        }

        // What the bridge does before it answers: the changes told, the objects gone forgotten.
        void publish()
        {
            const auto changes = tree.update (now);

            for (const auto& event : changes.events)
                objects.emit (event);

            for (const auto id : changes.forgotten)
            {
                objects.forget (id);
                forgotten.push_back (id);
            }

            settle();
        }

        void change (FuzzedDataProvider& input)
        {
            auto& control = *pickFrom (screen->controls(), input);
            auto& languages = screen->languages;

            switch (input.ConsumeIntegralInRange (0, 11))
            {
                case 0:  control.setVisible (! control.isVisible()); break;
                case 1:  control.setEnabled (! control.isEnabled()); break;
                case 2:  if (control.isShowing()) control.grabKeyboardFocus(); break;
                case 3:  screen->setTextOf (input.ConsumeIntegralInRange (0, 2), anyText (input)); break;
                case 4:  window.setName (anyText (input)); break;
                case 5:  screen->progress = input.ConsumeIntegralInRange (-20, 240) / 200.0; break;
                case 6:  languages.setSelectedItemIndex (input.ConsumeIntegralInRange (-1, languageCount),
                                                         input.ConsumeBool() ? juce::sendNotificationAsync : juce::dontSendNotification); break;
                case 7:  screen->fillLanguages (input.ConsumeIntegralInRange (0, languageCount)); break;
                case 8:  if (input.ConsumeBool()) languages.showPopup(); else languages.hidePopup(); break;
                case 9:  if (input.ConsumeBool()) screen->renewBody(); else screen->renewIcon(); break;
                // As for a screen reader that has just found the program.
                case 10: tree.retellActiveWindow(); break;
                default: now += input.ConsumeIntegralInRange (0, 400); break;
            }
        }

        // The objects the application shows now, each once, parents first.
        std::vector<ObjectId> shown()
        {
            std::vector<ObjectId> found { Atspi::applicationId };

            for (std::size_t next = 0; next < found.size(); ++next)
                for (const auto child : tree.children (found[next]))
                    if (std::find (found.begin(), found.end(), child) == found.end())
                        found.push_back (child);

            for (const auto id : found)
                if (std::find (seen.begin(), seen.end(), id) == seen.end())
                    seen.push_back (id);

            return found;
        }

        Target objectTarget (ObjectId id) const
        {
            const bool gone = std::find (forgotten.begin(), forgotten.end(), id) != forgotten.end();
            require (! gone || ! tree.exists (id), "a forgotten object is back");
            const auto path = id == Atspi::applicationId ? std::string (AtspiObjects::rootPath) : objectPrefix + std::to_string (id);
            return { path, id, gone || ! tree.exists (id) };
        }

        // Mostly an object that has `interface`, as a screen reader asks; any other too.
        Target pickTarget (const std::string& interface, FuzzedDataProvider& input)
        {
            switch (input.ConsumeIntegralInRange (0, 6))
            {
                case 0:
                case 1:
                {
                    if (interface == "org.a11y.atspi.Cache")
                        return { cachePath, std::nullopt, false };

                    std::vector<ObjectId> offering;

                    for (const auto id : shown())
                        if (offers (objectTarget (id), interface))
                            offering.push_back (id);

                    if (! offering.empty())
                        return objectTarget (pickFrom (offering, input));

                    return objectTarget (Atspi::applicationId);
                }
                case 2:  return objectTarget (pickFrom (shown(), input));
                case 3:  shown(); return objectTarget (pickFrom (seen, input));
                case 4:  return objectTarget (forgotten.empty() ? Atspi::applicationId : pickFrom (forgotten, input));
                case 5:
                {
                    // The application is 0 on the root path only.
                    const auto id = input.ConsumeIntegralInRange<ObjectId> (0, 999999999);
                    return id == Atspi::applicationId ? Target { objectPrefix + std::string ("0"), std::nullopt, true } : objectTarget (id);
                }
                default:
                {
                    const std::string path = input.PickValueInArray (otherPaths);
                    return { path, std::nullopt, path != cachePath };
                }
            }
        }

        // Whether `target` answers for `interface`, as the tree describes its object.
        bool offers (const Target& target, const std::string& interface) const
        {
            if (target.gone)
                return false;

            if (! target.id.has_value())
                return interface == "org.a11y.atspi.Cache";

            const auto id = *target.id;

            if (interface == "org.a11y.atspi.Accessible")   return true;
            if (interface == "org.a11y.atspi.Application")  return id == Atspi::applicationId;
            if (interface == "org.a11y.atspi.Component")    return id != Atspi::applicationId;
            if (interface == "org.a11y.atspi.Action")       return ! tree.actions (id).empty();
            if (interface == "org.a11y.atspi.Text")         return tree.hasText (id);
            if (interface == "org.a11y.atspi.Value")        return tree.hasValue (id);
            return false;
        }

        void call (FuzzedDataProvider& input)
        {
            switch (input.ConsumeIntegralInRange (0, 9))
            {
                case 0:  callProperty (input); break;
                case 1:  callStandard (input); break;
                // What a screen reader does most after reading: run a control's action.
                case 2:  callMember (memberNamed ("org.a11y.atspi.Action", "DoAction"), input); break;
                default: callMember (input.PickValueInArray (members), input); break;
            }
        }

        // Now and then the arguments are of another member's, or of none.
        static const char* shapeFor (const char* proper, FuzzedDataProvider& input)
        {
            return input.ConsumeIntegralInRange (0, 7) == 0 ? input.PickValueInArray (otherShapes) : proper;
        }

        void callMember (const Member& member, FuzzedDataProvider& input)
        {
            const auto target = pickTarget (member.interface, input);
            const char* shape = shapeFor (member.in, input);
            // A call may leave out its interface, which D-Bus allows and sd-bus does not serve.
            const bool named = input.ConsumeIntegralInRange (0, 15) != 0;

            Outcome outcome = Outcome::either;

            if (std::strcmp (shape, member.in) != 0)
                outcome = Outcome::fails;
            else if (named)
                outcome = member.answered && offers (target, member.interface) ? Outcome::returns : Outcome::fails;

            const auto reply = send (target, named ? member.interface : nullptr, member.name,
                                     [&] (sd_bus_message* call) { appendValues (call, shape, input); });
            check (reply.get(), outcome, member.out);
        }

        void callStandard (FuzzedDataProvider& input)
        {
            const auto member = input.PickValueInArray (standardMembers);
            const auto target = pickTarget ("org.a11y.atspi.Accessible", input);
            const char* shape = shapeFor ("", input);
            // An object that answers also describes itself.
            const bool describes = std::strcmp (member.name, "Introspect") == 0 && *shape == '\0' && target.id.has_value() && ! target.gone;
            const auto reply = send (target, member.interface, member.name, [&] (sd_bus_message* call) { appendValues (call, shape, input); });
            check (reply.get(), describes ? Outcome::returns : Outcome::either, member.out);
        }

        void callProperty (FuzzedDataProvider& input)
        {
            const auto which = input.ConsumeIntegralInRange (0, 2);
            const char* member = which == 0 ? "Get" : which == 1 ? "Set" : "GetAll";
            const char* returned = which == 0 ? "v" : which == 1 ? "" : "a{sv}";
            const auto property = input.PickValueInArray (properties);
            const std::string interface = input.ConsumeIntegralInRange (0, 7) != 0 ? property.interface : anyName (input);
            const auto target = pickTarget (interface, input);

            if (input.ConsumeIntegralInRange (0, 15) == 0)
            {
                // Anything at all: the bus reads the names it needs and leaves what follows them.
                const char* shape = input.PickValueInArray (otherShapes);
                check (send (target, propertiesInterface, member, [&] (sd_bus_message* call) { appendValues (call, shape, input); }).get(),
                       Outcome::either, returned);
                return;
            }

            if (which == 2)
            {
                const auto reply = send (target, propertiesInterface, member, [&] (sd_bus_message* call) { appendNames (call, { interface }); });
                // An empty name asks for every interface's; sd-bus gives the standard interfaces' (none)
                // on whatever path.
                const bool open = interface.empty() || interface.rfind ("org.freedesktop.DBus.", 0) == 0;
                check (reply.get(), open ? Outcome::either : offers (target, interface) ? Outcome::returns : Outcome::fails, returned);
                checkAll (reply.get(), target, interface);
                return;
            }

            const std::string name = input.ConsumeIntegralInRange (0, 7) != 0 ? property.name : anyName (input);
            const auto* declared = propertyOf (interface, name);
            const bool known = declared != nullptr && declared->answered && offers (target, interface);

            if (which == 0)
            {
                const auto reply = send (target, propertiesInterface, member, [&] (sd_bus_message* call) { appendNames (call, { interface, name }); });
                check (reply.get(), known ? Outcome::returns : Outcome::fails, returned);

                if (known)
                    require (contentsOf (reply.get()) == declared->type, "a property's value is not of its type");
                return;
            }

            const char type = input.PickValueInArray ({ 'i', 'u', 's', 'd', 'b' });
            const auto reply = send (target, propertiesInterface, member, [&] (sd_bus_message* call)
            {
                appendNames (call, { interface, name });
                appendVariant (call, type, input);
            });
            check (reply.get(), known && declared->settable && std::string (1, type) == declared->type ? Outcome::returns : Outcome::fails, returned);
        }

        static void appendNames (sd_bus_message* call, std::initializer_list<std::string> names)
        {
            for (const auto& name : names)
                require (sd_bus_message_append (call, "s", name.c_str()) >= 0, "a name could not be appended");
        }

        // Calls `member` with what `append` appends, and runs both ends until the answer is in or
        // neither has anything left to do.
        template <typename Append>
        SdBus::MessagePtr send (const Target& target, const char* interface, const char* member, Append&& append)
        {
            sd_bus_message* made = nullptr;
            require (sd_bus_message_new_method_call (connection.client.get(), &made, nullptr, target.path.c_str(), interface, member) >= 0,
                     "the call could not be made");
            const SdBus::MessagePtr call (made);
            append (call.get());

            SdBus::MessagePtr answer;
            require (sd_bus_call_async (connection.client.get(), nullptr, call.get(), takeAnswer, &answer, 0) >= 0, "the call could not be sent");
            settle();
            require (answer != nullptr, "a call was not answered");
            return answer;
        }

        static int takeAnswer (sd_bus_message* reply, void* userdata, sd_bus_error*)
        {
            static_cast<SdBus::MessagePtr*> (userdata)->reset (sd_bus_message_ref (reply));
            return 0;
        }

        static void check (sd_bus_message* reply, Outcome outcome, const char* signature)
        {
            std::uint8_t type = 0;
            require (sd_bus_message_get_type (reply, &type) >= 0, "an answer has no type");

            if (type == SD_BUS_MESSAGE_METHOD_ERROR)
            {
                require (outcome != Outcome::returns, "a call that must succeed failed");
                return;
            }

            require (type == SD_BUS_MESSAGE_METHOD_RETURN, "an answer is neither a return nor an error");
            require (outcome != Outcome::fails, "a call that must fail succeeded");
            require (std::strcmp (sd_bus_message_get_signature (reply, true), signature) == 0, "a reply's signature is not its member's");
        }

        static std::string contentsOf (sd_bus_message* message)
        {
            char type = 0;
            const char* contents = nullptr;
            require (sd_bus_message_peek_type (message, &type, &contents) > 0 && type == 'v' && contents != nullptr, "no variant");
            return contents;
        }

        // Every property GetAll gives is one that the interface has, of its type; with a named
        // interface, all that it answers are there.
        void checkAll (sd_bus_message* reply, const Target& target, const std::string& interface) const
        {
            if (sd_bus_message_is_method_error (reply, nullptr))
                return;

            int count = 0;
            require (sd_bus_message_enter_container (reply, 'a', "{sv}") > 0, "GetAll gave no list");

            while (sd_bus_message_enter_container (reply, 'e', "sv") > 0)
            {
                const char* name = nullptr;
                require (sd_bus_message_read (reply, "s", &name) > 0, "a property without a name");
                const Property* property = nullptr;

                for (const auto* candidate : interfaceNames)
                    if (property == nullptr && (interface.empty() ? offers (target, candidate) : interface == candidate))
                        property = propertyOf (candidate, name);

                require (property != nullptr && property->answered, "GetAll gave a property the interface does not have");
                require (contentsOf (reply) == property->type, "GetAll gave a property's value of another type");
                require (sd_bus_message_skip (reply, "v") >= 0 && sd_bus_message_exit_container (reply) >= 0, "a property could not be passed");
                ++count;
            }

            require (sd_bus_message_exit_container (reply) >= 0, "GetAll's list does not end");

            if (! interface.empty())
                require (count == std::count_if (std::begin (properties), std::end (properties),
                                                 [&] (const Property& property) { return property.answered && interface == property.interface; }),
                         "GetAll left out a property");
        }

        // The events: in AT-SPI's form, from an object that answers, and a child added that does.
        static int checkSignal (sd_bus_message* message, void* userdata, sd_bus_error*)
        {
            std::uint8_t type = 0;

            if (sd_bus_message_get_type (message, &type) < 0 || type != SD_BUS_MESSAGE_SIGNAL)
                return 0;

            const auto& bench = *static_cast<const Bench*> (userdata);
            const std::string interface = sd_bus_message_get_interface (message);
            require (interface == "org.a11y.atspi.Event.Object" || interface == "org.a11y.atspi.Event.Focus"
                         || interface == "org.a11y.atspi.Event.Window",
                     "an event of no AT-SPI interface");
            require (std::strcmp (sd_bus_message_get_signature (message, true), "siiva{sv}") == 0, "an event's signature is not AT-SPI's");
            require (bench.answers (sd_bus_message_get_path (message)), "an event from an object that does not answer");

            const char* detail = nullptr;
            std::int32_t first = 0, second = 0;
            require (sd_bus_message_read (message, "sii", &detail, &first, &second) > 0, "an event's detail could not be read");

            if (std::strcmp (sd_bus_message_get_member (message), "ChildrenChanged") == 0 && std::strcmp (detail, "add") == 0)
            {
                const char* name = nullptr;
                const char* path = nullptr;
                require (sd_bus_message_read (message, "v", "(so)", &name, &path) > 0, "a child added is not a reference");
                require (bench.answers (path), "a child added does not answer");
            }

            return 0;
        }

        bool answers (const std::string& path) const
        {
            if (path == AtspiObjects::rootPath)
                return true;

            const std::string prefix = objectPrefix;
            const auto digits = path.compare (0, prefix.size(), prefix) == 0 ? path.substr (prefix.size()) : std::string();

            return ! digits.empty() && digits.size() <= 9 && digits.find_first_not_of ("0123456789") == std::string::npos
                && tree.exists ((ObjectId) std::stoul (digits));
        }

        juce::ScopedJuceInitialiser_GUI gui;
        std::unique_ptr<Screen> screen;
        juce::ResizableWindow window { title, false };
        Atspi::Tree tree { "QTXUpdateProgram" };
        Connection connection;
        AtspiObjects objects { *connection.server, tree };
        SdBus::SlotPtr signalFilter;
        double now = 0.0;
        std::vector<ObjectId> seen, forgotten;
    };

    // Made once, on the thread that runs the inputs, and let go before the statics that JUCE made.
    std::unique_ptr<Bench> bench;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    bench = std::make_unique<Bench>();
    std::atexit ([] { bench.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    bench->begin();

    // A long input would spend its time on one screen: what is past this many steps is left.
    for (int steps = 0; steps < 200 && input.remaining_bytes() > 0; ++steps)
        bench->step (input);

    bench->end();
    return 0;
}
