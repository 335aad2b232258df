#pragma once

#include <functional>

// SIGINT and SIGTERM become a call on the message thread, at once: a signal handler may do almost
// nothing, so it writes one byte into a pipe that the message loop watches. While this lives, the
// signals no longer end the process by themselves.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> onQuit;
    int pipeRead = -1;
};
