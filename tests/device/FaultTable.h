#pragma once

// The fault and quit tables against a QTX-44 that the simulator plays behind an emulated USB device.
#include "DeviceScreenTest.h"
#include "FaultCases.h"

// A QTX-44 that the simulator plays behind an emulated USB device, with the update file beside the
// program, and the checks that both faces of the update share.
class SimulatedControllerTest : public DeviceScreenTest
{
protected:
    void SetUp() override
    {
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", Faults::noSystemBus, 1);
        setenv ("DBUS_SESSION_BUS_ADDRESS", Faults::noSessionBus, 1);
    }

    void TearDown() override
    {
        DeviceScreenTest::TearDown();
        simulator.reset();
    }

    // The controller plugged in and simulated, the file beside the program.
    void plugIn (const std::vector<unsigned char>& file)
    {
        fileBytes = file;
        useUpdateFile (file);
        controller = &addController (qtx44 (controllerRelease));
        controller->plug();
        simulator = std::make_unique<ControllerSimulator> (*controller);
    }

    std::vector<std::string> stream() const { return ControllerSimulator::summary (simulator->commands()); }

    // A controller that takes long to finish and answers everything late, so that a quit meets
    // the worker waiting for a reply.
    void answerSlowly()
    {
        simulator->setBusyPolls (1000);
        simulator->setFault (Faults::everyAnswerLate (std::chrono::milliseconds (40)));
    }

    // What the controller received and what the diagnostics said, as the case expects.
    void expectOutcome (const Faults::FaultCase& c)
    {
        const auto received = Faults::received (stream(), c);
        EXPECT_EQ (received, c.expectedStream);
        EXPECT_TRUE (said (c.expectedDiagnostic)) << diagnosticText();
        EXPECT_TRUE (said (c.expectedScreen == SEQ_COMPLETE ? "update complete" : "update failed")) << diagnosticText();

        if (c.changeFileAfterCheck != nullptr)
        {
            for (int section = 1; section <= 3; ++section)
                EXPECT_EQ (simulator->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << "section " << section;
        }
    }

    std::vector<unsigned char> fileBytes;
    int controllerRelease = 0x0102;   // the release number plugIn's controller reports
    EmulatedController* controller = nullptr;
    std::unique_ptr<ControllerSimulator> simulator;
};
