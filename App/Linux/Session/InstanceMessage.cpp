/*
 * Collects raw bytes up to a limit and turns them into valid UTF-8 on request. Nothing is checked
 * on arrival, so a character split between two pieces is whole again when text() walks the buffer,
 * copying each sequence that sequenceLength accepts.
 */
#include "InstanceMessage.h"

#include <algorithm>
#include <cstdint>

namespace
{
    // The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
    // surrogates, nothing above U+10FFFF), or 0 when there is none.
    std::size_t sequenceLength (const unsigned char* at, std::size_t left)
    {
        const unsigned char lead = at[0];

        if (lead < 0x80)
            return 1;

        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;   // the second byte's range

        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return 0;

        // The length is tested first, so a sequence cut off by the end of the buffer is refused
        // without reading past it.
        if (left < length || at[1] < low || at[1] > high)
            return 0;

        for (std::size_t index = 2; index < length; ++index)
            if (at[index] < 0x80 || at[index] > 0xBF)
                return 0;

        return length;
    }
}

bool InstanceMessage::append (const char* more, std::size_t count)
{
    // The size never passes maxBytes, so the subtraction cannot wrap. With 4090 bytes held and 10
    // offered, 6 are kept and the result is false.
    bytes.append (more, std::min (count, maxBytes - bytes.size()));
    return bytes.size() < maxBytes;
}

std::string InstanceMessage::text() const
{
    std::string valid;
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());

    for (std::size_t index = 0; index < bytes.size();)
    {
        if (const auto length = sequenceLength (data + index, bytes.size() - index); length > 0)
        {
            valid.append (bytes, index, length);
            index += length;
        }
        else
        {
            valid += "\xEF\xBF\xBD";   // U+FFFD
            // One byte is skipped, not the length its lead promised: E2 82 41 gives two U+FFFD and
            // then "A".
            ++index;
        }
    }

    return valid;
}
