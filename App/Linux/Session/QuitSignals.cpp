/*
 * Carries signals from the signal handler to a callback through a pipe. The handler writes the
 * signal's number as one byte, and an FdWatch on the read end calls drain(), which passes the
 * numbers on. The write end is file-wide because a signal handler gets no context pointer, so one
 * QuitSignals may live at a time.
 */
#include "QuitSignals.h"

#include "FdWatch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // The write end of the pipe, for the handler: -1 while no QuitSignals lives.
    std::atomic<int> pipeWrite { -1 };

    const int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };

    void onSignal (int signal)
    {
        // write() may change errno, and the interrupted code may be about to read it.
        const int savedErrno = errno;
        const auto byte = (unsigned char) signal;

        // A full pipe already holds wake-ups enough; this one is lost, a repeat of one already there.
        if (const int fd = pipeWrite.load(); fd >= 0)
        {
            [[maybe_unused]] const auto written = write (fd, &byte, 1);
        }

        errno = savedErrno;
    }

    void handleWith (void (*handler) (int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        for (const int signal : handledSignals)
            sigaction (signal, &action, nullptr);
    }
}

struct QuitSignals::Handler
{
    explicit Handler (std::function<void (int)> callback) : onSignal (std::move (callback))
    {
        int fds[2];

        // Non-blocking at both ends: the handler cannot hang on a full pipe, and the loop in
        // drain() ends once the pipe is empty. On failure pipeRead stays -1 and the signals keep
        // their current actions.
        if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        pipeRead = fds[0];
        pipeWrite = fds[1];
        readable = std::make_unique<FdWatch> (pipeRead, [this] { drain(); });
        // Installed last, when the pipe and its watch are ready for the first signal.
        handleWith (::onSignal);
    }

    ~Handler()
    {
        if (pipeRead < 0)
            return;

        // Undone in reverse: the handler goes first, then the watch, then the descriptors it
        // relied on. The exchange stores -1 before close() runs.
        handleWith (SIG_DFL);
        readable.reset();
        close (pipeWrite.exchange (-1));
        close (pipeRead);
    }

    void drain()
    {
        unsigned char signals[16];
        ssize_t count;

        while ((count = read (pipeRead, signals, sizeof (signals))) > 0)
            for (ssize_t index = 0; index < count; ++index)
                if (onSignal)
                    onSignal (signals[index]);
    }

    const std::function<void (int signal)> onSignal;
    int pipeRead = -1;
    std::unique_ptr<FdWatch> readable;
};

QuitSignals::QuitSignals (std::function<void (int)> callback) : handler (std::make_unique<Handler> (std::move (callback)))
{
}

QuitSignals::~QuitSignals() = default;
