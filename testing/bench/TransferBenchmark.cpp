// How many command-and-reply exchanges per second the update reaches when the controller answers at
// once: the real worker, HidCtrl, the reading and writing of reports that the Linux layer does (HidrawNode)
// and the message loop, against a controller thread on the other end of a socket pair that keeps
// report boundaries as hidraw does. The socket reaches the program through its device link's
// platform interface, in place of a kernel node found by udev. The same figure for a bare
// two-thread ping-pong over the same kind of socket shows what the operating system alone allows.
//
// Usage: qtx-transfer-bench [PAYLOAD_BYTES]   (default 1 MiB; the update file is written beside
// the program and removed afterwards)
#include "ControllerModel.h"
#include "DesktopLookAndFeel.h"
#include "EventLoop.h"
#include "ExecutableFile.h"
#include "LinuxPlatform.h"
#include "MainComponent.h"
#include "SocketAccess.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"
#include "UpdateReports.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{
    constexpr std::size_t packetSize = UpdateReports::reportSize + 1;   // report number first

    struct Pair
    {
        int program = -1, controller = -1;

        Pair()
        {
            int fds[2];
            if (socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0)
                program = fds[0], controller = fds[1];
        }

        ~Pair()
        {
            if (program >= 0) close (program);
            if (controller >= 0) close (controller);
        }
    };

    // The desktop as it is, but for the controller's node.
    class SocketPlatform : public LinuxPlatform
    {
    public:
        explicit SocketPlatform (int node) : fd (node) {}
        std::unique_ptr<HidAccess> makeHidAccess (const std::string&) override { return std::make_unique<SocketAccess> (fd); }

    private:
        const int fd;
    };

    // Answers every command at once until the update completes; times the exchanges from the first
    // command to the reply that completes the update.
    struct Controller
    {
        ControllerModel model;
        long exchanges = 0;
        Clock::time_point first, last;
        std::atomic<bool> done { false };

        void serve (int fd)
        {
            unsigned char packet[packetSize];

            for (;;)
            {
                const auto got = read (fd, packet, sizeof (packet));

                if (got <= 0)
                    return;

                if (exchanges++ == 0)
                    first = Clock::now();

                const auto reply = model.answer (packet + 1);

                if (! reply.given)
                    continue;

                unsigned char report[UpdateReports::reportSize] {};
                report[0] = reply.code;
                report[1] = reply.percent;

                if (write (fd, report, sizeof (report)) != (ssize_t) sizeof (report))
                    return;

                if (reply.code == RES_COMPLETE)
                {
                    last = Clock::now();
                    done = true;
                    return;
                }
            }
        }
    };

    // Stops the message loop once `done` holds, looking every 50 ms.
    class WhenDone : private juce::Timer
    {
    public:
        explicit WhenDone (std::function<bool()> condition) : done (std::move (condition)) { startTimer (50); }
        ~WhenDone() override { stopTimer(); }

    private:
        void timerCallback() override
        {
            if (done())
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        std::function<bool()> done;
    };

    double perSecond (long count, Clock::duration elapsed)
    {
        return (double) count / std::chrono::duration<double> (elapsed).count();
    }

    // The operating system's share: one thread sends a report and waits for the answer, as the
    // worker does, the other answers each at once.
    double pingPong (long exchanges)
    {
        Pair pair;
        std::thread echo ([&]
        {
            unsigned char packet[packetSize];
            for (long i = 0; i < exchanges; ++i)
                if (read (pair.controller, packet, sizeof (packet)) <= 0
                    || write (pair.controller, packet, UpdateReports::reportSize) != (ssize_t) UpdateReports::reportSize)
                    return;
        });

        unsigned char packet[packetSize] {};
        const auto start = Clock::now();
        long done = 0;

        for (; done < exchanges; ++done)
            if (write (pair.program, packet, sizeof (packet)) != (ssize_t) sizeof (packet)
                || read (pair.program, packet, sizeof (packet)) <= 0)
                break;

        const auto elapsed = Clock::now() - start;
        echo.join();
        return perSecond (done, elapsed);
    }

    std::vector<unsigned char> updateFileOf (std::size_t payload)
    {
        std::array<UpdateFileBuilder::Section, 3> sections;
        for (std::size_t index = 0; index < 3; ++index)
        {
            sections[index].code = "000" + std::to_string (index + 1);
            sections[index].payload.resize (payload / 3 + (index == 0 ? payload % 3 : 0));
            for (std::size_t byte = 0; byte < sections[index].payload.size(); ++byte)
                sections[index].payload[byte] = (unsigned char) (byte * 13 + index);
        }
        return UpdateFileBuilder::build ("101", sections);
    }

    // One whole update against a controller that answers at once: its exchanges per second, or 0
    // when it did not complete.
    double updateRate (long& exchanges)
    {
        // A message loop of its own: the one of the round before has been told to stop.
        const juce::ScopedJuceInitialiser_GUI juce;
        DesktopLookAndFeel look (languageTypefaces());
        Pair pair;
        Controller controller;
        std::thread serving ([&] { controller.serve (pair.controller); });
        double rate = 0;

        {
            SocketPlatform platform (pair.program);
            pair.program = -1;   // the node owns it now
            MainComponent component (platform);   // the program's own time-outs
            component.getOkButton().triggerClick();
            EventLoop::dispatchFor (std::chrono::milliseconds (10));

            if (component.getSequence() == SEQ_READY)
            {
                component.getOkButton().triggerClick();   // Start

                // The program's own loop, which sleeps in poll() until an fd or a message is ready;
                // a timer ends it once the worker is done.
                const auto deadline = Clock::now() + std::chrono::minutes (5);
                WhenDone whenDone ([&]
                {
                    return (component.getSequence() >= SEQ_COMPLETE && ! component.isThreadRunning()) || Clock::now() > deadline;
                });
                juce::MessageManager::getInstance()->runDispatchLoop();

                if (component.getSequence() == SEQ_COMPLETE && controller.done)
                {
                    exchanges = controller.exchanges;
                    rate = perSecond (exchanges, controller.last - controller.first);
                }
            }
        }

        shutdown (pair.controller, SHUT_RDWR);
        serving.join();
        return rate;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }
}

int main (int argc, char** argv)
{
    std::size_t payload = 1 << 20;

    if (argc > 1)
    {
        char* end = nullptr;
        const unsigned long long asked = std::strtoull (argv[1], &end, 10);

        // Three sections of at least one byte each, within what an update file can carry.
        if (argc > 2 || *argv[1] < '0' || *argv[1] > '9' || *end != '\0' || asked < 3 || asked > UpdateFile::maxPayloadSize)
        {
            std::fprintf (stderr, "usage: qtx-transfer-bench [PAYLOAD_BYTES]   (3 to %u, default 1048576)\n", (unsigned) UpdateFile::maxPayloadSize);
            return 2;
        }

        payload = (std::size_t) asked;
    }

    const auto updateFile = runningExecutableFile().getSiblingFile (UpdateFile::fileName);
    const auto bytes = updateFileOf (payload);
    updateFile.replaceWithData (bytes.data(), bytes.size());

    // Rounds of the update and of the bare ping-pong, taken in turns, so that a noisy neighbour on
    // the machine weighs on both alike; the medians are reported.
    constexpr int rounds = 5;
    std::vector<double> program, bare;
    long exchanges = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const double rate = updateRate (exchanges);

        if (rate <= 0)
            break;

        program.push_back (rate);
        bare.push_back (pingPong (exchanges));
    }

    updateFile.deleteFile();

    if ((int) program.size() != rounds)
    {
        std::fprintf (stderr, "qtx-transfer-bench: the update did not complete\n");
        return 1;
    }

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
        ratios.push_back (program[(std::size_t) round] / bare[(std::size_t) round]);

    std::printf ("payload: %zu bytes, %ld exchanges, median of %d rounds\n", payload, exchanges, rounds);
    std::printf ("updater:   %9.0f exchanges/s\n", median (program));
    std::printf ("ping-pong: %9.0f exchanges/s\n", median (bare));
    std::printf ("ratio:     %9.2f\n", median (ratios));
    return 0;
}
