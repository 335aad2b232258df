#include "InstanceMessage.h"

#include <gtest/gtest.h>

// What another instance sends is handed on as valid UTF-8: well-formed sequences as they are, each
// byte of anything else as U+FFFD.
TEST (InstanceMessage, IsHandedOnAsValidUtf8)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct { const char* name; std::string sent, handedOn; } cases[] {
        { "plain", "--language de", "--language de" },
        { "every length of sequence", "\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\x9B", "\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\x9B" },
        { "a lone continuation byte", "a\x80z", "a" + replacement + "z" },
        { "an overlong slash", "\xC0\xAF", replacement + replacement },
        { "a surrogate", "\xED\xA0\x80", replacement + replacement + replacement },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement },
        { "cut short", "ok\xE6\x97", "ok" + replacement + replacement },
    };

    for (const auto& c : cases)
    {
        InstanceMessage message;
        EXPECT_TRUE (message.append (c.sent.data(), c.sent.size()));
        EXPECT_EQ (message.text(), c.handedOn) << c.name;
    }
}

// A sender that never stops is cut off at the limit, read in any pieces.
TEST (InstanceMessage, KeepsNoMoreThanItsLimit)
{
    InstanceMessage message;
    const std::string piece (1000, 'x');

    for (int count = 0; count < 4; ++count)
        EXPECT_TRUE (message.append (piece.data(), piece.size()));

    EXPECT_FALSE (message.append (piece.data(), piece.size()));
    EXPECT_FALSE (message.append (piece.data(), 1));
    EXPECT_EQ (message.text(), std::string (InstanceMessage::maxBytes, 'x'));
}
