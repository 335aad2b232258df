// Writes a bench of QTX-44s for umockdev-run to play: a device file with COUNT controllers, each at a
// USB port of its own (1-1, 1-2, ...) with firmware 1.00, and one script per controller with the
// exact update of UPDATE_FILE as the updater sends it and a controller answers it, each reply given
// 1 ms after its command (as a full-speed USB interrupt endpoint paces it, one report a frame).
//
// Usage: qtx-bench-scripts UPDATE_FILE COUNT FOLDER
//   then: umockdev-run -d FOLDER/bench.umockdev -s /dev/hidraw0=FOLDER/hidraw0.script ... -- PROGRAM
#include "ControllerModel.h"
#include "HidDeviceType.h"
#include "UpdateFile.h"
#include "UpdateReports.h"
#include "UpdateTransfer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    // umockdev's script encoding: bytes below 32 as '^' and the byte plus 64, '^' itself as "^`".
    std::string scriptBytes (const unsigned char* bytes, std::size_t length)
    {
        std::string text;

        for (std::size_t index = 0; index < length; ++index)
        {
            if (bytes[index] < 32)
                text += { '^', (char) (bytes[index] + 64) };
            else if (bytes[index] == '^')
                text += "^`";
            else
                text += (char) bytes[index];
        }

        return text;
    }

    // One command as the program writes it to hidraw (report number 0 first) and the reply 1 ms later.
    void exchange (std::ofstream& script, ControllerModel& model, const unsigned char* command)
    {
        unsigned char written[UpdateReports::reportSize + 1] {};
        std::copy (command, command + UpdateReports::reportSize, written + 1);
        const auto reply = model.answer (command);
        unsigned char read[UpdateReports::reportSize] { reply.code, reply.percent };
        script << "w 0 " << scriptBytes (written, sizeof (written)) << "\n"
               << "r 1 " << scriptBytes (read, sizeof (read)) << "\n";
    }

    void writeScript (const std::string& path, const TransferPlan& plan)
    {
        std::ofstream script (path, std::ios::binary);
        ControllerModel model;
        unsigned char report[UpdateReports::reportSize];

        UpdateReports::fillHeader (report, plan.header);
        exchange (script, model, report);

        for (int section = 1; section <= UpdateReports::numSections; ++section)
        {
            if (! plan.header.sectionWrite[section - 1])
                continue;

            const auto size = (std::size_t) plan.header.sectionSize[section - 1];
            UpdateReports::fillSectionBegin (report, section);
            exchange (script, model, report);

            for (std::size_t chunk = 0; chunk < UpdateReports::chunkCount (size); ++chunk)
            {
                UpdateReports::fillSectionData (report, section, plan.payload[section - 1], size, chunk);
                exchange (script, model, report);
            }
        }

        UpdateReports::fillFinish (report);
        exchange (script, model, report);
    }

    void writeDevice (std::ofstream& out, int index)
    {
        char ids[32];
        std::snprintf (ids, sizeof (ids), "%04X:%04X", HidVendorId, HidDeviceType[1]);
        const auto port = "1-" + std::to_string (index + 1);
        const auto usb = "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
        const auto interface = usb + "/" + port + ":1.0";
        const auto hid = interface + "/0003:" + ids + "." + std::to_string (1000 + index);
        const auto name = "hidraw" + std::to_string (index);
        char vendor[8], product[8];
        std::snprintf (vendor, sizeof (vendor), "%04x", HidVendorId);
        std::snprintf (product, sizeof (product), "%04x", HidDeviceType[1]);

        out << "P: " << hid << "/hidraw/" << name << "\nN: " << name << "\nE: DEVNAME=/dev/" << name
            << "\nE: SUBSYSTEM=hidraw\nA: dev=240:" << index << "\\n\n\n"
            << "P: " << hid << "\nE: SUBSYSTEM=hid\nE: HID_ID=0003:0000" << ids << "\n\n"
            << "P: " << interface << "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n\n"
            << "P: " << usb << "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nA: idVendor=" << vendor << "\\n\nA: idProduct=" << product
            << "\\n\nA: bcdDevice=0100\\n\nA: busnum=1\\n\nA: devnum=" << index + 2 << "\\n\n\n";
    }
}

int main (int argc, char** argv)
{
    const int count = argc == 4 ? std::atoi (argv[2]) : 0;

    if (count < 1 || count > 64)
    {
        std::fprintf (stderr, "usage: qtx-bench-scripts UPDATE_FILE COUNT(1..64) FOLDER\n");
        return 2;
    }

    UpdateFile::Sections sections;
    UpdateFile::Image image;
    const auto checked = UpdateFile::checkFile (argv[1], UpdateFile::modelTag, sections, &image);

    if (! UpdateFile::isUsable (checked))
    {
        std::fprintf (stderr, "qtx-bench-scripts: %s: not a valid update file: %s\n", argv[1], checked.failure.c_str());
        return 1;
    }

    const auto plan = makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, image.bytes.get());
    const std::string folder = argv[3];
    std::ofstream devices (folder + "/bench.umockdev");

    for (int index = 0; index < count; ++index)
    {
        writeDevice (devices, index);
        writeScript (folder + "/hidraw" + std::to_string (index) + ".script", plan);
    }

    return devices ? 0 : 1;
}
