// FdWatch without JUCE's message loop, for the fuzzers: the callback is kept, and the fuzzer calls it
// itself when it has made the descriptor readable, as the loop would.
#include "ManualFdWatch.h"

#include <map>

namespace
{
    std::map<int, std::shared_ptr<std::function<void()>>>& watches()
    {
        static std::map<int, std::shared_ptr<std::function<void()>>> byDescriptor;
        return byDescriptor;
    }
}

// The descriptors the fuzzers hand over are always ready for what is asked of them.
FdWatch::FdWatch (int watched, std::function<void()> onReadable, short)
    : fd (watched), callback (std::make_shared<std::function<void()>> (std::move (onReadable)))
{
    watches()[fd] = callback;
}

FdWatch::~FdWatch()
{
    watches().erase (fd);
}

bool ManualFdWatch::readable (int fd)
{
    const auto found = watches().find (fd);

    if (found == watches().end())
        return false;

    const auto callback = found->second;
    (*callback)();
    return true;
}
