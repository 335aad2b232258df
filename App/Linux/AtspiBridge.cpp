/*
 * Publishes the program's user interface to assistive technologies over the AT-SPI accessibility
 * bus, using sd-bus on JUCE's message thread. The bus address comes from the environment or from
 * an asynchronous question to the session bus; after that the interface tables are registered, the
 * program announces itself to the registry, and calls are answered. Calls arrive through a pump,
 * are matched to an object id by their path, and are answered from a shared Atspi::Tree. Changes
 * go the other way: a screen or focus change, a timer or an incoming call makes the tree compare
 * itself with its last state, and each difference goes out as a signal. Buses are closed from a
 * deferred update and not from inside their own callbacks, because a pump must not be destroyed
 * while it is running.
 */
#include "AtspiBridge.h"

#include "AtspiTree.h"
#include "EventLoop.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <utility>

namespace
{
    using Atspi::ObjectId;

    // A bus that takes longer than this to say where the accessibility bus is has none to offer.
    constexpr std::uint64_t lookupLimitUsec = 1000 * 1000;
    // The registry answers at once; a slow one only delays when the program is listed.
    constexpr std::uint64_t embedLimitUsec = 5000 * 1000;
    // How often a pop-up window, whose changes come with no frame of the main window, is looked at.
    constexpr int secondaryWindowIntervalMs = 200;
    // One round of the message thread handles at most this many messages of a bus; the rest wait
    // for the next round, so that a busy bus never holds up the window.
    constexpr int messagesPerRound = 64;

    // Numbered objects sit directly below this prefix, and the same prefix is what the fallback
    // tables are registered under in join.
    constexpr const char* objectPrefix = "/org/a11y/atspi/accessible";
    constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
    constexpr const char* nullPath = "/org/a11y/atspi/null";
    constexpr const char* registryName = "org.a11y.atspi.Registry";

    // These names are compared as text in implements, listed by getInterfaces and registered by
    // join, so the three stay in step by sharing the constants.
    constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
    constexpr const char* applicationInterface = "org.a11y.atspi.Application";
    constexpr const char* componentInterface = "org.a11y.atspi.Component";
    constexpr const char* actionInterface = "org.a11y.atspi.Action";
    constexpr const char* textInterface = "org.a11y.atspi.Text";
    constexpr const char* valueInterface = "org.a11y.atspi.Value";

    // AT-SPI's layers for Component.GetLayer.
    constexpr std::uint32_t layerWidget = 3, layerWindow = 7;

    // Object 12 becomes "/org/a11y/atspi/accessible/12", while the application itself has the
    // fixed root path in place of its number. idOfPath is the inverse, and the two must change
    // together.
    std::string pathOf (ObjectId id)
    {
        return id == Atspi::applicationId ? std::string (rootPath) : std::string (objectPrefix) + "/" + std::to_string (id);
    }

    // Turns the path of an incoming call back into an id. The path comes from another process, so
    // anything but the root path or the prefix followed by plain digits gives nullopt; whether the
    // object still exists is for findObject to ask.
    std::optional<ObjectId> idOfPath (const char* path)
    {
        const std::string text (path);
        const std::string prefix = std::string (objectPrefix) + "/";

        if (text == rootPath)
            return Atspi::applicationId;

        // At least one and at most nine digits may follow the prefix. Nine digits end at
        // 999999999, so the sum built below stays within 32 bits.
        if (text.compare (0, prefix.size(), prefix) != 0 || text.size() == prefix.size() || text.size() > prefix.size() + 9)
            return std::nullopt;

        ObjectId id = 0;

        for (auto digit = text.begin() + (long) prefix.size(); digit != text.end(); ++digit)
        {
            if (*digit < '0' || *digit > '9')
                return std::nullopt;

            // Decimal digits are gathered from the left: "407" goes 4, 40, 407.
            id = id * 10 + (ObjectId) (*digit - '0');
        }

        // The application answers at the root path alone, so its id written as a number is refused
        // and no object has two paths.
        return id != Atspi::applicationId ? std::optional<ObjectId> (id) : std::nullopt;
    }

    // sd_bus_get_timeout gives its deadline as an absolute time on CLOCK_MONOTONIC in
    // microseconds, so rearm has to compare it with this same clock and not with the time of day.
    std::uint64_t monotonicUsec()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (std::uint64_t) now.tv_sec * 1000000u + (std::uint64_t) now.tv_nsec / 1000u;
    }

    // Dropping a slot withdraws what it stands for: a pending call is cancelled so that its
    // callback no longer runs, and a registered table is taken off the bus.
    struct SlotReleaser
    {
        void operator() (sd_bus_slot* slot) const { sd_bus_slot_unref (slot); }
    };

    using SlotPtr = std::unique_ptr<sd_bus_slot, SlotReleaser>;

    struct BusCloser
    {
        // Closed without a flush: a flush waits without a limit for a bus that does not read.
        void operator() (sd_bus* bus) const { sd_bus_close_unref (bus); }
    };

    using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

    // A bus served on the message thread: what it receives is handled when its socket is ready,
    // what it sends goes out when the socket takes it, and its calls' time limits are kept by a
    // timer. `around` is called before and after each round of handling. A failure is told to
    // `onBroken` once, after which the pump does nothing more.
    class BusPump : private juce::Timer
    {
    public:
        // The pump keeps a plain reference, so the bus must outlive it; both close methods of
        // Connection drop the pump before the bus. Arming at once matters, because a bus that has
        // just been started still has its connection handshake to run.
        BusPump (sd_bus& busToServe, std::function<void()> aroundHandling, std::function<void()> brokenHandler)
            : bus (busToServe), around (std::move (aroundHandling)), onBroken (std::move (brokenHandler))
        {
            rearm();
        }

        ~BusPump() override { stopTimer(); }

        // Handles what has arrived, then waits for what the bus needs next.
        void pump()
        {
            if (broken)
                return;

            // For the accessibility bus this brings the tree up to date before any waiting call is
            // answered, so that a reply does not describe an older screen than the events already
            // sent.
            if (around)
                around();

            int result = 0;

            // sd_bus_process returns a positive number when it did something, 0 when nothing is
            // left and a negative number on failure. The loop therefore ends early on the last
            // two, and a positive result after it means that the limit of messages was reached.
            for (int handled = 0; handled < messagesPerRound; ++handled)
                if ((result = sd_bus_process (&bus, nullptr)) <= 0)
                    break;

            if (result < 0)
            {
                // The flag is set before the handler is told, so a later pump or rearm returns at
                // its first line and the failure is not reported again.
                broken = true;
                stopTimer();
                watch.reset();
                // The handlers given by Connection just set a flag and ask for a deferred update.
                // Destroying the pump straight from here would pull it away while this method is
                // still running.
                onBroken();
                return;
            }

            // A call just handled may have changed the screens, by an action or a focus request
            // for instance, so the changes are looked for again before waiting.
            if (around)
                around();

            // When the limit cut the round short, messages may already lie in sd-bus's own queue,
            // where the socket would not signal them; the timer is then made to come back almost
            // at once.
            rearm (result > 0);
        }

        // Waits for what the bus needs now: after anything was sent without a round of its own.
        void rearm (bool moreToHandle = false)
        {
            if (broken)
                return;

            // The events wanted change with the state of the bus: writing is asked for only while
            // something waits to go out. A failed or empty answer falls back to waiting for input.
            const int fd = sd_bus_get_fd (&bus);
            const int events = sd_bus_get_events (&bus);
            const short wanted = (short) (events > 0 ? events : POLLIN);

            // The watch is replaced only when the wanted events differ from the watched ones,
            // since rearm runs after every round and most rounds change nothing. The old watch is
            // dropped first, so the descriptor does not have two watches at once.
            if (fd >= 0 && (watch == nullptr || wanted != watchedEvents))
            {
                watch.reset();
                watch = std::make_unique<FdWatch> (fd, [this] { pump(); }, wanted);
                watchedEvents = wanted;
            }

            // UINT64_MAX is sd-bus's way of saying that it has no deadline, and it also stands if
            // the query fails; the socket alone then wakes the pump.
            std::uint64_t deadline = UINT64_MAX;
            sd_bus_get_timeout (&bus, &deadline);

            // A deadline of 0 lies in the past, which gives the shortest wait below, 1 ms.
            if (moreToHandle)
                deadline = 0;

            if (deadline == UINT64_MAX)
            {
                stopTimer();
                return;
            }

            const auto now = monotonicUsec();
            // Rounded up so that the timer does not fire before the deadline: 1500 microseconds
            // left become (1500 + 999) / 1000 = 2 ms. A deadline already passed gives 0, which the
            // limit below raises to 1.
            const auto waitMs = deadline > now ? (deadline - now + 999) / 1000 : 0;
            // Waits are cut at one minute, which also keeps the number within an int. A timer that
            // fires before a more distant deadline does no harm: the pump finds nothing to do and
            // arms itself again.
            startTimer ((int) juce::jlimit<std::uint64_t> (1, 60000, waitMs));
        }

    private:
        void timerCallback() override { pump(); }

        // Not owned: closing the bus is left to the BusPtr in Connection.
        sd_bus& bus;
        const std::function<void()> around;
        const std::function<void()> onBroken;
        std::unique_ptr<FdWatch> watch;
        // The events the present watch was made for, kept so that rearm can tell whether it still
        // fits.
        short watchedEvents = 0;
        bool broken = false;
    };

    // The span of text around `offset` at AT-SPI's granularity: 0 a character, 1 a word with the
    // space after it, 2 and more the whole passage (a sentence, line or paragraph of these texts).
    juce::Range<int> spanAround (const juce::String& text, int offset, int granularity)
    {
        // Offsets count characters and the end of the range is exclusive. In "Play the song",
        // offset 6 at word granularity gives 5 to 9, "the " with its space.
        const int length = text.length();

        // An offset outside the text gives an empty range at the nearer end: -3 gives 0 to 0, and
        // 20 in a text of 13 characters gives 13 to 13. This also covers the empty text, so the
        // code below can index at the offset.
        if (offset < 0 || offset >= length)
            return { juce::jlimit (0, length, offset), juce::jlimit (0, length, offset) };

        if (granularity == 0)
            return { offset, offset + 1 };

        if (granularity >= 2)
            return { 0, length };

        int start = offset, end = offset;

        // Walks back to the character after the previous whitespace. An offset on the space that
        // follows a word therefore belongs to that word: in "Play the song", offset 4 gives 0 to
        // 5.
        while (start > 0 && ! juce::CharacterFunctions::isWhitespace (text[start - 1]))
            --start;

        while (end < length && ! juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        // Taking the whitespace into the word makes the end of one span the start of the next,
        // which textAround relies on to step to the following word.
        while (end < length && juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        return { start, end };
    }

    // AT-SPI's text boundary types (character, word start and end, sentence start and end, line
    // start and end) as granularities.
    int granularityOfBoundary (std::uint32_t boundary)
    {
        // Start and end variants of a boundary are treated alike: 1 and 2 give words, 3 and 4 give
        // sentences. Lines become 3, which spanAround answers with the whole passage just as it
        // does for 2.
        return boundary == 0 ? 0 : boundary <= 2 ? 1 : boundary <= 4 ? 2 : 3;
    }
}

// Holds the whole life of the link: the lookup on the session bus, the accessibility bus with its
// exported objects, and the publishing of changes. The async updater carries work out of bus
// callbacks and merges repeated requests, the timer looks at the screens again later, and the
// focus listener reports focus changes that may come without a new frame.
class AtspiBridge::Connection : private juce::AsyncUpdater,
                                private juce::Timer,
                                private juce::FocusChangeListener
{
public:
    explicit Connection (const juce::String& applicationName) : tree (applicationName)
    {
        // An address in the environment takes the place of the question to the session bus. An
        // empty variable counts as unset.
        if (const char* address = std::getenv ("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0')
            join (address);
        else
            lookUp();

        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    // The sources of new work are cut off first, the focus listener, the pending update and the
    // timer, so that none of them reaches a connection whose buses are already closed.
    ~Connection() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        cancelPendingUpdate();
        stopTimer();
        closeAccessibilityBus();
        closeSessionBus();
    }

    // Cheap enough to call often: several calls before the message loop comes round end in one
    // update. Without an accessibility bus there is nobody to tell, so nothing is scheduled.
    void screenChanged()
    {
        if (accessibilityBus != nullptr)
            triggerAsyncUpdate();
    }

    // Holding a bus is not enough; the registry must also have answered the Embed call or let its
    // time run out. A refusal counts as connected too, because takeDesktop sets the flag either
    // way.
    bool isConnected() const { return accessibilityBus != nullptr && embedded; }

    // One exported object: what an interface's handlers are given.
    struct Exported
    {
        // A plain pointer back to the owner. These records live in the connection's own map and
        // are cleared when its bus is closed, so they do not outlast it.
        Connection* connection;
        ObjectId id;
    };

    // --- the D-Bus side -----------------------------------------------------------------------

    static Exported& target (void* userdata) { return *static_cast<Exported*> (userdata); }
    static Atspi::Tree& treeOf (void* userdata) { return target (userdata).connection->tree; }
    static ObjectId idOf (void* userdata) { return target (userdata).id; }

    // sd-bus asks this for each call below the prefix, once for an interface it considers.
    // Returning 0 means that no such object is here, and returning 1 makes the pointer in `found`
    // the userdata of the handlers. Checking the interface as well keeps an object without
    // actions, for example, from answering to Action.
    static int findObject (sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*)
    {
        auto& connection = *static_cast<Connection*> (userdata);
        const auto id = idOfPath (path);

        if (! id.has_value() || ! connection.tree.exists (*id) || ! connection.implements (*id, interface))
            return 0;

        *found = connection.exportedFor (*id);
        return 1;
    }

    // A reference is a pair of bus name and object path. With no id the pair carries the null
    // path, which is how AT-SPI says "no object", so callers need no error for a missing parent or
    // child.
    int appendReference (sd_bus_message* message, std::optional<ObjectId> id) const
    {
        if (! id.has_value())
            return sd_bus_message_append (message, "(so)", "", nullPath);

        return sd_bus_message_append (message, "(so)", uniqueName.c_str(), pathOf (*id).c_str());
    }

    // Builds and sends the answer by hand because the reference is appended by appendReference.
    // Each step runs only if the one before succeeded, and a negative result goes back to sd-bus,
    // which answers the caller with an error.
    static int replyReference (sd_bus_message* call, void* userdata, std::optional<ObjectId> id)
    {
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return (call, &reply);

        if (result >= 0)
            result = target (userdata).connection->appendReference (reply, id);

        if (result >= 0)
            result = sd_bus_send (nullptr, reply, nullptr);

        // Reached on success and failure alike; sd-bus accepts a null message here, as it is when
        // creating the reply failed. Sending has taken its own reference.
        sd_bus_message_unref (reply);
        return result;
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

    // The application's parent lies outside this process: it is the desktop object the registry
    // named in its answer to Embed, or the registry's root as long as no answer has given another.
    static int getParent (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& connection = *target (userdata).connection;
        const auto id = idOf (userdata);

        if (id == Atspi::applicationId)
            return sd_bus_message_append (reply, "(so)", connection.desktopName.c_str(), connection.desktopPath.c_str());

        return connection.appendReference (reply, connection.tree.parent (id));
    }

    static int getChildCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).children (idOf (userdata)).size());
    }

    static int getEmptyString (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "");
    }

    // An index outside the children is answered with the null reference and not with an error, so
    // a listener whose child count has become stale gets a well-formed reply.
    static int getChildAtIndex (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t index = 0;

        // A negative result returned from a handler is turned by sd-bus into an error reply, so
        // the handlers here pass read failures on without answering themselves.
        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        const auto children = treeOf (userdata).children (idOf (userdata));
        const bool inRange = index >= 0 && index < (std::int32_t) children.size();
        return replyReference (call, userdata, inRange ? std::optional<ObjectId> (children[(std::size_t) index]) : std::nullopt);
    }

    // The number of children is not known to a fixed format string, so the array is opened, filled
    // one reference at a time and closed. After a failure the loop goes on without appending, and
    // the half-built reply is released unsent.
    static int getChildren (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        auto& connection = *target (userdata).connection;
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return (call, &reply);

        if (result >= 0)
            result = sd_bus_message_open_container (reply, 'a', "(so)");

        for (const auto child : connection.tree.children (idOf (userdata)))
            if (result >= 0)
                result = connection.appendReference (reply, child);

        if (result >= 0)
            result = sd_bus_message_close_container (reply);

        if (result >= 0)
            result = sd_bus_send (nullptr, reply, nullptr);

        sd_bus_message_unref (reply);
        return result;
    }

    static int getIndexInParent (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "i", (std::int32_t) treeOf (userdata).indexInParent (idOf (userdata)));
    }

    // The 0 is the number of array elements that sd-bus expects after an array type, so this is an
    // empty list: no relations are reported for any object.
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

    // AT-SPI carries the 64 state bits as two 32-bit words, the low one first: state 3 is bit 3 of
    // the first word, state 35 is bit 3 of the second. The 2 is the length of the array.
    static int getState (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        const auto states = treeOf (userdata).states (idOf (userdata));
        return sd_bus_reply_method_return (call, "au", 2, (std::uint32_t) (states & 0xFFFFFFFFu), (std::uint32_t) (states >> 32));
    }

    // The 1 counts the key and value pairs that follow, and must grow with them if another
    // attribute is added.
    static int getAttributes (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a{ss}", 1, "toolkit", "JUCE");
    }

    static int getApplication (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        return replyReference (call, userdata, Atspi::applicationId);
    }

    // Asks the same implements as findObject, so an interface is listed exactly when calls to it
    // would be accepted. An interface added to one list must be added to the loop here too.
    static int getInterfaces (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        auto& connection = *target (userdata).connection;
        const auto id = idOf (userdata);
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return (call, &reply);

        if (result >= 0)
            result = sd_bus_message_open_container (reply, 'a', "s");

        for (const auto* interface : { accessibleInterface, applicationInterface, componentInterface, actionInterface, textInterface, valueInterface })
            if (result >= 0 && connection.implements (id, interface))
                result = sd_bus_message_append (reply, "s", interface);

        if (result >= 0)
            result = sd_bus_message_close_container (reply);

        if (result >= 0)
            result = sd_bus_send (nullptr, reply, nullptr);

        sd_bus_message_unref (reply);
        return result;
    }

    // org.a11y.atspi.Application

    static int getToolkitName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "JUCE");
    }

    // JUCE gives its version as a name followed by a "v" and the number; what stands after the
    // last "v" is the part reported here.
    static int getToolkitVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", juce::SystemStats::getJUCEVersion().fromLastOccurrenceOf ("v", false, false).toRawUTF8());
    }

    static int getAtspiVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "s", "2.1");
    }

    // Stays 0 until the registry writes a number through setApplicationId, and is then returned as
    // written.
    static int getApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", target (userdata).connection->registryId);
    }

    // The registry numbers the applications it lists.
    static int setApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_read (value, "i", &target (userdata).connection->registryId);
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

        // The number from the caller says what the box is measured from; it is handed to the tree
        // in the tree's own enumeration. Here the four numbers go out as one structure, unlike the
        // text extents below, which are four separate values; the tables declare them that way.
        const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
        return sd_bus_reply_method_return (call, "(iiii)", box.getX(), box.getY(), box.getWidth(), box.getHeight());
    }

    static int getPosition (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::uint32_t from = 0;

        if (const int result = readCoordinates (call, from); result < 0)
            return result;

        const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
        return sd_bus_reply_method_return (call, "ii", box.getX(), box.getY());
    }

    // The call names no origin, and none is needed: only width and height are used, so screen
    // coordinates serve as well as any other.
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

        // The right and bottom edges lie outside: a box at x 10 with width 5 holds 10 to 14 but
        // not 15.
        const bool inside = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from).contains (x, y);
        // A D-Bus boolean is read from the argument list as an int, which is what a bool becomes
        // when passed this way.
        return sd_bus_reply_method_return (call, "b", inside);
    }

    // The point is taken in the coordinates the caller names, and the tree looks for the child
    // there; its answer goes through replyReference like any other object.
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

    // getLayer reports only widgets and windows, so no object has a place in an MDI stack, and the
    // answer is -1 for all of them.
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
        // No argument is read, so this one handler serves methods with quite different inputs, as
        // long as their answer is a single boolean. The text table uses it too, for the caret and
        // the selections.
        return sd_bus_reply_method_return (call, "b", false);
    }

    // org.a11y.atspi.Action

    static int getActionCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).actions (idOf (userdata)).size());
    }

    // The list of actions is asked for anew on each call and may have shrunk since the listener
    // counted it, so the index is checked against the present list. The action is returned by
    // value because the list ends with this method.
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
        // An index with no action gives an empty name, not an error.
        return sd_bus_reply_method_return (call, "s", action.has_value() ? action->name : "");
    }

    // Serves both the description and the key binding of an action, since neither is offered.
    // getActions leaves the same two fields of its triples empty.
    static int getActionEmpty (sd_bus_message* call, void*, sd_bus_error*)
    {
        std::int32_t index = 0;

        if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
            return result;

        return sd_bus_reply_method_return (call, "s", "");
    }

    static int getActions (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return (call, &reply);

        if (result >= 0)
            result = sd_bus_message_open_container (reply, 'a', "(sss)");

        // Each triple is name, description and key binding, in the order the "(sss)" signature is
        // filled.
        for (const auto& action : treeOf (userdata).actions (idOf (userdata)))
            if (result >= 0)
                result = sd_bus_message_append (reply, "(sss)", action.name, "", "");

        if (result >= 0)
            result = sd_bus_message_close_container (reply);

        if (result >= 0)
            result = sd_bus_send (nullptr, reply, nullptr);

        sd_bus_message_unref (reply);
        return result;
    }

    // The index goes to the tree unchanged, unlike in getActionName, and the tree's answer tells
    // the caller whether the action was carried out.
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
        // juce::String counts characters and not UTF-8 bytes, so this count, the offsets in the
        // calls below and the spans in the replies all use one unit.
        return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).text (idOf (userdata)).length());
    }

    static int getCaretOffset (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        // -1 says that there is no caret; the texts are shown, not edited.
        return sd_bus_message_append (reply, "i", (std::int32_t) -1);
    }

    static int getText (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t start = 0, end = 0;

        if (const int result = sd_bus_message_read (call, "ii", &start, &end); result < 0)
            return result;

        const auto text = treeOf (userdata).text (idOf (userdata));
        const int length = text.length();
        // Both ends are brought into the text before cutting. With 10 characters, 3 and -1 give 3
        // to 10, since a negative end means the end of the text, and 8 and 5 give 8 to 8, an empty
        // string, because the end may not lie before the start.
        const int from = juce::jlimit (0, length, (int) start);
        const int to = end < 0 ? length : juce::jlimit (from, length, (int) end);
        return replyString (call, text.substring (from, to));
    }

    static int replySpan (sd_bus_message* call, const juce::String& text, juce::Range<int> span)
    {
        // The offsets are those of the span and not of the question, so a listener can go on from
        // the end to read the next piece. The temporary string lives until the reply has been
        // built, which keeps its raw pointer valid.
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
        // The second argument means two things: a boundary type in the three older calls, which is
        // translated, and a granularity in GetStringAtOffset, which is used as it is.
        const int granularity = byGranularity ? (int) kind : granularityOfBoundary (kind);
        // The span at the offset is found first, and its neighbours are reached from its edges. In
        // "Play the song" with offset 6 and words, the span is 5 to 9; the one before comes from
        // offset 4 and is 0 to 5, the one after comes from offset 9 and is 9 to 13.
        auto span = spanAround (text, offset, granularity);

        // With nothing before or after, the answer is an empty span at that end of the text. For
        // sentence and line granularity this is the usual outcome, as the span already covers the
        // whole passage.
        if (which < 0)
            span = span.getStart() > 0 ? spanAround (text, span.getStart() - 1, granularity) : juce::Range<int> (0, 0);
        else if (which > 0)
            span = span.getEnd() < text.length() ? spanAround (text, span.getEnd(), granularity) : juce::Range<int> (text.length(), text.length());

        return replySpan (call, text, span);
    }

    // The four calls differ only in the direction and in how the second argument is read; the work
    // is done in textAround.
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
        // The character is sent as its Unicode code point, and an offset outside the text gives 0.
        return sd_bus_reply_method_return (call, "i", inside ? (std::int32_t) text[offset] : (std::int32_t) 0);
    }

    // The answer is the box of the whole object, whatever the offset. The offset is still read,
    // because arguments are taken in order and the coordinate type comes after it.
    static int getCharacterExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t offset = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iu", &offset, &from); result < 0)
            return result;

        const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
        return sd_bus_reply_method_return (call, "iiii", box.getX(), box.getY(), box.getWidth(), box.getHeight());
    }

    // Like getCharacterExtents, this gives the object's box for any range; the two offsets are
    // read to reach the coordinate type behind them.
    static int getRangeExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        std::int32_t start = 0, end = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &start, &end, &from); result < 0)
            return result;

        const auto box = treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from);
        return sd_bus_reply_method_return (call, "iiii", box.getX(), box.getY(), box.getWidth(), box.getHeight());
    }

    static int getOffsetAtPoint (sd_bus_message* call, void*, sd_bus_error*)
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t from = 0;

        if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
            return result;

        // -1 tells the caller that no character is known at the point, in keeping with extents
        // that do not go below the whole object.
        return sd_bus_reply_method_return (call, "i", (std::int32_t) -1);
    }

    // The passages carry no attributes of their own: each run is the whole text.
    static int getAttributeRun (sd_bus_message* call, void* userdata, sd_bus_error*)
    {
        const auto length = (std::int32_t) treeOf (userdata).text (idOf (userdata)).length();
        // The first 0 is the number of attribute pairs, and the run follows as start and end: a
        // text of 13 characters gives 0 and 13. The offset argument is not read, so the handler
        // fits both GetAttributes and GetAttributeRun.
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

    // An empty range for any selection number, which agrees with the count of 0 from
    // getSelectionCount.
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
        // sd_bus_error_set returns a negative error code, so returning its result is what makes
        // the write fail for the caller.
        return sd_bus_error_set (error, SD_BUS_ERROR_PROPERTY_READ_ONLY, "The value is read-only");
    }

    // org.a11y.atspi.Cache: listeners ask for every object at once; they are given none and ask
    // for each as they need it, which keeps them from holding what the screens no longer show.
    static int getItems (sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (call, "a((so)(so)(so)iiassusau)", 0);
    }

    static const char* roleName (std::uint32_t role);

private:
    friend class AtspiBridge;

    // The one place that decides which interfaces an object has. Action, Text and Value depend on
    // what the tree says at the moment, so the answer for one object can change between two calls.
    bool implements (ObjectId id, const char* interface) const
    {
        const std::string name (interface != nullptr ? interface : "");

        if (name == accessibleInterface)
            return true;

        if (name == applicationInterface)
            return id == Atspi::applicationId;

        // Every object but the application has a box on the screen to report.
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

    // Makes the record on the first call for an object and returns the same one after that. The
    // map holds pointers, so a record keeps its address while others come and go; it ends when
    // publish learns that the tree has forgotten the object, or when the bus closes.
    Exported* exportedFor (ObjectId id)
    {
        auto& slot = exported[id];

        if (slot == nullptr)
            slot = std::make_unique<Exported> (Exported { this, id });

        return slot.get();
    }

    // --- finding and joining the accessibility bus --------------------------------------------

    // Asks the session bus where its accessibility bus is, without starting one.
    void lookUp()
    {
        sd_bus* bus = nullptr;

        // Without a session bus there is nowhere to ask, and the program goes on without
        // accessibility.
        if (sd_bus_open_user (&bus) < 0)
            return;

        sessionBus.reset (bus);
        sd_bus_message* call = nullptr;
        sd_bus_slot* slot = nullptr;
        int result = sd_bus_message_new_method_call (bus, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");

        // Keeps the bus daemon from starting the accessibility service just to answer; if it is
        // not running, an error comes back.
        if (result >= 0)
            result = sd_bus_message_set_auto_start (call, 0);

        // Sent without waiting, so the window is not held up. takeAddress also gets an error
        // message when the time limit passes, so each question that was sent ends in one place
        // unless the bus itself breaks.
        if (result >= 0)
            result = sd_bus_call_async (bus, &slot, call, takeAddress, this, lookupLimitUsec);

        // The bus holds its own reference to a call it has accepted, so this one is given back
        // whether or not sending succeeded.
        sd_bus_message_unref (call);

        if (result < 0)
        {
            sessionBus.reset();
            return;
        }

        // The slot must be kept for as long as the answer is wanted, since releasing it cancels
        // the call.
        lookupCall.reset (slot);
        // Nothing has to be done around a round of this bus. If it breaks, the lookup counts as
        // over with no address found, so the deferred update closes it and does not join anything.
        sessionPump = std::make_unique<BusPump> (*bus, nullptr, [this] { lookupOver = true; triggerAsyncUpdate(); });
    }

    static int takeAddress (sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& connection = *static_cast<Connection*> (userdata);
        const char* address = nullptr;

        // The address points into the reply, which ends after this callback, so it is copied into
        // a string. On an error or a timeout the field stays empty, and that is how
        // handleAsyncUpdate tells the two outcomes apart.
        if (! sd_bus_message_is_method_error (reply, nullptr) && sd_bus_message_read (reply, "s", &address) >= 0 && address != nullptr)
            connection.foundAddress = address;

        // The session bus is let go outside its own handling.
        connection.lookupOver = true;
        connection.triggerAsyncUpdate();
        return 0;
    }

    // Connects to the accessibility bus and registers all objects before the pump starts, so no
    // call can be handled before there is something to answer it. Each failure leaves no bus
    // behind, which the rest of the class takes as "not connected".
    void join (const std::string& address)
    {
        sd_bus* bus = nullptr;

        if (sd_bus_new (&bus) < 0)
            return;

        accessibilityBus.reset (bus);

        // sd_bus_set_bus_client makes sd-bus introduce itself to the daemon and so get a unique
        // name. sd_bus_start begins this without waiting for the end; embedOnceReady looks for
        // that later.
        if (sd_bus_set_address (bus, address.c_str()) < 0 || sd_bus_set_bus_client (bus, 1) < 0 || sd_bus_start (bus) < 0)
        {
            accessibilityBus.reset();
            return;
        }

        for (const auto* vtable : { accessibleVtable, applicationVtable, componentVtable, actionVtable, textVtable, valueVtable })
        {
            sd_bus_slot* slot = nullptr;

            // A fallback table covers the prefix and all paths below it, so objects need no
            // registration as they come and go; findObject decides for each call. This object is
            // its userdata, while the handlers get the Exported it finds.
            if (sd_bus_add_fallback_vtable (bus, &slot, objectPrefix, interfaceOf (vtable), vtable, findObject, this) < 0)
            {
                closeAccessibilityBus();
                return;
            }

            // The slots keep the tables registered, and clearing them takes the tables off the
            // bus.
            objectSlots.emplace_back (slot);
        }

        sd_bus_slot* cacheSlot = nullptr;

        if (sd_bus_add_object_vtable (bus, &cacheSlot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", cacheVtable, this) < 0)
        {
            closeAccessibilityBus();
            return;
        }

        objectSlots.emplace_back (cacheSlot);

        // What the screens show now is where the events start from.
        tree.update (juce::Time::getMillisecondCounterHiRes());
        // The first function runs before and after each round of calls. The second just leaves a
        // mark for handleAsyncUpdate, which closes the bus after the pump has returned.
        accessibilityPump = std::make_unique<BusPump> (*bus, [this] { beforeCalls(); }, [this] { accessibilityBroken = true; triggerAsyncUpdate(); });
    }

    // Calls are answered from the screens as they are, with the events that led there sent first.
    void beforeCalls()
    {
        // Announcing the program comes first, and until the registry has answered no events go
        // out.
        embedOnceReady();

        // No sending is asked for, because this runs inside a pump round, which arms itself for
        // output at its end.
        if (embedded)
            publish (false);
    }

    void embedOnceReady()
    {
        // Runs in every round but gets past this line only when the bus has finished its handshake
        // and no call has been made yet. If sending fails, embedCall stays empty and the next
        // round tries again.
        if (embedCall != nullptr || embedded || sd_bus_is_ready (accessibilityBus.get()) <= 0)
            return;

        const char* unique = nullptr;

        if (sd_bus_get_unique_name (accessibilityBus.get(), &unique) < 0 || unique == nullptr)
            return;

        // The unique name is the first half of each reference the program gives out, so it has to
        // be known before other programs are told of the root object.
        uniqueName = unique;
        sd_bus_message* call = nullptr;
        sd_bus_slot* slot = nullptr;
        int result = sd_bus_message_new_method_call (accessibilityBus.get(), &call, registryName, rootPath, "org.a11y.atspi.Socket", "Embed");

        // Hands the registry the program's own root object, to be placed among the applications on
        // the desktop.
        if (result >= 0)
            result = sd_bus_message_append (call, "(so)", uniqueName.c_str(), rootPath);

        if (result >= 0)
            result = sd_bus_call_async (accessibilityBus.get(), &slot, call, takeDesktop, this, embedLimitUsec);

        sd_bus_message_unref (call);

        if (result >= 0)
            embedCall.reset (slot);
    }

    // Receives the registry's answer, or an error when it refused or took longer than the limit.
    static int takeDesktop (sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto& connection = *static_cast<Connection*> (userdata);
        const char* name = nullptr;
        const char* path = nullptr;

        // The name and path point into the reply and are copied into strings. If there was an
        // error, both fields keep their first values, the registry and its root.
        if (! sd_bus_message_is_method_error (reply, nullptr) && sd_bus_message_read (reply, "(so)", &name, &path) >= 0)
        {
            connection.desktopName = name;
            connection.desktopPath = path;
        }

        // Listed or not, the program answers whoever finds it.
        connection.embedded = true;
        return 0;
    }

    // The order matters: the slot and the pump both refer to the bus, so they go before it.
    // Calling this with nothing open is harmless.
    void closeSessionBus()
    {
        lookupCall.reset();
        sessionPump.reset();
        sessionBus.reset();
    }

    // Slots and pump go before the bus they use, and the exported records go last, when no handler
    // can be given one any more. Clearing `embedded` stops all publishing. The bus is not joined
    // again after this, since a lookup starts only in the constructor.
    void closeAccessibilityBus()
    {
        embedCall.reset();
        objectSlots.clear();
        accessibilityPump.reset();
        accessibilityBus.reset();
        exported.clear();
        embedded = false;
    }

    // Does the work that bus callbacks could not do in place. The order matters: a finished lookup
    // may open the accessibility bus, a broken one is closed, and only then is it asked whether
    // there is anyone to publish to.
    void handleAsyncUpdate() override
    {
        if (lookupOver)
        {
            lookupOver = false;
            // The session bus served only to find the address, so it is closed whether or not one
            // was found.
            closeSessionBus();

            // The field is emptied as it is handed over, so a later update cannot join a second
            // time with the same address.
            if (! foundAddress.empty())
                join (std::exchange (foundAddress, {}));
        }

        if (accessibilityBroken)
        {
            accessibilityBroken = false;
            // A second look at the screens that was still planned has no listener left.
            stopTimer();
            closeAccessibilityBus();
        }

        if (embedded)
            publish (true);
    }

    void timerCallback() override
    {
        // JUCE timers repeat, so this one is stopped first and works as a single shot; publish
        // starts it again if the tree asks for another look.
        stopTimer();

        if (embedded)
            publish (true);
    }

    // A focus change only schedules an update. Publishing at once could erase the Exported record
    // of a handler still running, when the change came from its own grabFocus call.
    void globalFocusChanged (juce::Component*) override { screenChanged(); }

    // Tells the listeners what changed since they were last told.
    void publish (bool sendNow)
    {
        // The update compares the screens with what the tree last saw and moves that state
        // forward, so each change is returned once and must be sent now.
        const auto changes = tree.update (juce::Time::getMillisecondCounterHiRes());

        for (const auto& event : changes.events)
            emit (event);

        // Objects that are gone lose their record; otherwise the map would grow with each screen a
        // listener had walked through.
        for (const auto id : changes.forgotten)
            exported.erase (id);

        std::optional<double> lookAgain = changes.lookAgainAfterMs;

        // An open second window puts a ceiling of 200 ms on the wait: no wish from the tree gives
        // 200, a wish for 50 stays 50, and one for 900 becomes 200.
        if (tree.hasSecondaryWindow())
            lookAgain = std::min (lookAgain.value_or (secondaryWindowIntervalMs), (double) secondaryWindowIntervalMs);

        // Rounded up and at least 1, so the look does not come before the time asked for: 16.2 ms
        // become 17.
        if (lookAgain.has_value())
            startTimer (juce::jmax (1, (int) std::ceil (*lookAgain)));

        // Outside a pump round nobody would notice that signals wait in the queue. Rearming lets
        // the watch ask for a writable socket, so that what could not be written at once still
        // goes out.
        if (sendNow && ! changes.events.empty() && accessibilityPump != nullptr)
            accessibilityPump->rearm();
    }

    // Builds one signal in the layout AT-SPI events share: a detail string, two integers, a
    // variant whose type depends on the event, and an empty property map. The first switch picks
    // the names and numbers, the second the variant; a new kind of event needs a case in both.
    void emit (const Atspi::Event& event)
    {
        using Kind = Atspi::Event::Kind;
        const auto path = pathOf (event.source);
        // The starting values fit a property change, so the name, description and value cases set
        // only the detail.
        const char* interface = "org.a11y.atspi.Event.Object";
        const char* member = "PropertyChange";
        const char* detail = "";
        std::int32_t first = 0, second = 0;

        switch (event.kind)
        {
            // The first number is the child's index. For states it is 1 or 0 for on and off, and
            // for text it stays 0 with the length in the second, so a text of 5 characters that is
            // replaced is told as 5 removed at 0 and then the new length inserted at 0.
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
        int result = sd_bus_message_new_signal (accessibilityBus.get(), &signal, path.c_str(), interface, member);

        if (result >= 0)
            result = sd_bus_message_append (signal, "sii", detail, first, second);

        if (result >= 0)
        {
            switch (event.kind)
            {
                case Kind::childAdded:
                case Kind::childRemoved:
                    // A structure inside a variant is opened by hand so that appendReference can
                    // fill it. It needs only the child's number, so it works for a removed child
                    // as well.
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
                    // Window events carry the window's title, which is read from the tree here and
                    // not from the event.
                    result = sd_bus_message_append (signal, "v", "s", tree.name (event.source).toRawUTF8());
                    break;

                case Kind::valueChanged:
                    result = sd_bus_message_append (signal, "v", "d", event.value);
                    break;

                case Kind::stateChanged:
                case Kind::focused:
                    // These kinds have nothing more to say, but the variant must still be there
                    // for the message to have the expected layout.
                    result = sd_bus_message_append (signal, "v", "i", (std::int32_t) 0);
                    break;
            }
        }

        if (result >= 0)
            result = sd_bus_message_append (signal, "a{sv}", 0);

        // Sending either writes at once or queues the signal. An event that could not be built is
        // dropped, and the ones after it are still sent.
        if (result >= 0)
            sd_bus_send (accessibilityBus.get(), signal, nullptr);

        sd_bus_message_unref (signal);
    }

    // sd-bus keeps a pointer to a table and does not copy it, so the tables are static and stay
    // valid for as long as any bus may use them. They are defined below the class.
    static const sd_bus_vtable accessibleVtable[];
    static const sd_bus_vtable applicationVtable[];
    static const sd_bus_vtable componentVtable[];
    static const sd_bus_vtable actionVtable[];
    static const sd_bus_vtable textVtable[];
    static const sd_bus_vtable valueVtable[];
    static const sd_bus_vtable cacheVtable[];

    // Tells the tables apart by address. Whatever is not matched counts as the Value table, so a
    // new object table needs a branch here as well as a place in join, implements and
    // getInterfaces.
    static const char* interfaceOf (const sd_bus_vtable* vtable)
    {
        return vtable == accessibleVtable ? accessibleInterface
             : vtable == applicationVtable ? applicationInterface
             : vtable == componentVtable ? componentInterface
             : vtable == actionVtable ? actionInterface
             : vtable == textVtable ? textInterface
             : valueInterface;
    }

    // The only source of what is reported about objects. It exists without any bus, and calls and
    // events share it, so both give the same picture.
    Atspi::Tree tree;

    // Open only while the address is being looked up.
    BusPtr sessionBus;
    SlotPtr lookupCall;
    std::unique_ptr<BusPump> sessionPump;
    std::string foundAddress;
    // Set when the lookup ended in any way, by an answer, an error, a timeout or a broken bus.
    bool lookupOver = false;

    // Null means that there is no accessibility bus; screenChanged and isConnected test for that.
    BusPtr accessibilityBus;
    std::vector<SlotPtr> objectSlots;
    std::unique_ptr<BusPump> accessibilityPump;
    // Also marks that Embed was sent. It is kept after the answer and cleared only when the bus
    // closes.
    SlotPtr embedCall;
    bool accessibilityBroken = false;
    bool embedded = false;
    // The bus's name for this program, filled in just before Embed is sent.
    std::string uniqueName;
    // With the path below, the parent reported for the application; the values here stand until
    // the registry names a desktop.
    std::string desktopName = registryName;
    std::string desktopPath = rootPath;
    std::int32_t registryId = 0;
    // One record for each object that a call has reached so far, not for each object in the tree.
    std::map<ObjectId, std::unique_ptr<Exported>> exported;
};

// Gives the readable name of a role, for both the plain and the localized question, so the names
// are not translated.
const char* AtspiBridge::Connection::roleName (std::uint32_t role)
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
        // A role with no case of its own is reported as a panel, so a role newly used by the tree
        // is given the wrong name until it gets a line here.
        default:                            return "panel";
    }
}

// Each entry gives the D-Bus signatures its handler must follow: what it reads from the call and
// what it appends to the reply. A change to one side has to be made on the other. The first 0 of a
// property is an offset added to the userdata, so the getters receive the Exported pointer
// unchanged.
const sd_bus_vtable AtspiBridge::Connection::accessibleVtable[] = {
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

// Offered by the root object alone, as implements decides. Id is the one property with a working
// setter, since the registry writes it.
const sd_bus_vtable AtspiBridge::Connection::applicationVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("ToolkitName", "s", getToolkitName, 0, 0),
    SD_BUS_PROPERTY ("Version", "s", getToolkitVersion, 0, 0),
    SD_BUS_PROPERTY ("AtspiVersion", "s", getAtspiVersion, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("Id", "i", getApplicationId, setApplicationId, 0, 0),
    SD_BUS_METHOD ("GetLocale", "u", "s", getLocale, 0),
    SD_BUS_METHOD ("GetApplicationBusAddress", "", "s", getApplicationBusAddress, 0),
    SD_BUS_VTABLE_END
};

// Questions about place and size are answered from the tree; requests to move, resize or scroll
// all lead to refuse.
const sd_bus_vtable AtspiBridge::Connection::componentVtable[] = {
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

// The localized name is the plain name, and the description and key binding share one handler that
// answers with nothing.
const sd_bus_vtable AtspiBridge::Connection::actionVtable[] = {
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

// Reading works by offsets into the whole text. Whatever would set a caret or a selection is
// refused, in line with the caret at -1 and the selection count of 0.
const sd_bus_vtable AtspiBridge::Connection::textVtable[] = {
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

// CurrentValue is declared writable so that an attempt to set it reaches setCurrentValue and gets
// its error message.
const sd_bus_vtable AtspiBridge::Connection::valueVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("MinimumValue", "d", getMinimum, 0, 0),
    SD_BUS_PROPERTY ("MaximumValue", "d", getMaximum, 0, 0),
    SD_BUS_PROPERTY ("MinimumIncrement", "d", getIncrement, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("CurrentValue", "d", getCurrentValue, setCurrentValue, 0, 0),
    SD_BUS_VTABLE_END
};

// Registered at one fixed path and not below the object prefix, so findObject is not asked and the
// handler's userdata is the Connection, not an Exported.
const sd_bus_vtable AtspiBridge::Connection::cacheVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("GetItems", "", "a((so)(so)(so)iiassusau)", getItems, 0),
    SD_BUS_VTABLE_END
};

AtspiBridge::AtspiBridge (const juce::String& applicationName)
    : connection (std::make_unique<Connection> (applicationName))
{
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// definition of Connection.
AtspiBridge::~AtspiBridge() = default;

// Belongs on the message thread like everything else here, as the connection is read without a
// lock.
void AtspiBridge::screenChanged()
{
    connection->screenChanged();
}

bool AtspiBridge::isConnected() const
{
    return connection->isConnected();
}
