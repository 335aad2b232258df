/*
 * Carries a signal from its handler to the message thread through a non-blocking pipe. The handler
 * finds the write end in pipeWrite, which the whole process shares, so only one QuitSignals may
 * live at a time. The read end wakes the message loop, where drain() makes the call.
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // The write end of the pipe, for the handler: -1 while no QuitSignals lives.
    std::atomic<int> pipeWrite { -1 };

    const int quitSignals[] = { SIGINT, SIGTERM };

    void onSignal (int)
    {
        // write() may change errno, which the interrupted code may be about to read.
        const int savedErrno = errno;
        const char byte = 1;

        // A full pipe already holds a wake-up; the byte is not needed then.
        if (const int fd = pipeWrite.load(); fd >= 0)
        {
            [[maybe_unused]] const auto written = write (fd, &byte, 1);
        }

        errno = savedErrno;
    }
}

QuitSignals::QuitSignals (std::function<void()> callback) : onQuit (std::move (callback))
{
    int fds[2];

    // Without a pipe the signals keep their dispositions, and pipeRead stays -1, so the destructor
    // undoes nothing.
    if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    pipeRead = fds[0];
    pipeWrite = fds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeRead, [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signal : quitSignals)
        sigaction (signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipeRead < 0)
        return;

    // The handler is taken away before the pipe it writes to is closed.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);

    for (const int signal : quitSignals)
        sigaction (signal, &action, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeRead);
    close (pipeWrite.exchange (-1));
    close (pipeRead);
}

void QuitSignals::drain()
{
    char bytes[16];
    bool signalled = false;

    // Reading until the pipe is empty turns signals that came close together into one call.
    while (read (pipeRead, bytes, sizeof (bytes)) > 0)
        signalled = true;

    if (signalled && onQuit)
        onQuit();
}
