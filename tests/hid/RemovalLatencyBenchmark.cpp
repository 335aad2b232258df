// How soon the device link notices that the controller has gone: from the moment the kernel's side
// makes it known (the open node fails and wakes its reader, or udev announces "remove") to the
// removal reaching the handler. The program's side runs as in the program, its message loop waiting
// in poll() for the next event; the unplug comes from another thread, as the kernel's would.
//
//   tests/hid/run-under-umockdev.sh build-hid/tests/hid_removal_benchmark
#include "EmulatedController.h"
#include "HidCtrl.h"
#include "HidDeviceType.h"
#include "ControllerChoice.h"
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Runs on the message thread only.
    class Stopwatch : public HidHandler
    {
    public:
        void removalCallBack() override
        {
            removed = true;
            removedAt = Clock::now();
        }

        void matchingCallBack() override { matched = true; }
        void inputCallBack() override {}
        void deniedCallBack() override {}

        bool removed = false;
        bool matched = false;
        Clock::time_point removedAt;
    };

    void removal (benchmark::State& state, EmulatedController::Unplug how)
    {
        EmulatedUsb usb;
        EmulatedController controller (usb, { HidVendorId, HidDeviceType[1], 0x0102 }, "1-1");
        HidCtrl ctrl { [] { return std::make_unique<ControllerChoice> (openHidBus); } };
        Stopwatch stopwatch;
        controller.plug();

        if (! ctrl.initialize (&stopwatch, 1) || ctrl.getState() == HID_STATE_ABSENT)
        {
            state.SkipWithError ("the controller was not found");
            return;
        }

        for (auto _ : state)
        {
            stopwatch.removed = false;
            Clock::time_point unpluggedAt;
            std::thread kernel ([&]
            {
                unpluggedAt = Clock::now();
                controller.unplug (how);
            });

            while (! stopwatch.removed)
                MessageLoop::dispatchNext();

            kernel.join();
            state.SetIterationTime (std::chrono::duration<double> (stopwatch.removedAt - unpluggedAt).count());

            stopwatch.matched = false;
            controller.plug();

            while (! stopwatch.matched)
                MessageLoop::dispatchNext();
        }
    }

    BENCHMARK_CAPTURE (removal, NodeFailsFirst, EmulatedController::Unplug::nodeEio)
        ->UseManualTime()->Unit (benchmark::kMicrosecond);
    BENCHMARK_CAPTURE (removal, UeventOnly, EmulatedController::Unplug::udevOnly)
        ->UseManualTime()->Unit (benchmark::kMicrosecond);
    BENCHMARK_CAPTURE (removal, NodeAndUevent, EmulatedController::Unplug::everywhere)
        ->UseManualTime()->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI messageManager;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
