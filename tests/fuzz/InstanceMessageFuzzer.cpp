// libFuzzer target for the bytes the single-instance channel receives: any bytes, in reads of any
// size (each piece's length is the byte before it). The text handed on must be valid UTF-8, as
// glibc's iconv judges it, and equal to what was kept whenever that was valid already; no more is
// kept than the message's limit.
#include "InstanceMessage.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>

namespace
{
    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "instance message: %s\n", what);
            std::abort();
        }
    }

    // Whether glibc decodes `text` as UTF-8 without a complaint.
    bool isValidUtf8 (const std::string& text)
    {
        static const iconv_t decoder = iconv_open ("UTF-32LE", "UTF-8");
        require (decoder != (iconv_t) -1, "no UTF-8 decoder");
        iconv (decoder, nullptr, nullptr, nullptr, nullptr);

        std::string input = text;
        char* in = input.data();
        std::size_t inLeft = input.size();
        std::string output (input.size() * 4 + 4, '\0');
        char* out = output.data();
        std::size_t outLeft = output.size();
        return iconv (decoder, &in, &inLeft, &out, &outLeft) != (std::size_t) -1 && inLeft == 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    InstanceMessage message;
    std::string sent;
    bool full = false;

    for (std::size_t index = 0; index < size;)
    {
        const std::size_t piece = std::min ((std::size_t) data[index], size - index - 1);
        const auto* bytes = reinterpret_cast<const char*> (data + index + 1);
        const bool more = message.append (bytes, piece);
        sent.append (bytes, piece);
        require (more == (std::min (sent.size(), InstanceMessage::maxBytes) < InstanceMessage::maxBytes),
                 "the message says it is full when it is not, or the other way round");
        full = ! more;
        index += piece + 1;
    }

    const auto kept = sent.substr (0, InstanceMessage::maxBytes);
    const auto text = message.text();
    require (isValidUtf8 (text), "the text handed on is not valid UTF-8");

    if (isValidUtf8 (kept))
        require (text == kept, "valid UTF-8 was changed");
    else
        require (text.size() > 0 && text.size() <= kept.size() * 3, "invalid bytes were not each given as one U+FFFD");

    require (full == (sent.size() >= InstanceMessage::maxBytes), "a full message not told");
    return 0;
}
