// Parks mutter's own pointer in the bottom-right corner of its screen and keeps it there while it runs.
//
// A headless mutter has no pointer device: its pointer stays where it began, in the middle of the
// monitor, where new windows open. xdotool moves XWayland's pointer only (through XTEST), and
// whenever a window appears or rises under mutter's pointer, mutter tells XWayland where its pointer
// is, which puts XWayland's pointer back there: a click sent in between lands on the window's frame.
// Away in a corner where no window opens, mutter's pointer is over no window of XWayland's.
//
// The pointer is moved through mutter's remote-desktop interface on the session bus, whose session
// lasts as long as the connection that made it: this program stays until it is told to end.
// Prints "parked" once mutter has accepted the motion; tools/with-mutter.sh then waits until XWayland
// is told of the pointer in the corner.
#include <systemd/sd-bus.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
    constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
    constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

    // Far past any monitor's size: the pointer stops at the corner.
    constexpr double farAway = 100000.0;

    int fail (const char* step, const sd_bus_error& error, int result)
    {
        std::fprintf (stderr, "qtx-park-pointer: %s: %s\n", step, error.message != nullptr ? error.message : std::to_string (-result).c_str());
        return 1;
    }
}

int main()
{
    sd_bus* bus = nullptr;

    if (const int result = sd_bus_open_user (&bus); result < 0)
        return fail ("no session bus", SD_BUS_ERROR_NULL, result);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;

    if (const int result = sd_bus_call_method (bus, service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", &error, &reply, "");
        result < 0)
        return fail ("CreateSession", error, result);

    const char* path = nullptr;
    const int read = sd_bus_message_read (reply, "o", &path);
    const std::string session = read >= 0 && path != nullptr ? path : "";
    sd_bus_message_unref (reply);

    if (session.empty())
        return fail ("CreateSession's reply", error, read);

    if (const int result = sd_bus_call_method (bus, service, session.c_str(), sessionInterface, "Start", &error, nullptr, ""); result < 0)
        return fail ("Start", error, result);

    if (const int result = sd_bus_call_method (bus, service, session.c_str(), sessionInterface, "NotifyPointerMotionRelative", &error,
                                               nullptr, "dd", farAway, farAway);
        result < 0)
        return fail ("NotifyPointerMotionRelative", error, result);

    std::printf ("parked\n");
    std::fflush (stdout);

    // Ended by a signal: the bus connection, and with it the session, go with the process.
    for (;;)
        pause();
}
