#include "Flash.h"

#include "ControllerLink.h"
#include "EventLoop.h"
#include "HidCtrl.h"
#include "ProgressLine.h"
#include "QuitSignals.h"
#include "UpdateFile.h"
#include "UpdateTransfer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int longestWaitSeconds = 24 * 60 * 60;

    // The device events of a flash: before the update nobody needs them (the presence is read
    // from the facade); during it they all go to the worker.
    class Session : public HidHandler
    {
    public:
        explicit Session (Platform& platform) : ctrl ([&platform] { return platform.makeHidAccess(); }), link (ctrl) {}

        void removalCallBack() override
        {
            if (updating)
                link.presenceChanged (TransferLink::Event::removed);
        }

        void matchingCallBack() override
        {
            if (updating)
                link.presenceChanged (TransferLink::Event::arrived);
        }

        void inputCallBack() override
        {
            if (updating)
                link.reportReceived (ctrl.getData(), ctrl.getLength());
        }

        void deniedCallBack() override {}

        HidCtrl ctrl;
        ControllerLink link;
        bool updating = false;   // on the message thread only
    };

    // Shows the progress as the worker reports it: on a terminal one line redrawn in place at most
    // ten times a second, elsewhere a line for each new percentage. Runs on the worker thread,
    // which also writes the diagnostics of the update.
    class ProgressPrinter
    {
    public:
        explicit ProgressPrinter (const Flash::Output& output) : output (output) {}

        void show (const TransferProgress& progress)
        {
            const auto now = Clock::now();

            // The rate counts the time the data took: from the first chunk to the last.
            if (progress.bytesSent == 0)
                dataStarted = dataEnded = now;
            else if (progress.bytesSent < progress.bytesTotal)
                dataEnded = now;

            const int percent = ProgressLine::percent (progress);
            const bool changed = percent != shownPercent;
            last = progress;

            if (output.terminal && (changed || now - shownAt >= std::chrono::milliseconds (100)))
                draw (now);
            else if (! output.terminal && changed)
                output.out << ProgressLine::plain (progress) << std::endl;

            shownPercent = percent;
        }

        // Ends the progress line with the last state.
        void finish()
        {
            if (output.terminal && shownPercent >= 0)
                draw (Clock::now());

            breakLine();
        }

        // A diagnostic line never lands inside the progress line: the line ends first and is drawn
        // anew below.
        void tell (const std::string& line)
        {
            breakLine();
            output.diagnostics (line);
        }

    private:
        void breakLine()
        {
            if (drawnWidth > 0)
                output.out << std::endl;

            drawnWidth = 0;
        }

        void draw (Clock::time_point now)
        {
            const auto line = ProgressLine::bar (last, std::chrono::duration<double> (dataEnded - dataStarted).count());
            // Spaces cover what a longer line before left behind.
            output.out << "\r" << line << std::string (line.size() < drawnWidth ? drawnWidth - line.size() : 0, ' ') << std::flush;
            drawnWidth = line.size();
            shownAt = now;
        }

        const Flash::Output& output;
        TransferProgress last;
        int shownPercent = -1;
        std::size_t drawnWidth = 0;
        Clock::time_point shownAt {}, dataStarted = Clock::now(), dataEnded = dataStarted;
    };

    bool parse (const std::vector<std::string>& arguments, std::string& file, int& waitSeconds)
    {
        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            if (arguments[i] == "--wait" && i + 1 < arguments.size())
            {
                const auto& value = arguments[++i];
                char* end = nullptr;
                const long seconds = std::strtol (value.c_str(), &end, 10);

                if (value.empty() || *end != '\0' || seconds < 0 || seconds > longestWaitSeconds)
                    return false;

                waitSeconds = (int) seconds;
            }
            else if (arguments[i].rfind ("-", 0) == 0 || ! file.empty())
            {
                return false;
            }
            else
            {
                file = arguments[i];
            }
        }

        return ! file.empty();
    }
}

namespace Flash
{
const char* const usage = "qtx-updtool flash [--wait SECONDS] FILE";
const char* const options = "  --wait     wait up to SECONDS (at most 86400) for the controller to be plugged in\n";

int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output)
{
    std::string path;
    int waitSeconds = 0;

    if (! parse (arguments, path, waitSeconds))
    {
        output.err << "usage: " << usage << "\n" << options;
        return badUsage;
    }

    UpdateFile::Sections sections;
    UpdateFile::Image image;
    const auto checked = UpdateFile::checkFile (path, UpdateFile::modelTag, sections, &image);

    if (! UpdateFile::isUsable (checked))
    {
        output.err << "qtx-updtool: " << path << ": not a valid update file: " << checked.failure << "\n";
        return badUsage;
    }

    auto plan = makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, image.bytes.get());

    // The device link reports on the message loop of this thread.
    const juce::ScopedJuceInitialiser_GUI messageLoop;
    Session session (platform);
    bool quit = false;
    const QuitSignals signals ([&quit, &session]
    {
        quit = true;
        session.link.stop();
    });

    session.ctrl.initialize (&session, 1);
    const auto deadline = Clock::now() + std::chrono::seconds (waitSeconds);

    if (session.ctrl.getState() == HID_STATE_ABSENT && waitSeconds > 0)
        output.out << "waiting up to " << waitSeconds << " s for the QTX-44 to be plugged in" << std::endl;

    while (session.ctrl.getState() == HID_STATE_ABSENT && ! quit && Clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    if (quit)
        return failed;

    if (session.ctrl.getState() == HID_STATE_ABSENT)
    {
        const auto& denied = session.ctrl.getDenied();

        if (denied.error != 0)
            output.err << "qtx-updtool: " << deniedDiagnostic (denied) << "\n";
        else
            output.err << "qtx-updtool: no QTX-44 found\n";

        return noController;
    }

    plan.controllerVersion = session.ctrl.getVersion();
    output.out << "controller firmware: " << firmwareVersionText (plan.controllerVersion) << "\n"
               << "update firmware:     " << firmwareVersionText (plan.header.version) << std::endl;

    session.updating = true;
    ProgressPrinter printer (output);
    const auto inhibitor = platform.makeSleepInhibitor();
    UpdateTransfer transfer (session.link, plan, timeouts, *inhibitor, [&printer] (const std::string& line) { printer.tell (line); },
                             [&printer] (const TransferProgress& progress) { printer.show (progress); });

    std::atomic<bool> done { false };
    bool success = false;
    std::thread worker ([&]
    {
        success = transfer.run();
        done = true;
        juce::MessageManager::callAsync ([] {});   // wakes the loop below
    });

    while (! done)
        EventLoop::dispatchNext();

    worker.join();
    printer.finish();
    session.updating = false;
    return success ? complete : failed;
}
}
