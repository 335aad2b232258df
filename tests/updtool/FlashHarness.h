#pragma once

// What the tests of qtx-updtool flash share, on emulated controllers and on the real kernel's: turns
// on the message loop, what the command writes, its JSON, another updater's claim, and an operator
// who ends a wait with Ctrl+C.
#include "ControllerSimulator.h"
#include "FaultCases.h"
#include "Flash.h"
#include "HidrawNode.h"
#include "Written.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace FlashTesting
{
    // Calls `each` on the message thread every millisecond while it lives: the flash command runs
    // the message loop, and this is how the test gets its turns.
    class EveryMillisecond : private juce::Timer
    {
    public:
        explicit EveryMillisecond (std::function<void()> callback) : each (std::move (callback)) { startTimer (1); }
        ~EveryMillisecond() override { stopTimer(); }

    private:
        void timerCallback() override { each(); }

        std::function<void()> each;
    };

    // Each line of `text` read as a JSON object; a line that is not one fails the test.
    inline std::vector<juce::var> jsonLines (const std::string& text)
    {
        std::vector<juce::var> objects;
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
        {
            juce::var parsed;
            EXPECT_TRUE (juce::JSON::parse (juce::String (line), parsed).wasOk() && parsed.isObject()) << "not a JSON object: " << line;
            objects.push_back (parsed);
        }

        return objects;
    }

    inline std::string text (const juce::var& value) { return value.toString().toStdString(); }

    // Another updater's claim on a controller, as long as it lives.
    class OtherUpdater
    {
    public:
        explicit OtherUpdater (const std::string& node)
        {
            int error = 0;
            fd = HidrawNode::claim (node.c_str(), error);
            EXPECT_GE (fd, 0) << node << ": errno " << error;
        }

        ~OtherUpdater() { letGo(); }

        OtherUpdater (const OtherUpdater&) = delete;
        OtherUpdater& operator= (const OtherUpdater&) = delete;

        void letGo()
        {
            if (fd >= 0)
                close (fd);
            fd = -1;
        }

    private:
        int fd = -1;
    };

    // An operator who plugs controllers in one after another, each once the one before has begun its
    // update (received its header), a step on each of the test's turns.
    class OneAfterAnother
    {
    public:
        OneAfterAnother (std::vector<ControllerPort*> cables, std::vector<const ControllerSimulator*> controllers)
            : ports (std::move (cables)), simulators (std::move (controllers))
        {
        }

        void turn()
        {
            if (next < ports.size() && (next == 0 || Faults::countOf (simulators[next - 1]->commands(), CMD_HEADER) > 0))
                ports[next++]->connect();
        }

        bool allPlugged() const { return next == ports.size(); }

    private:
        const std::vector<ControllerPort*> ports;
        const std::vector<const ControllerSimulator*> simulators;
        std::size_t next = 0;
    };

    // A row of a table of commands: its name and the command's arguments (the file comes last).
    struct CommandCase
    {
        const char* name;
        std::vector<std::string> arguments;
    };

    inline void PrintTo (const CommandCase& c, std::ostream* out) { *out << c.name; }

    inline std::string nameOf (const testing::TestParamInfo<CommandCase>& info) { return info.param.name; }

    // Ends a run that waits for controllers as its operator does, with Ctrl+C, once `done` holds; or,
    // should it never hold, after a generous bound, so that the test fails rather than hangs.
    class EndByHand
    {
    public:
        void when (bool done)
        {
            if (ended || ! (done || std::chrono::steady_clock::now() > giveUp))
                return;

            ended = true;
            wasDone = done;
            std::raise (SIGINT);
        }

        bool endedDone() const { return wasDone; }

    private:
        const std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        bool ended = false, wasDone = false;
    };
}
