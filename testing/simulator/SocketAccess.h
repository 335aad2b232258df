#pragma once

#include "HidAccess.h"
#include "HidrawNode.h"

#include <memory>
#include <string>
#include <vector>

// The controller's node as one end of a socket pair that keeps report boundaries as hidraw does,
// there from the start, in place of a kernel node that udev finds: the program's own reading and
// writing of reports (HidrawNode) against whatever serves the other end. It takes over `fd`.
class SocketAccess : public HidAccess
{
public:
    explicit SocketAccess (int fd, std::string name = "socket") : descriptor (fd), held { std::move (name), "", 1 } {}

    bool initialize (HidHandler* handler, int) override
    {
        node = HidrawNode::open (descriptor, [handler] { handler->inputCallBack(); }, [handler] { handler->removalCallBack(); });
        return true;
    }

    void finalize() override { node.reset(); }
    bool deviceMatching() override { return node != nullptr; }
    int deviceVersion() override { return 100; }
    int deviceInput (unsigned char* dst, unsigned int length) override { return node != nullptr ? node->lastReport (dst, length) : 0; }
    bool deviceOutput (const unsigned char* data, unsigned int length) override { return node != nullptr && node->write (data, length); }
    const std::vector<DeniedNode>& deviceRefused() const override { return refused; }
    const HeldController& deviceHeld() const override { return held; }

private:
    const int descriptor;
    std::unique_ptr<HidrawNode> node;
    const std::vector<DeniedNode> refused;
    const HeldController held;
};
