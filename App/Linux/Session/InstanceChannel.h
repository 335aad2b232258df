#pragma once

#include "InstanceMessage.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Keeps the program to one running instance per user. The first instance holds a lock file and
// listens on a Unix socket, both in the user's private runtime folder; a later instance of the same
// user sends its command line there, hears back where the running instance's window came to the
// front, says so on stderr and stops. Connections from other users are refused, and an instance
// never talks to a listener that belongs to another user.
class InstanceChannel
{
public:
    // Returns the X display on which the window came to the front, or nothing when there was no
    // window to bring.
    using Handler = std::function<juce::String (const juce::String& commandLine)>;

    // `onAnotherInstance` runs on the message thread for each later instance.
    InstanceChannel (const juce::String& programName, Handler onAnotherInstance);
    ~InstanceChannel();

    // True when this process is the one to keep running: it became the listening instance, or no
    // private folder could be had, or the lock's holder does not answer, and it runs on its own.
    // False when a running instance of this user has been handed `commandLine` and has answered.
    bool claim (const juce::String& commandLine);

    // The private folder of the channel: $XDG_RUNTIME_DIR, or a folder of this user's own in /tmp.
    static juce::String runtimeFolder (const juce::String& programName);

private:
    void acceptConnection();
    void readMessage (int fd);
    void closeClient (int fd);
    // The running instance's answer (see Handler); none when it could not be reached or did not
    // answer in time.
    static std::optional<juce::String> sendTo (const juce::String& socketPath, const juce::String& commandLine);

    // How long a later instance waits for the running one's answer: a bound for a busy machine, on
    // which the running instance may still be setting up its window.
    static constexpr int answerWaitMs = 10000;

    juce::String name;
    Handler handler;
    int lockFd = -1;
    int listenFd = -1;
    juce::String socketPath;

    struct Client
    {
        int fd;
        InstanceMessage message;
    };
    std::vector<Client> clients;
};
