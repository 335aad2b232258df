#pragma once

// qtx-updtool flash run in this process against simulated controllers: the fixture its tests share.
#include "FaultTable.h"
#include "Flash.h"
#include "HidrawNode.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <sstream>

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
}

class FlashTest : public SimulatedControllerTest
{
protected:
    // Runs `qtx-updtool flash ARGUMENTS FILE` on the file beside the program, with the simulator
    // answering and `each` called as it goes.
    int flash (const TransferTimeouts& timeouts, std::vector<std::string> arguments = {}, const std::function<void()>& each = {})
    {
        arguments.push_back (updateFile->file.getFullPathName().toStdString());
        const FlashTesting::EveryMillisecond turns ([&]
        {
            if (simulator != nullptr)
                simulator->pump();
            for (auto& controller : bench)
                controller->pump();
            if (each)
                each();
        });
        return Flash::run (arguments, platform, timeouts, { out.writer(), err.writer(), false, recorder() });
    }

    // `count` controllers on a bench, firmware 1.00, 1.01 and so on, each simulated; the file beside
    // the program. Each is plugged in when `plugged`.
    void plugInBench (int count, bool plugged = true, const std::vector<unsigned char>& file = Faults::standardFile())
    {
        fileBytes = file;
        useUpdateFile (fileBytes);

        for (int index = 0; index < count; ++index)
        {
            auto& device = addController (qtx44 (0x0100 + index));
            if (plugged)
                device.plug();
            benchDevices.push_back (&device);
            bench.push_back (std::make_unique<ControllerSimulator> (device));
        }
    }

    static Faults::Stream streamOf (const ControllerSimulator& controller) { return ControllerSimulator::summary (controller.commands()); }

    // Whether the controller at `index` of the bench has had the whole update.
    bool tookTheUpdate (std::size_t index) const
    {
        return streamOf (*bench[index]) == Faults::standardStream && said ("/dev/hidraw" + std::to_string (index) + ": update complete");
    }

    // What the command has written to stdout and to stderr so far.
    std::string outText() const { return out.text(); }
    std::string errText() const { return err.text(); }

    // Whether the command has written `part` to stdout so far.
    bool wrote (const std::string& part) const { return outText().find (part) != std::string::npos; }

    // What the command writes, from the thread that writes it.
    class Written
    {
    public:
        Flash::Writer writer()
        {
            return [this] (const std::string& text)
            {
                const std::scoped_lock guard (lock);
                written += text;
            };
        }

        std::string text() const
        {
            const std::scoped_lock guard (lock);
            return written;
        }

    private:
        mutable std::mutex lock;
        std::string written;
    };

    std::vector<std::unique_ptr<ControllerSimulator>> bench;
    std::vector<EmulatedController*> benchDevices;
    Written out, err;
};
