#include "SessionInhibitor.h"

#include "SdBusPointers.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // logind and the portal answer at once. Both requests, the buses' connections included, stay
    // well within the time a quit gives the update to stop; a bus that is slower counts as none.
    constexpr auto requestLimit = std::chrono::milliseconds (400);

    // What each lock holds off. Without handle-lid-switch logind suspends on a closed lid whatever
    // else is held (its LidSwitchIgnoreInhibited=yes).
    constexpr const char* everything = "sleep:shutdown:idle:handle-lid-switch";
    constexpr const char* withoutTheLid = "sleep:shutdown:idle";

    // The portal's flags: log-out (1), suspend (4) and idle (8); switching the user (2) leaves the
    // update running and is not held off.
    constexpr std::uint32_t portalFlags = 1 | 4 | 8;

    constexpr const char* logindName = "org.freedesktop.login1";
    constexpr const char* portalName = "org.freedesktop.portal.Desktop";

    const char* const sleepNotHeld = "sleep and shut-down are not held off: ";
    const char* const desktopNotHeld = "the desktop's own suspend, idle and log-out are not held off: ";

    // sd-bus returns failures as negative errno values.
    std::string describe (int negativeErrno) { return std::system_category().message (-negativeErrno); }

    std::string describe (const sd_bus_error* error)
    {
        return error->message != nullptr ? error->message : error->name != nullptr ? error->name : "unknown error";
    }

    // Closed without a flush: a flush waits without a limit for a bus that never finished connecting.
    void closeBus (sd_bus* bus) { sd_bus_close_unref (bus); }

    using SdBus::MessagePtr;
    using SdBus::SlotPtr;

    // One bus with at most one call in flight on it: sent without waiting, its reply kept when it
    // comes. A bus that fails on the way says why (`broken`) and waits no more.
    class Exchange
    {
    public:
        ~Exchange()
        {
            call.reset();

            if (bus != nullptr)
                closeBus (bus);
        }

        // Connects with `open` (sd_bus_open_system, sd_bus_open_user); empty, or why there is no
        // such bus.
        std::string connect (int (*open) (sd_bus**))
        {
            if (const int result = open (&bus); result < 0)
            {
                bus = nullptr;
                return describe (result);
            }

            return {};
        }

        // Sends `method` of `interface` at `path` of `destination`, its arguments appended by
        // `append`; empty, or why it cannot go out.
        template <typename Append>
        std::string send (const char* destination, const char* path, const char* interface, const char* method, Append&& append)
        {
            sd_bus_message* made = nullptr;
            int result = bus != nullptr ? sd_bus_message_new_method_call (bus, &made, destination, path, interface, method) : -ENOTCONN;
            const MessagePtr message (made);

            if (result >= 0)
                result = append (message.get());

            sd_bus_slot* pending = nullptr;

            if (result >= 0)
                result = sd_bus_call_async (bus, &pending, message.get(), takeReply, this, 0);

            if (result < 0)
                return describe (result);

            call.reset (pending);
            return {};
        }

        bool waiting() const { return call != nullptr && reply == nullptr && broken.empty(); }

        // The reply, once it has come; it is then no longer kept.
        MessagePtr takeReply()
        {
            if (reply != nullptr)
                call.reset();

            return std::move (reply);
        }

        // Handles what the bus has received; false, with `broken` set, when the bus failed.
        bool process()
        {
            int result;

            while ((result = sd_bus_process (bus, nullptr)) > 0)
                if (reply != nullptr)
                    return true;

            if (result < 0)
                broken = describe (result);

            return result >= 0;
        }

        // Lets go of the bus, for its caller to keep.
        sd_bus* release()
        {
            call.reset();
            return std::exchange (bus, nullptr);
        }

        sd_bus* bus = nullptr;
        std::string broken;

    private:
        static int takeReply (sd_bus_message* message, void* self, sd_bus_error*)
        {
            static_cast<Exchange*> (self)->reply.reset (sd_bus_message_ref (message));
            return 0;
        }

        SlotPtr call;
        MessagePtr reply;
    };

    // Waits until one of `exchanges` that still waits has its reply, or its bus failed. False when
    // the deadline passed first.
    bool awaitReply (std::initializer_list<Exchange*> exchanges, Clock::time_point deadline)
    {
        for (;;)
        {
            std::vector<pollfd> watched;
            std::vector<Exchange*> waiting;

            for (auto* exchange : exchanges)
            {
                if (! exchange->waiting())
                    continue;

                if (! exchange->process() || ! exchange->waiting())
                    return true;

                const int events = sd_bus_get_events (exchange->bus);
                watched.push_back ({ sd_bus_get_fd (exchange->bus), (short) (events > 0 ? events : POLLIN), 0 });
                waiting.push_back (exchange);
            }

            if (waiting.empty())
                return true;

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

            if (left <= 0)
                return false;

            // A connection still setting up may need its own wake-up sooner; the loop then goes round.
            if (poll (watched.data(), watched.size(), (int) std::min<long long> (left, 10)) < 0 && errno != EINTR)
            {
                for (auto* exchange : waiting)
                    exchange->broken = describe (-errno);

                return true;
            }
        }
    }

    bool isAbsent (const sd_bus_error* error)
    {
        return sd_bus_error_has_names (error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    }
}

void SessionInhibitor::BusCloser::operator() (sd_bus* bus) const
{
    closeBus (bus);
}

SessionInhibitor::SessionInhibitor (std::string windowName) : window (std::move (windowName))
{
}

SessionInhibitor::~SessionInhibitor()
{
    release();
}

std::vector<std::string> SessionInhibitor::acquire (const std::string& who, const std::string& why)
{
    release();

    std::vector<std::string> notHeld;
    const auto deadline = Clock::now() + requestLimit;
    Exchange logind, portal;

    auto askLogind = [&] (const char* what)
    {
        const auto failure = logind.send (logindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                                          [&] (sd_bus_message* call)
                                          { return sd_bus_message_append (call, "ssss", what, who.c_str(), why.c_str(), "block"); });

        if (! failure.empty())
            notHeld.push_back (sleepNotHeld + std::string ("cannot ask logind (") + failure + ")");
    };

    if (const auto failure = logind.connect (sd_bus_open_system); ! failure.empty())
        notHeld.push_back (sleepNotHeld + std::string ("no system bus (") + failure + ")");
    else
        askLogind (everything);

    // A session without a bus, or a bus without the portal, has no desktop suspend to hold off.
    if (portal.connect (sd_bus_open_user).empty())
    {
        const auto failure = portal.send (portalName, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit", "Inhibit",
                                          [&] (sd_bus_message* call)
                                          {
                                              return sd_bus_message_append (call, "sua{sv}", window.c_str(), portalFlags, 1, "reason",
                                                                            "s", why.c_str());
                                          });

        if (! failure.empty())
            notHeld.push_back (desktopNotHeld + std::string ("cannot ask the portal (") + failure + ")");
    }

    bool askedForTheLid = logind.waiting();

    while ((logind.waiting() || portal.waiting()) && awaitReply ({ &logind, &portal }, deadline))
    {
        if (const auto reply = logind.takeReply())
        {
            const sd_bus_error* error = sd_bus_message_get_error (reply.get());
            int descriptor = -1;

            if (error != nullptr && askedForTheLid && ! isAbsent (error))
            {
                // Some systems let no program keep the lid from suspending: the rest is still worth holding.
                notHeld.push_back ("a closed lid is not held off: logind refused handle-lid-switch (" + describe (error) + ")");
                askedForTheLid = false;
                askLogind (withoutTheLid);
            }
            else if (error != nullptr)
                notHeld.push_back (sleepNotHeld + std::string ("logind did not grant the lock (") + describe (error) + ")");
            else if (const int read = sd_bus_message_read (reply.get(), "h", &descriptor); read < 0)
                notHeld.push_back (sleepNotHeld + std::string ("logind's answer holds no lock (") + describe (read) + ")");
            // The reply owns its descriptor and closes it when freed: the lock needs a copy of its own.
            else if (lock = fcntl (descriptor, F_DUPFD_CLOEXEC, 3); lock < 0)
                notHeld.push_back (sleepNotHeld + std::string ("cannot keep the lock (") + describe (-errno) + ")");
        }

        if (const auto reply = portal.takeReply())
        {
            const sd_bus_error* error = sd_bus_message_get_error (reply.get());
            const char* handle = nullptr;

            if (error != nullptr && ! isAbsent (error))
                notHeld.push_back (desktopNotHeld + std::string ("the portal refused (") + describe (error) + ")");
            else if (error == nullptr && sd_bus_message_read (reply.get(), "o", &handle) >= 0)
            {
                portalRequest = handle;
                portalBus.reset (portal.release());
            }
        }
    }

    const auto limit = std::to_string (requestLimit.count()) + " ms";

    if (! logind.broken.empty())
        notHeld.push_back (sleepNotHeld + std::string ("the system bus failed (") + logind.broken + ")");
    else if (logind.waiting())
        notHeld.push_back (sleepNotHeld + std::string ("logind gave no answer within ") + limit);

    if (! portal.broken.empty())
        notHeld.push_back (desktopNotHeld + std::string ("the session bus failed (") + portal.broken + ")");
    else if (portal.waiting())
        notHeld.push_back (desktopNotHeld + std::string ("the portal gave no answer within ") + limit);

    return notHeld;
}

void SessionInhibitor::release()
{
    if (lock >= 0)
        close (lock);

    lock = -1;

    // The portal lets go when asked, and at the latest when this process leaves the bus; the request
    // goes out without waiting for its answer.
    if (portalBus != nullptr && ! portalRequest.empty())
    {
        sd_bus_message* made = nullptr;

        if (sd_bus_message_new_method_call (portalBus.get(), &made, portalName, portalRequest.c_str(), "org.freedesktop.portal.Request",
                                            "Close") >= 0)
        {
            const MessagePtr close (made);
            sd_bus_message_set_expect_reply (close.get(), 0);
            sd_bus_send (portalBus.get(), close.get(), nullptr);
        }
    }

    portalBus.reset();
    portalRequest.clear();
}
