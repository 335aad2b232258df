// Runs the updater's code many times over in one process and tells what it leaves behind: the
// failures, and the open descriptors and resident memory after the first round and after the last.
//
//   qtx-soak flash N   N updates by qtx-updtool flash's own code, one after the other, against an
//                      emulated QTX-44, with the program's time-outs
//   qtx-soak plug N    N plugs and unplugs of an emulated QTX-44, followed by the window's updater
//                      screen with its device link, from not connected to ready and back
//
// Under umockdev-wrapper (tools/soak.sh runs both).
#include "ControllerSimulator.h"
#include "DesktopLookAndFeel.h"
#include "EmulatedController.h"
#include "EventLoop.h"
#include "ExecutableFile.h"
#include "Flash.h"
#include "HidDeviceType.h"
#include "LinuxPlatform.h"
#include "MainComponent.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace
{
    using Clock = std::chrono::steady_clock;

    struct Usage
    {
        long descriptors = 0;
        long residentKiB = 0;
    };

    Usage usageNow()
    {
        Usage usage;

        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
            ++usage.descriptors;

        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmRSS:", 0) == 0)
                usage.residentKiB = std::atol (line.c_str() + 6);

        return usage;
    }

    // Runs the message loop until `done` holds; false after ten seconds.
    bool runUntil (const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (10);

        while (! done())
        {
            if (Clock::now() > deadline)
                return false;

            EventLoop::dispatchFor (std::chrono::milliseconds (1));
        }

        return true;
    }

    // The rounds, with the usage after the first and after the last; the failures counted.
    int soak (const char* what, long rounds, const std::function<bool (long round)>& round)
    {
        long failures = 0;
        Usage first, last;
        const auto started = Clock::now();

        for (long index = 0; index < rounds; ++index)
        {
            if (! round (index))
            {
                ++failures;
                std::fprintf (stderr, "qtx-soak: %s %ld failed\n", what, index + 1);
            }

            if (index == 0)
                first = usageNow();

            if ((index + 1) % 100 == 0)
                std::fprintf (stderr, "qtx-soak: %s: %ld of %ld\n", what, index + 1, rounds);
        }

        last = usageNow();
        const bool flat = last.descriptors - first.descriptors <= 1 && last.residentKiB - first.residentKiB <= 1024;
        std::printf ("%s: %ld rounds in %.0f s, %ld failed\n"
                     "  descriptors: %ld after the first, %ld after the last\n"
                     "  resident memory: %ld KiB after the first, %ld KiB after the last\n"
                     "  %s\n",
                     what, rounds, std::chrono::duration<double> (Clock::now() - started).count(), failures, first.descriptors,
                     last.descriptors, first.residentKiB, last.residentKiB,
                     flat ? "flat (at most 1 descriptor and 1 MB more)" : "NOT flat");
        return failures == 0 && flat ? 0 : 1;
    }

    int soakFlash (long rounds, EmulatedController& controller, const std::string& file)
    {
        LinuxPlatform platform;
        controller.plug();
        ControllerSimulator simulator (controller);

        return soak ("flash", rounds, [&] (long)
        {
            std::string err;
            const int status = Flash::run ({ file }, platform, {},
                                           { [] (const std::string&) {}, [&err] (const std::string& text) { err += text; }, false,
                                             [] (const std::string&) {} });

            if (status != Flash::complete)
                std::fprintf (stderr, "%s", err.c_str());

            // The soak's own record of the commands would grow with every round.
            const bool whole = simulator.firmware (3).size() == 500;
            simulator.forgetCommands();
            return status == Flash::complete && whole;
        });
    }

    int soakPlug (long rounds, EmulatedController& controller)
    {
        LinuxPlatform platform;
        const DesktopLookAndFeel desktopLook (languageTypefaces());
        juce::Component window ("QTXUpdateProgram");
        window.setSize (MainComponent::width, MainComponent::height);
        auto component = std::make_unique<MainComponent> (platform, TransferTimeouts {}, [] (const std::string&) {});
        window.addAndMakeVisible (*component);
        component->getOkButton().triggerClick();

        if (! runUntil ([&] { return component->getSequence() == SEQ_NOT_CONNECTED; }))
        {
            std::fprintf (stderr, "qtx-soak: the screen did not leave the language screen\n");
            return 1;
        }

        const int result = soak ("plug", rounds, [&] (long)
        {
            controller.plug();
            const bool ready = runUntil ([&] { return component->getSequence() == SEQ_READY; });
            controller.unplug();
            const bool gone = runUntil ([&] { return component->getSequence() == SEQ_NOT_CONNECTED; });
            return ready && gone;
        });

        window.removeAllChildren();
        component.reset();
        return result;
    }
}

int main (int argc, char** argv)
{
    const long rounds = argc == 3 ? std::atol (argv[2]) : 0;
    const std::string what = argc == 3 ? argv[1] : "";

    if (rounds < 1 || (what != "flash" && what != "plug"))
    {
        std::fprintf (stderr, "usage: qtx-soak flash|plug ROUNDS   (under umockdev-wrapper)\n");
        return 2;
    }

    // The window's screen runs without a display, as in the tests (with none named, JUCE would open
    // :0.0, the user's desktop); neither a bus nor the user's desktop is asked to hold anything off.
    setenv ("DISPLAY", "/nonexistent/qtx-soak:0", 1);
    setenv ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qtx-soak", 1);
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qtx-soak", 1);
    setenv ("LANGUAGE", "en", 1);

    try
    {
        const juce::ScopedJuceInitialiser_GUI messageLoop;
        EmulatedUsb usb;
        EmulatedController controller (usb, { HidVendorId, HidDeviceType[1], 0x0100 }, "1-1");

        // The window looks for the update file beside the program: this one's, for the soak's length.
        const auto file = runningExecutableFile().getSiblingFile (UpdateFile::fileName).getFullPathName().toStdString();
        const auto bytes = UpdateFileBuilder::buildPatterned ("102", { 3000, 1500, 500 });
        std::ofstream (file, std::ios::binary).write ((const char*) bytes.data(), (std::streamsize) bytes.size());

        const int status = what == "flash" ? soakFlash (rounds, controller, file) : soakPlug (rounds, controller);
        std::filesystem::remove (file);
        return status;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "qtx-soak: %s\n", error.what());
        return 1;
    }
}
