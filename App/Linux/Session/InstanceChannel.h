#pragma once

#include "InstanceMessage.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

// Keeps the program to one running instance per user. The first instance holds a lock file and
// listens on a Unix socket, both in the user's private runtime folder; a later instance of the same
// user sends its command line there and stops. Connections from other users are refused, and an
// instance never talks to a listener that belongs to another user.
class InstanceChannel
{
public:
    using Handler = std::function<void (const juce::String& commandLine)>;

    // `onAnotherInstance` runs on the message thread for each later instance.
    InstanceChannel (const juce::String& programName, Handler onAnotherInstance);
    ~InstanceChannel();

    // True when this process is the one to keep running: it became the listening instance, or no
    // private folder could be had, or the lock's holder does not answer, and it runs on its own.
    // False when a running instance of this user has been handed `commandLine`.
    bool claim (const juce::String& commandLine);

    // The private folder of the channel: $XDG_RUNTIME_DIR, or a folder of this user's own in /tmp.
    static juce::String runtimeFolder (const juce::String& programName);

private:
    void acceptConnection();
    void readMessage (int fd);
    void closeClient (int fd);
    bool sendTo (const juce::String& socketPath, const juce::String& commandLine);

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
