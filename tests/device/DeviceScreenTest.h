#pragma once

// The whole updater screen, with its real device link, against controllers that umockdev emulates
// in this process, and the update file beside the test program.
#include "DiagnosticRecord.h"
#include "EmulatedController.h"
#include "EmulatedUdevRecords.h"
#include "HidDeviceType.h"
#include "LinuxPlatform.h"
#include "MessageLoop.h"
#include "ScreenFixture.h"
#include "UpdateFileNextToProgram.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <string>

class DeviceScreenTest : public testing::Test
{
protected:
    using Report = EmulatedController::Report;

    static UsbIdentity qtx44 (int release = 0x0102) { return { HidVendorId, HidDeviceType[1], release }; }

    EmulatedController& addController (UsbIdentity identity = qtx44())
    {
        return controllers.emplace_back (usb, identity, "1-" + std::to_string (controllers.size() + 1));
    }

    // The file must lie beside the program before the component checks it.
    void useUpdateFile (const std::vector<unsigned char>& bytes) { updateFile.emplace (bytes); }

    void start (const TransferTimeouts& timeouts = {})
    {
        setenv ("LANGUAGE", "en", 1);
        component = std::make_unique<MainComponent> (platform, timeouts, recorder());
        window.setSize (MainComponent::width, MainComponent::height);
        window.addAndMakeVisible (*component);
        component->updateCtrl();
    }

    void TearDown() override
    {
        window.removeAllChildren();
        component.reset();
    }

    void pressOk()
    {
        component->getOkButton().triggerClick();
        settle();
    }

    // Lets every device event and screen request that is already waiting take effect.
    static void settle() { ASSERT_TRUE (MessageLoop::settle()); }

    bool waitForScreen (int sequence)
    {
        return MessageLoop::runUntil ([&] { return component->getSequence() == sequence; });
    }

    // Keeps every diagnostic line, from either thread.
    Diagnostics recorder() const { return diagnostics.recorder(); }
    std::vector<std::string> diagnosticLines() const { return diagnostics.lines(); }
    std::string diagnosticText() const { return diagnostics.text(); }
    bool said (const std::string& part) const { return diagnostics.said (part); }

    juce::String screenText() const
    {
        juce::String text;
        for (const auto& glyph : component->getTextLayout())
            text += juce::String::charToString (glyph.getCharacter());
        return text;
    }

    // Destroyed in reverse: the screen and its device link go before the devices and the bus.
    DiagnosticRecord diagnostics;
    LinuxPlatform platform;
    EmulatedUsb usb;
    EmulatedUdevRecords udevRecords { usb };
    std::list<EmulatedController> controllers;
    std::optional<UpdateFileNextToProgram> updateFile;
    juce::Component window { "QTXUpdateProgram" };
    std::unique_ptr<MainComponent> component;
};
