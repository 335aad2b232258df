// libFuzzer target for an input report's way from the controller's node to the update: hidraw reads
// of any length (each report's length is the byte before it; hidraw gives at most 64 bytes of a
// longer one) through HidrawNode, the facade HidCtrl and ControllerLink. Each report must arrive
// whole up to 64 bytes, leave what the last one left past its end, and count as the controller's
// reply exactly when it has a code and a percentage.
#include "ControllerLink.h"
#include "HidCtrl.h"
#include "ManualFdWatch.h"
#include "SocketAccess.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "report path: %s\n", what);
            std::abort();
        }
    }

    // The update's side: every report goes to the link, as the device callbacks hand it over.
    struct Update : HidHandler
    {
        explicit Update (HidCtrl& facade) : ctrl (facade), link (facade) {}

        void removalCallBack() override { link.presenceChanged (TransferLink::Event::removed); }
        void matchingCallBack() override { link.presenceChanged (TransferLink::Event::arrived); }
        void inputCallBack() override { link.reportReceived (ctrl.getData(), ctrl.getLength()); }
        void deniedCallBack() override {}

        HidCtrl& ctrl;
        ControllerLink link;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    int pair[2];
    require (socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) == 0, "no socket pair");
    const int controllerSide = pair[1];

    {
        HidCtrl ctrl ([node = pair[0]] { return std::make_unique<SocketAccess> (node, "packets"); });
        Update update (ctrl);
        require (ctrl.initialize (&update, 1), "the facade did not start");
        std::array<unsigned char, 256> before {};

        for (std::size_t index = 0; index < size;)
        {
            const std::size_t length = std::min ((std::size_t) data[index], size - index - 1);
            const auto* report = data + index + 1;
            index += length + 1;

            // An empty packet reads as the end of the stream: hidraw never gives one.
            if (length == 0)
                continue;

            require (send (controllerSide, report, length, 0) == (ssize_t) length, "the report could not be sent");
            require (ManualFdWatch::readable (pair[0]), "nothing watches the node");

            const auto kept = std::min (length, (std::size_t) 64);
            require (ctrl.getLength() == (int) kept, "the report's length is not as read");
            require (std::memcmp (ctrl.getData(), report, kept) == 0, "the report's bytes are not as read");
            require (std::memcmp (ctrl.getData() + kept, before.data() + kept, before.size() - kept) == 0,
                     "the bytes past the report's end changed");
            std::copy_n (ctrl.getData(), before.size(), before.begin());

            const auto received = update.link.await (0);

            if (kept >= 2)
                require (received.event == TransferLink::Event::reply && received.code == report[0] && received.percent == report[1],
                         "a report with a code and a percentage did not arrive as the reply");
            else
                require (received.event == TransferLink::Event::timedOut, "a report of one byte was taken for a reply");
        }

        ctrl.finalize();
    }

    close (controllerSide);
    return 0;
}
