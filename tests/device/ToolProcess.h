#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// qtx-updtool run as a process of its own, as a user's shell starts it (SIGPIPE and the other
// signals at their defaults), against the controllers this test emulates: it inherits the
// emulation's preload and testbed. Its stdout and stderr come through pipes that the test reads.
class ToolProcess
{
public:
    explicit ToolProcess (const std::vector<std::string>& arguments);
    ~ToolProcess();

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

    // Takes what the tool has written so far, without waiting.
    void read();
    const std::string& out() const { return outText; }
    const std::string& err() const { return errText; }

    // The reader of its stdout goes away, as `| head` does once it has its lines.
    void closeOutput();

    void signal (int number);

    // Whether it has ended, without waiting; its wait status once it has.
    bool hasEnded();
    int status() const { return waitStatus; }

    // "exit 0", "signal 13".
    std::string describeStatus() const;

private:
    pid_t pid = -1;
    int outPipe = -1, errPipe = -1;
    std::string outText, errText;
    int waitStatus = -1;
};
