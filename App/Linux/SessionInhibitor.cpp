#include "SessionInhibitor.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    // logind answers at once. The whole request, the bus's connection included, stays well within
    // the time a quit gives the update to stop; a bus that is slower counts as no logind.
    constexpr auto requestLimit = std::chrono::milliseconds (400);

    // Closed without a flush: a flush waits without a limit for a bus that never finished connecting.
    struct BusCloser
    {
        void operator() (sd_bus* bus) const { sd_bus_close_unref (bus); }
    };

    struct SlotReleaser
    {
        void operator() (sd_bus_slot* slot) const { sd_bus_slot_unref (slot); }
    };

    using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
    using SlotPtr = std::unique_ptr<sd_bus_slot, SlotReleaser>;

    // sd-bus returns failures as negative errno values.
    std::string describe (int negativeErrno) { return std::system_category().message (-negativeErrno); }

    // logind's answer to Inhibit: the lock's descriptor, or why there is none.
    struct Answer
    {
        bool came = false;
        int lock = -1;
        std::string failure;
    };

    int takeAnswer (sd_bus_message* reply, void* context, sd_bus_error*)
    {
        auto& answer = *static_cast<Answer*> (context);
        answer.came = true;
        int descriptor = -1;

        if (const sd_bus_error* error = sd_bus_message_get_error (reply))
            answer.failure = "logind did not grant the lock (" + std::string (error->message != nullptr ? error->message : error->name) + ")";
        else if (const int read = sd_bus_message_read (reply, "h", &descriptor); read < 0)
            answer.failure = "logind's answer holds no lock (" + describe (read) + ")";
        // The reply owns its descriptor and closes it when freed: the lock needs a copy of its own.
        else if (answer.lock = fcntl (descriptor, F_DUPFD_CLOEXEC, 3); answer.lock < 0)
            answer.failure = "cannot keep the lock (" + describe (-errno) + ")";

        return 0;
    }
}

SessionInhibitor::~SessionInhibitor()
{
    release();
}

std::string SessionInhibitor::acquire (const std::string& who, const std::string& why)
{
    release();

    const auto deadline = Clock::now() + requestLimit;
    sd_bus* opened = nullptr;

    if (const int result = sd_bus_open_system (&opened); result < 0)
        return "no system bus (" + describe (result) + ")";

    const BusPtr bus (opened);
    Answer answer;
    sd_bus_slot* pending = nullptr;

    if (const int result = sd_bus_call_method_async (bus.get(), &pending, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Inhibit", takeAnswer, &answer, "ssss",
                                                     "sleep:shutdown:idle", who.c_str(), why.c_str(), "block");
        result < 0)
        return "cannot ask logind (" + describe (result) + ")";

    // Let go before `answer`: no answer reaches it after this returns.
    const SlotPtr call (pending);

    while (! answer.came)
    {
        const int processed = sd_bus_process (bus.get(), nullptr);

        if (processed < 0)
            return "the system bus failed (" + describe (processed) + ")";

        if (processed > 0)
            continue;

        const auto left = std::chrono::duration_cast<std::chrono::microseconds> (deadline - Clock::now()).count();

        if (left <= 0)
            return "logind gave no answer within " + std::to_string (requestLimit.count()) + " ms";

        if (const int waited = sd_bus_wait (bus.get(), (std::uint64_t) left); waited < 0)
            return "the system bus failed (" + describe (waited) + ")";
    }

    lock = answer.lock;
    return answer.failure;
}

void SessionInhibitor::release()
{
    if (lock >= 0)
        close (lock);

    lock = -1;
}
