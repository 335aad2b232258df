#pragma once

#include <csignal>
#include <functional>
#include <memory>

// What asks the process to quit becomes a call on the message thread, at once, with a signal's
// number. While this lives, these no longer end the process by themselves; the call decides.
//
// On Linux: SIGINT (Ctrl+C), SIGTERM (a kill) and SIGHUP (the terminal window closed, the ssh
// session dropped). Ctrl+C and a kill are a deliberate stop; a hang-up is not, and an update goes
// on through it.
//
// On Windows: Ctrl+C and Ctrl+Break come as SIGINT; the console window closed, a log-off or a
// shut-down come as SIGTERM, since Windows ends the process within seconds of them whatever it
// does: the process is held until this goes (the update stopped and its finish sent), or until
// just before Windows would end it.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void (int signal)> onSignal);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    // How the platform hears of a request to quit: a pipe written from the signal handler on Linux,
    // the console's control handler on Windows.
    struct Handler;
    std::unique_ptr<Handler> handler;
};

// The terminal gone away, where there is such a signal; -1 where there is none (Windows).
#ifdef SIGHUP
constexpr int hangUpSignal = SIGHUP;
#else
constexpr int hangUpSignal = -1;
#endif
