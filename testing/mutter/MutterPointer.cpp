// Clicks into an X window with mutter's own pointer, as a user's mouse does, through mutter's
// remote-desktop interface on the session bus.
//
// Under mutter's Wayland session the program is a client of XWayland, whose pointer follows mutter's.
// xdotool moves XWayland's pointer alone (through XTEST): whenever a window appears or rises under
// mutter's pointer, mutter tells XWayland where its own pointer is, and a click that xdotool had just
// aimed landed where mutter's pointer was. Driving mutter's pointer leaves one pointer to follow.
//
// Each step waits for XWayland to show that it has happened: the pointer beside the point, then at
// it, then the button down, then up. mutter drops what a session has not yet passed on when the session stops,
// so the session lasts until the last step has been seen. A headless mutter has no absolute pointer
// without a screen cast (which needs PipeWire): the pointer is pushed into the screen's top-left
// corner, where it stops, and then moved by the point's offsets from there.
//
// Usage: qtx-mutter-pointer click WINDOW X Y [SECONDS]
// (X and Y inside the X window WINDOW, as `xdotool mousemove --window` takes them; each step is waited
// for up to SECONDS, 120 unless given)
#include <X11/Xlib.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{
    constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
    constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

    // Past any monitor's size: a motion this long stops at the screen's edge.
    constexpr double pastTheEdge = 100000.0;

    // The kernel's code of the left button, as the interface takes buttons.
    constexpr int leftButton = 0x110;

    // How often XWayland's pointer is looked at while a step is awaited.
    constexpr std::chrono::milliseconds lookEvery { 20 };

    int usage()
    {
        std::fprintf (stderr, "usage: qtx-mutter-pointer click WINDOW X Y [SECONDS]\n");
        return 2;
    }

    int fail (const std::string& what)
    {
        std::fprintf (stderr, "qtx-mutter-pointer: %s\n", what.c_str());
        return 1;
    }

    // One remote-desktop session, which lasts as long as this object.
    class Session
    {
    public:
        ~Session()
        {
            if (! path.empty())
                sd_bus_call_method (bus, service, path.c_str(), sessionInterface, "Stop", nullptr, nullptr, "");

            sd_bus_error_free (&error);
            sd_bus_flush_close_unref (bus);
        }

        // Whether the session has started; otherwise `problem` says why.
        bool start()
        {
            if (const int result = sd_bus_open_user (&bus); result < 0)
                return failed ("the session bus", result);

            sd_bus_message* reply = nullptr;
            int result = sd_bus_call_method (bus, service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", &error, &reply, "");

            if (result < 0)
                return failed ("CreateSession", result);

            const char* session = nullptr;
            result = sd_bus_message_read (reply, "o", &session);

            if (result >= 0 && session != nullptr)
                path = session;

            sd_bus_message_unref (reply);

            if (path.empty())
                return failed ("CreateSession's reply", result);

            return call ("Start", "");
        }

        bool moveBy (double dx, double dy) { return call ("NotifyPointerMotionRelative", "dd", dx, dy); }

        bool button (bool pressed) { return call ("NotifyPointerButton", "ib", leftButton, (int) pressed); }

        std::string problem;

    private:
        template <typename... Arguments>
        bool call (const char* method, const char* signature, Arguments... arguments)
        {
            const int result = sd_bus_call_method (bus, service, path.c_str(), sessionInterface, method, &error, nullptr, signature, arguments...);
            return result >= 0 || failed (method, result);
        }

        bool failed (const char* step, int result)
        {
            problem = std::string (step) + ": " + (sd_bus_error_is_set (&error) ? error.message : std::strerror (-result));
            return false;
        }

        sd_bus* bus = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::string path;
    };

    // XWayland's pointer, as the X server tells it.
    struct Pointer
    {
        int x = -1, y = -1;
        bool buttonDown = false;
    };

    Pointer pointerOf (Display* display)
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        Pointer pointer;

        if (XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
            pointer = { rootX, rootY, (mask & Button1Mask) != 0 };

        return pointer;
    }

    bool awaited (const std::function<bool()>& happened, std::chrono::seconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;

        while (! happened())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (lookEvery);
        }

        return true;
    }

    bool readNumber (const char* text, long lowest, long highest, long& value)
    {
        char* end = nullptr;
        value = std::strtol (text, &end, 0);
        return end != text && *end == '\0' && value >= lowest && value <= highest;
    }
}

int main (int argc, char** argv)
{
    long window = 0, x = 0, y = 0, seconds = 120;

    if ((argc != 5 && argc != 6) || std::strcmp (argv[1], "click") != 0 || ! readNumber (argv[2], 1, 0xFFFFFFFF, window)
        || ! readNumber (argv[3], 0, 65535, x) || ! readNumber (argv[4], 0, 65535, y)
        || (argc == 6 && ! readNumber (argv[5], 1, 86400, seconds)))
        return usage();

    const std::chrono::seconds patience { seconds };
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("cannot open the X display");

    // The point on the screen; XWayland's screen is mutter's, pixel for pixel.
    int targetX = 0, targetY = 0;
    Window child = 0;

    if (! XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), (int) x, (int) y, &targetX, &targetY, &child))
    {
        XCloseDisplay (display);
        return fail ("no window " + std::string (argv[2]));
    }

    Session session;
    std::string problem;

    const auto reached = [&] (int atX, int atY)
    {
        return awaited ([&] { const auto seen = pointerOf (display); return seen.x == atX && seen.y == atY; }, patience);
    };
    const auto missed = [&] (int atX, int atY)
    {
        const auto seen = pointerOf (display);
        return "the pointer did not reach " + std::to_string (atX) + "," + std::to_string (atY) + ": it is at " + std::to_string (seen.x)
               + "," + std::to_string (seen.y);
    };

    // The pointer is pushed into the corner and brought to a point beside the target first, one that
    // XWayland does not show it at yet: once XWayland shows it there, the motions have landed and the
    // window under it has the pointer. A click sent while the pointer was still coming back from the
    // corner was lost at times, as mutter had not yet given the window the pointer; and where the
    // pointer already was at the target, its arrival there could not be told from its start.
    const auto start = pointerOf (display);
    const int besideX = start.x == targetX + 1 && start.y == targetY ? targetX - 1 : targetX + 1;

    if (! session.start() || ! session.moveBy (-pastTheEdge, -pastTheEdge) || ! session.moveBy (besideX, targetY))
        problem = session.problem;
    else if (! reached (besideX, targetY))
        problem = missed (besideX, targetY);
    else if (! session.moveBy (targetX - besideX, 0))
        problem = session.problem;
    else if (! reached (targetX, targetY))
        problem = missed (targetX, targetY);
    else if (! session.button (true))
        problem = session.problem;
    else if (! awaited ([&] { return pointerOf (display).buttonDown; }, patience))
        problem = "the button was not seen pressed";
    else if (! session.button (false))
        problem = session.problem;
    else if (! awaited ([&] { return ! pointerOf (display).buttonDown; }, patience))
        problem = "the button was not seen let go";

    XCloseDisplay (display);
    return problem.empty() ? 0 : fail (problem);
}
