#include "SessionInhibitor.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace
{
    // logind answers at once; a bus that keeps the update waiting longer counts as no logind.
    constexpr std::uint64_t callTimeoutUsec = 1000 * 1000;

    struct BusCloser
    {
        void operator() (sd_bus* bus) const { sd_bus_flush_close_unref (bus); }
    };

    struct MessageReleaser
    {
        void operator() (sd_bus_message* message) const { sd_bus_message_unref (message); }
    };

    using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
    using MessagePtr = std::unique_ptr<sd_bus_message, MessageReleaser>;

    // sd-bus returns failures as negative errno values.
    std::string describe (int negativeErrno) { return std::system_category().message (-negativeErrno); }
}

SessionInhibitor::~SessionInhibitor()
{
    release();
}

std::string SessionInhibitor::acquire (const std::string& who, const std::string& why)
{
    release();

    sd_bus* opened = nullptr;

    if (const int result = sd_bus_open_system (&opened); result < 0)
        return "no system bus (" + describe (result) + ")";

    const BusPtr bus (opened);
    sd_bus_message* created = nullptr;

    if (const int result = sd_bus_message_new_method_call (bus.get(), &created, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                           "org.freedesktop.login1.Manager", "Inhibit");
        result < 0)
        return "cannot ask logind (" + describe (result) + ")";

    const MessagePtr call (created);

    if (const int result = sd_bus_message_append (call.get(), "ssss", "sleep:shutdown:idle", who.c_str(), why.c_str(), "block"); result < 0)
        return "cannot ask logind (" + describe (result) + ")";

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* answered = nullptr;
    const int result = sd_bus_call (bus.get(), call.get(), callTimeoutUsec, &error, &answered);
    const MessagePtr reply (answered);

    if (result < 0)
    {
        std::string failure = "logind did not grant the lock (" + std::string (error.message != nullptr ? error.message : describe (result).c_str()) + ")";
        sd_bus_error_free (&error);
        return failure;
    }

    int descriptor = -1;

    if (const int read = sd_bus_message_read (reply.get(), "h", &descriptor); read < 0)
        return "logind's answer holds no lock (" + describe (read) + ")";

    // The reply owns its descriptor and closes it when freed: the lock needs a copy of its own.
    lock = fcntl (descriptor, F_DUPFD_CLOEXEC, 3);

    if (lock < 0)
        return "cannot keep the lock (" + describe (-errno) + ")";

    return {};
}

void SessionInhibitor::release()
{
    if (lock >= 0)
        close (lock);

    lock = -1;
}
