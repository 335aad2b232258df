#pragma once

// qtx-updtool flash run in this process against simulated controllers: the fixture its tests share.
#include "FaultTable.h"
#include "FlashHarness.h"

class FlashTest : public SimulatedControllerTest
{
protected:
    // The command line updates only a controller with older firmware than the file (1.01) unless
    // told otherwise: its controllers have 1.00 and older.
    FlashTest() { controllerRelease = 0x0100; }

    // The release number of the controller at `index` of a bench: 1.00, 0.99, 0.98 and so on.
    static int benchRelease (int index) { return releaseOf (100 - index); }

    // Its firmware as the command shows it: "1.00", "0.99", ...
    static std::string benchFirmware (std::size_t index) { return firmwareVersionText (100 - (int) index); }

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

    // `count` controllers on a bench, firmware 1.00, 0.99 and so on, each simulated; the file beside
    // the program. Each is plugged in when `plugged`.
    void plugInBench (int count, bool plugged = true, const std::vector<unsigned char>& file = Faults::standardFile())
    {
        fileBytes = file;
        useUpdateFile (fileBytes);

        for (int index = 0; index < count; ++index)
        {
            auto& device = addController (qtx44 (benchRelease (index)));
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

    std::vector<std::unique_ptr<ControllerSimulator>> bench;
    std::vector<EmulatedController*> benchDevices;
    FlashTesting::Written out, err;
};
