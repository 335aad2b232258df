#include "AtspiBridge.h"

#include "AtspiObjects.h"
#include "AtspiTree.h"
#include "BusPump.h"
#include "SdBusPointers.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace
{
    // A bus that takes longer than this to say where the accessibility bus is has none to offer.
    constexpr std::uint64_t lookupLimitUsec = 1000 * 1000;
    // The registry answers at once; a slow one only delays when the program is listed.
    constexpr std::uint64_t embedLimitUsec = 5000 * 1000;
    // How often a pop-up window, whose changes come with no frame of the main window, is looked at.
    constexpr int secondaryWindowIntervalMs = 200;

    using SdBus::BusPtr;
    using SdBus::SlotPtr;
}

class AtspiBridge::Connection : private juce::AsyncUpdater,
                                private juce::Timer,
                                private juce::FocusChangeListener
{
public:
    explicit Connection (const juce::String& applicationName) : tree (applicationName)
    {
        if (const char* address = std::getenv ("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0')
            join (address);
        else
            lookUp();

        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~Connection() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        cancelPendingUpdate();
        stopTimer();
        closeAccessibilityBus();
        closeSessionBus();
    }

    void screenChanged()
    {
        if (accessibilityBus != nullptr)
            triggerAsyncUpdate();
    }

private:
    // Asks the session bus where its accessibility bus is, without starting one.
    void lookUp()
    {
        sd_bus* bus = nullptr;

        if (sd_bus_open_user (&bus) < 0)
            return;

        sessionBus.reset (bus);
        sd_bus_message* call = nullptr;
        sd_bus_slot* slot = nullptr;
        int result = sd_bus_message_new_method_call (bus, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");

        if (result >= 0)
            result = sd_bus_message_set_auto_start (call, 0);

        if (result >= 0)
            result = sd_bus_call_async (bus, &slot, call, takeAddress, this, lookupLimitUsec);

        sd_bus_message_unref (call);

        if (result < 0)
        {
            sessionBus.reset();
            return;
        }

        lookupCall.reset (slot);
        sessionPump = std::make_unique<BusPump> (*bus, nullptr, [this] { lookupOver = true; triggerAsyncUpdate(); });
    }

    static int takeAddress (sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& connection = *static_cast<Connection*> (userdata);
        const char* address = nullptr;

        if (! sd_bus_message_is_method_error (reply, nullptr) && sd_bus_message_read (reply, "s", &address) >= 0 && address != nullptr)
            connection.foundAddress = address;

        // The session bus is let go outside its own handling.
        connection.lookupOver = true;
        connection.triggerAsyncUpdate();
        return 0;
    }

    void join (const std::string& address)
    {
        sd_bus* bus = nullptr;

        if (sd_bus_new (&bus) < 0)
            return;

        accessibilityBus.reset (bus);

        if (sd_bus_set_address (bus, address.c_str()) < 0 || sd_bus_set_bus_client (bus, 1) < 0 || sd_bus_start (bus) < 0)
        {
            accessibilityBus.reset();
            return;
        }

        objects = std::make_unique<AtspiObjects> (*bus, tree);

        if (! objects->isServing())
        {
            closeAccessibilityBus();
            return;
        }

        // What the screens show now is where the events start from.
        tree.update (juce::Time::getMillisecondCounterHiRes());
        accessibilityPump = std::make_unique<BusPump> (*bus, [this] { beforeCalls(); }, [this] { accessibilityBroken = true; triggerAsyncUpdate(); });
    }

    // Calls are answered from the screens as they are, with the events that led there sent first.
    void beforeCalls()
    {
        embedOnceReady();

        if (embedded)
            publish (false);
    }

    void embedOnceReady()
    {
        if (embedCall != nullptr || embedded || sd_bus_is_ready (accessibilityBus.get()) <= 0)
            return;

        const char* unique = nullptr;

        if (sd_bus_get_unique_name (accessibilityBus.get(), &unique) < 0 || unique == nullptr)
            return;

        objects->setUniqueName (unique);
        sd_bus_message* call = nullptr;
        sd_bus_slot* slot = nullptr;
        int result = sd_bus_message_new_method_call (accessibilityBus.get(), &call, AtspiObjects::registryName, AtspiObjects::rootPath,
                                                     "org.a11y.atspi.Socket", "Embed");

        if (result >= 0)
            result = sd_bus_message_append (call, "(so)", unique, AtspiObjects::rootPath);

        if (result >= 0)
            result = sd_bus_call_async (accessibilityBus.get(), &slot, call, takeDesktop, this, embedLimitUsec);

        sd_bus_message_unref (call);

        if (result >= 0)
            embedCall.reset (slot);
    }

    static int takeDesktop (sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& connection = *static_cast<Connection*> (userdata);
        const char* name = nullptr;
        const char* path = nullptr;

        if (! sd_bus_message_is_method_error (reply, nullptr) && sd_bus_message_read (reply, "(so)", &name, &path) >= 0)
        {
            connection.objects->setDesktop (name, path);
        }

        // Listed or not, the program answers whoever finds it. A screen reader that has just found
        // it learns which window is active and what has the focus, as if it had watched.
        connection.embedded = true;
        connection.tree.retellActiveWindow();
        connection.triggerAsyncUpdate();
        return 0;
    }

    void closeSessionBus()
    {
        lookupCall.reset();
        sessionPump.reset();
        sessionBus.reset();
    }

    void closeAccessibilityBus()
    {
        embedCall.reset();
        objects.reset();
        accessibilityPump.reset();
        accessibilityBus.reset();
        embedded = false;
    }

    void handleAsyncUpdate() override
    {
        if (lookupOver)
        {
            lookupOver = false;
            closeSessionBus();

            if (! foundAddress.empty())
                join (std::exchange (foundAddress, {}));
        }

        if (accessibilityBroken)
        {
            accessibilityBroken = false;
            stopTimer();
            closeAccessibilityBus();
        }

        if (embedded)
            publish (true);
    }

    void timerCallback() override
    {
        stopTimer();

        if (embedded)
            publish (true);
    }

    void globalFocusChanged (juce::Component*) override { screenChanged(); }

    // Tells the listeners what changed since they were last told.
    void publish (bool sendNow)
    {
        const auto changes = tree.update (juce::Time::getMillisecondCounterHiRes());

        for (const auto& event : changes.events)
            objects->emit (event);

        for (const auto id : changes.forgotten)
            objects->forget (id);

        std::optional<double> lookAgain = changes.lookAgainAfterMs;

        if (tree.hasSecondaryWindow())
            lookAgain = std::min (lookAgain.value_or (secondaryWindowIntervalMs), (double) secondaryWindowIntervalMs);

        if (lookAgain.has_value())
            startTimer (juce::jmax (1, (int) std::ceil (*lookAgain)));

        if (sendNow && ! changes.events.empty() && accessibilityPump != nullptr)
            accessibilityPump->rearm();
    }

    Atspi::Tree tree;

    BusPtr sessionBus;
    SlotPtr lookupCall;
    std::unique_ptr<BusPump> sessionPump;
    std::string foundAddress;
    bool lookupOver = false;

    BusPtr accessibilityBus;
    std::unique_ptr<AtspiObjects> objects;
    std::unique_ptr<BusPump> accessibilityPump;
    SlotPtr embedCall;
    bool accessibilityBroken = false;
    bool embedded = false;
};

AtspiBridge::AtspiBridge (const juce::String& applicationName)
    : connection (std::make_unique<Connection> (applicationName))
{
}

AtspiBridge::~AtspiBridge() = default;

void AtspiBridge::screenChanged()
{
    connection->screenChanged();
}
