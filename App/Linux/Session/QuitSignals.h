#pragma once

#include "EventLoop.h"

#include <functional>
#include <memory>

// SIGINT, SIGTERM and SIGHUP become a call on the message thread, at once, with the signal's
// number: a signal handler may do almost nothing, so it writes the number into a pipe that the
// message loop watches. While this lives, the signals no longer end the process by themselves; the
// call decides. Ctrl+C and a kill are a deliberate stop; a hang-up (the terminal window closed, the
// ssh session dropped) is not, and an update goes on through it.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void (int signal)> onSignal);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void (int signal)> onSignal;
    int pipeRead = -1;
    std::unique_ptr<FdWatch> readable;
};

// Output that can no longer be written (a pipe whose reader has gone, such as `| head`) fails with
// EPIPE and is dropped, instead of ending the process between two reports of an update.
void ignoreClosedOutput();
