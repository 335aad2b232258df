#pragma once

#include <cstddef>
#include <string>

// What a later instance says on the single-instance channel: its command line, read in pieces of
// any size. At most maxBytes are kept; what comes beyond that is not wanted. Any process of the user
// can connect and send anything: the text handed on is always valid UTF-8, each byte that is not
// part of a well-formed sequence given as U+FFFD.
class InstanceMessage
{
public:
    static constexpr std::size_t maxBytes = 4096;

    // Takes `count` more bytes; false once the message is full.
    bool append (const char* bytes, std::size_t count);

    // The bytes so far, as valid UTF-8.
    std::string text() const;

private:
    std::string bytes;
};
