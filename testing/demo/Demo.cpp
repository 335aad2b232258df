// Runs the updater against a simulated QTX-44, so that the whole update can be watched without the
// hardware: a copy of the program in a folder of its own beside a generated update file (version
// 1.02), and an emulated controller with firmware 1.00 that takes the update at a watchable pace.
// When the program ends, it tells what the controller received and whether that is exactly the
// firmware of the update file.
//
// The program runs in that folder with the arguments given after it, so that the command-line tool
// can be shown too: qtx-demo qtx-updtool flash QTX-44_UP.upd. A bench of several controllers, each
// at a USB port of its own, shows `flash --all`: qtx-demo --controllers 3 qtx-updtool flash --all ...
// With --stagger, the controllers are plugged in one after another, that many seconds apart, the
// first that long after the program has started: a production line for `flash --all --watch`.
//
// With --gadget the controllers are USB gadgets on a real kernel's buses of dummy_hcd (in the guest of
// tests/kernel/bed.sh, as root) rather than devices umockdev emulates. With --unplugged they wait
// for SIGUSR1 to be plugged in; SIGUSR2 unplugs them: a test drives the cable. With --hold CHUNK each
// controller keeps its answer to that data chunk (counted from 1 over the whole file) until SIGUSR1
// (which also plugs in any unplugged), and says so on stdout: a test acts in the data phase however
// slowly the machine runs.
//
// With --restart, a controller that has reported an update complete restarts into its new firmware,
// as the real one may: it leaves the bus and comes back with the update file's version.
//
// With --firmware, the controllers carry those versions, in the order plugged (three digits each, 105
// for 1.05; the last stands for the rest): a line that meets an up-to-date or a newer unit.
//
// Usage: qtx-demo [--controllers N] [--stagger SECONDS | --unplugged] [--hold CHUNK] [--firmware DDD,...] [--restart] [--gadget] PROGRAM [ARGUMENTS...]
// (under umockdev-wrapper, but for --gadget)
#include "ControllerSimulator.h"
#include "EmulatedController.h"
#include "GadgetController.h"
#include "HidDeviceType.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"
#include "UpdateReports.h"
#include "UpdateTransfer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;

    void report (const std::string& controller, const ControllerSimulator& simulator, const std::vector<unsigned char>& file)
    {
        std::string received;
        for (const auto& line : ControllerSimulator::summary (simulator.commands()))
            received += (received.empty() ? "" : ", ") + line;

        bool exact = true;
        for (int section = 1; section <= UpdateFile::numSections; ++section)
            exact = exact && simulator.firmware (section) == UpdateFileBuilder::payloadOf (file, section);

        std::printf ("%sreceived: %s\n%sfirmware: %s\n", controller.c_str(), received.c_str(), controller.c_str(),
                     exact ? "exactly the update file's" : "not the update file's");
    }

    // How many uevent listeners programs have in the testbed: umockdev's preload stands in for each
    // program's netlink socket with a socket "event<fd>" in the testbed's folder.
    long ueventListeners (const std::string& testbed)
    {
        std::error_code error;
        long count = 0;

        for (const auto& entry : fs::directory_iterator (testbed, error))
            count += entry.path().filename().string().rfind ("event", 0) == 0 ? 1 : 0;

        return count;
    }

    // The cable and the held answers, as the signals drive them (lock-free, as a signal handler needs).
    std::atomic<bool> plugRequested { false }, unplugRequested { false };

    // A controller that takes its time: flash writes, a slow start of each section, a long finish.
    // With a chunk to hold, its answer to that one waits, with its controller's pump, for SIGUSR1.
    struct PacedController
    {
        ControllerSimulator* simulator = nullptr;
        int chunkToHold = 0;
        int dataChunks = 0;
        bool holding = false;
        // When it restarts: after its answer "complete" has gone out (set on the device's thread).
        std::atomic<std::int64_t> restartAt { 0 };

        std::optional<ControllerSimulator::Answer> answer (const ControllerSimulator::Report& command,
                                                           const ControllerSimulator::Answer& normal)
        {
            auto answer = normal;
            answer.delay = command[0] == CMD_SECTION_DATA ? 8ms : 250ms;

            if (normal.code == RES_COMPLETE)
                restartAt = (std::chrono::steady_clock::now() + answer.delay + 50ms).time_since_epoch().count();

            if (command[0] == CMD_SECTION_DATA && ++dataChunks == chunkToHold)
            {
                holding = true;
                std::printf ("the controller holds its answer to data chunk %d until SIGUSR1\n", chunkToHold);
                std::fflush (stdout);
            }

            return answer;
        }
    };
}

int main (int argc, char** argv)
{
    int count = 1, stagger = 0, chunkToHold = 0;
    bool gadget = false, unplugged = false, restart = false;
    std::vector<int> firmware { 100 };

    for (;;)
    {
        const std::string option = argc >= 2 ? argv[1] : "";
        int taken = 1;

        if (argc >= 3 && option == "--controllers")
            count = std::atoi (argv[2]), taken = 2;
        else if (argc >= 3 && option == "--stagger")
            stagger = std::atoi (argv[2]), taken = 2;
        else if (argc >= 3 && option == "--hold")
            chunkToHold = std::atoi (argv[2]), taken = 2;
        else if (argc >= 3 && option == "--firmware")
        {
            firmware.clear();
            std::stringstream list (argv[2]);
            for (std::string version; std::getline (list, version, ',');)
                firmware.push_back (version.size() == 3 && version.find_first_not_of ("0123456789") == std::string::npos ? std::stoi (version) : -1);
            taken = 2;
        }
        else if (option == "--gadget")
            gadget = true;
        else if (option == "--unplugged")
            unplugged = true;
        else if (option == "--restart")
            restart = true;
        else
            break;

        argv += taken;
        argc -= taken;
    }

    const bool firmwareKnown = ! firmware.empty() && std::none_of (firmware.begin(), firmware.end(), [] (int version) { return version < 0; });
    const char* const usage = "usage: qtx-demo [--controllers 1..16] [--stagger SECONDS | --unplugged] [--hold CHUNK] [--firmware DDD,...] [--restart] [--gadget] PROGRAM [ARGUMENTS...]\n"
                              "       (under umockdev-wrapper, but for --gadget; tools/demo.sh runs it so)\n"
                              "Runs PROGRAM, the updater or qtx-updtool, against simulated QTX-44 controllers\n"
                              "(firmware 1.00 unless --firmware) with a generated update file (1.02) beside it.\n";

    // Asked for, the usage goes to the output and is no error.
    if (argc >= 2 && (std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h"))
    {
        std::fputs (usage, stdout);
        return 0;
    }

    if (argc < 2 || count < 1 || count > 16 || stagger < 0 || stagger > 3600 || (stagger > 0 && unplugged) || chunkToHold < 0 || ! firmwareKnown)
    {
        std::fputs (usage, stderr);
        return 2;
    }

    try
    {
        // The program looks for the update file beside itself: a copy of it gets a folder of its own,
        // so that no update file of the user's is touched.
        const fs::path folder = fs::temp_directory_path() / ("qtx-demo-" + std::to_string (getpid()));
        fs::create_directories (folder);
        const fs::path program = folder / fs::path (argv[1]).filename();
        fs::copy_file (argv[1], program, fs::copy_options::overwrite_existing);

        const auto file = UpdateFileBuilder::buildPatterned ("102", { 24000, 12000, 3000 });
        std::ofstream (folder / UpdateFile::fileName, std::ios::binary).write ((const char*) file.data(), (std::streamsize) file.size());

        int status = 1;
        {
            // The program, started from here, inherits the emulated /sys and /dev of this testbed, or
            // meets the kernel's own.
            std::optional<EmulatedUsb> usb;
            std::vector<std::unique_ptr<ControllerPort>> controllers;
            std::list<ControllerSimulator> simulators;
            std::list<PacedController> paced;
            std::vector<EmulatedController*> emulated;
            for (int index = 1; index <= count; ++index)
            {
                const int version = firmware[(std::size_t) std::min (index, (int) firmware.size()) - 1];
                const UsbIdentity qtx44 { HidVendorId, HidDeviceType[1], releaseOf (version) };

                if (gadget)
                    controllers.push_back (std::make_unique<GadgetController> (index - 1, qtx44));
                else
                {
                    auto controller = std::make_unique<EmulatedController> (usb ? *usb : usb.emplace(), qtx44, "1-" + std::to_string (index));
                    emulated.push_back (controller.get());
                    controllers.push_back (std::move (controller));
                }

                if (stagger == 0 && ! unplugged)
                    controllers.back()->connect();
                auto& simulator = simulators.emplace_back (*controllers.back());
                auto& pace = paced.emplace_back();
                pace.simulator = &simulator;
                pace.chunkToHold = chunkToHold;
                simulator.setBusyPolls (15);
                simulator.setFault ([&pace] (const auto& command, int, const auto& normal) { return pace.answer (command, normal); });
            }

            // "firmware 1.00", or each controller's in the order plugged.
            std::string carried = "firmware ";
            for (int index = 0; index < std::min (count, (int) firmware.size()); ++index)
                carried += (index == 0 ? "" : ", ") + firmwareVersionText (firmware[(std::size_t) index]);
            const char* const how = carried.c_str();

            if (unplugged)
                std::printf ("%d QTX-44s with %s wait for SIGUSR1 to be plugged in (SIGUSR2 unplugs them); the update file beside the program carries 1.02.\n",
                             count, how);
            else if (stagger > 0)
                std::printf ("%d QTX-44s with %s are plugged in one after another, %d s apart; the update file beside the program carries 1.02.\n",
                             count, how, stagger);
            else if (count == 1)
                std::printf ("A QTX-44 with %s is connected; the update file beside the program carries 1.02.\n", how);
            else
                std::printf ("%d QTX-44s with %s are connected; the update file beside the program carries 1.02.\n", count, how);

            std::printf ("%s", argc == 2 ? "Choose a language and press OK, then Start.\n" : "");
            std::fflush (stdout);

            const std::string path = program.string();
            std::vector<char*> arguments { const_cast<char*> (path.c_str()) };
            arguments.insert (arguments.end(), argv + 2, argv + argc);
            arguments.push_back (nullptr);
            fs::current_path (folder);
            pid_t child = 0;

            // umockdev's preload at times hides a device that is there from a program's first look at
            // /sys (seen about once in 40 starts: the program's list of hidraw devices came out empty,
            // and a second look a moment later found the controller; umockdev's own uevent sender
            // retries around such a miss). udev's coldplug answers it: once the program listens for
            // uevents, the controllers plugged in before it started are announced again, which a
            // program that has taken one passes over.
            const long listenersBefore = usb ? ueventListeners (usb->root()) : 0;
            bool announcedAgain = ! usb || stagger > 0 || unplugged;

            if (posix_spawn (&child, path.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
                throw std::runtime_error ("cannot start " + path);

            // Ctrl+C reaches the program and this demo alike: the program decides, and the demo
            // tells what came of it.
            std::signal (SIGINT, SIG_IGN);
            std::signal (SIGTERM, SIG_IGN);
            std::signal (SIGUSR1, [] (int) { plugRequested = true; });
            std::signal (SIGUSR2, [] (int) { unplugRequested = true; });

            const auto started = std::chrono::steady_clock::now();
            auto nextToPlug = stagger > 0 ? controllers.begin() : controllers.end();

            while (waitpid (child, &status, WNOHANG) == 0)
            {
                if (nextToPlug != controllers.end()
                    && std::chrono::steady_clock::now() - started >= std::chrono::seconds (stagger) * (std::distance (controllers.begin(), nextToPlug) + 1))
                    (*nextToPlug++)->connect();

                if (! announcedAgain && ueventListeners (usb->root()) > listenersBefore)
                {
                    for (auto* controller : emulated)
                        if (controller->isPlugged())
                            controller->announceAgain();
                    announcedAgain = true;
                }

                const bool plug = plugRequested.exchange (false), unplug = unplugRequested.exchange (false);

                for (auto& controller : controllers)
                {
                    if (plug && ! controller->isPlugged())
                        controller->connect();
                    else if (unplug && controller->isPlugged())
                        controller->disconnect();
                }

                auto port = controllers.begin();
                for (auto& pace : paced)
                {
                    pace.holding = pace.holding && ! plug;
                    if (! pace.holding)
                        pace.simulator->pump();

                    // Restarted: off the bus at once, back once the program has let go of the old node.
                    auto& controller = **port++;
                    const auto restartAt = pace.restartAt.load();
                    if (restart && restartAt != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= restartAt)
                    {
                        if (controller.isPlugged())
                        {
                            controller.disconnect();
                            controller.setRelease (0x0102);
                        }
                        else if (controller.programLetGo())
                        {
                            pace.restartAt = 0;
                            controller.connect();
                        }
                    }
                }
                std::this_thread::sleep_for (1ms);
            }

            int index = 0;
            for (const auto& simulator : simulators)
                report (count == 1 ? "controller " : "/dev/hidraw" + std::to_string (index++) + " ", simulator, file);
        }

        fs::remove_all (folder);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "qtx-demo: %s\n", error.what());
        return 1;
    }
}
