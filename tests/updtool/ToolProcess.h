#pragma once

#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// qtx-updtool run as a process of its own, as a user's shell starts it (SIGPIPE and the other
// signals at their defaults), against the controllers this test emulates: it inherits the
// emulation's preload and testbed. Its stdout and stderr come through pipes that the test reads.
class ToolProcess
{
public:
    // `outputPipeSize`, when not 0, makes its stdout a pipe that holds only that many bytes (at least a
    // page), as a paused terminal or pager soon holds no more. `through`, when given, is a command
    // that starts the tool (such as setpriv, to run it as another user, or wine). `tool`, when given,
    // is the program to run in place of this build's qtx-updtool (its Windows build, say).
    explicit ToolProcess (const std::vector<std::string>& arguments, int outputPipeSize = 0, const std::vector<std::string>& through = {},
                          const std::string& tool = {});
    ~ToolProcess();

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

    // Takes what the tool has written so far, without waiting.
    void read();

    // Takes what it has written to stderr so far; its stdout is left unread, as by a reader that
    // has paused.
    void readErrors();
    const std::string& out() const { return outText; }
    const std::string& err() const { return errText; }

    // The reader of its stdout goes away, as `| head` does once it has its lines.
    void closeOutput();

    // How many bytes it has written to stdout that have not been read.
    int unreadOutput() const;

    void signal (int number);

    // What to poll for its next sign of life: output on a pipe not yet at its end, or its own end.
    std::vector<pollfd> readiness() const;

    // Whether it has ended, without waiting; its wait status once it has.
    bool hasEnded();
    int status() const { return waitStatus; }

    // "exit 0", "signal 13".
    std::string describeStatus() const;

    // How often the process (all its threads) gave up the processor of its own accord, to wait,
    // once it has ended. (What a busy machine takes from it besides says nothing of the process.)
    long voluntarySwitches() const { return used.ru_nvcsw; }

private:
    pid_t pid = -1;
    int outPipe = -1, errPipe = -1;
    bool outOpen = true, errOpen = true;   // not yet read to their end
    int ended = -1;                        // its pidfd, readable once it has ended
    std::string outText, errText;
    int waitStatus = -1;
    rusage used {};
};
