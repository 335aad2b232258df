/*
 * Walks the format once, copying plain text and handing snprintf one rebuilt conversion at a time
 * together with its single argument. parseConversion() takes a directive apart, rebuild() puts it
 * together again with permitted flags, and print() measures and fills the result. A directive that
 * fails a check is copied as written and uses up no argument, so the next directive is matched
 * against that same argument.
 */
#include "SafeFormat.h"

#include <cstdio>
#include <cstring>

namespace SafeFormat
{
namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // One conversion of the format, parsed far enough to rebuild it for snprintf with only the
    // flags that make sense for its kind.
    struct Conversion
    {
        std::string flags, width, precision;
        bool hasPrecision = false;
        char kind = 0;
        std::size_t length = 0;   // bytes of the format it spans, '%' included
    };

    // `start` must point at a '%'. For "%-5.2d" this gives flags "-", width "5", precision "2",
    // kind 'd' and length 6.
    Conversion parseConversion (const char* start)
    {
        Conversion conversion;
        const char* p = start + 1;

        // strchr also finds the terminating zero of its list, so the end of the format has to be
        // ruled out first.
        while (*p != 0 && std::strchr ("-+ 0#", *p) != nullptr)
            conversion.flags += *p++;

        while (isDigit (*p))
            conversion.width += *p++;

        if (*p == '.')
        {
            conversion.hasPrecision = true;
            ++p;

            while (isDigit (*p))
                conversion.precision += *p++;
        }

        conversion.kind = *p;
        // A format that ends within a directive gives kind 0, and the length leaves the terminator
        // out, so the caller never steps past it: a lone "%" at the end has length 1.
        conversion.length = (std::size_t) (p - start) + (*p != 0 ? 1 : 0);
        return conversion;
    }

    std::string rebuild (const Conversion& conversion, const char* allowedFlags)
    {
        std::string directive = "%";

        for (char flag : conversion.flags)
            if (std::strchr (allowedFlags, flag) != nullptr)
                directive += flag;

        directive += conversion.width;

        // A point without digits is kept, since printf reads it as precision 0.
        if (conversion.hasPrecision)
            directive += "." + conversion.precision;

        return directive + conversion.kind;
    }

    template <typename Value>
    std::string print (const std::string& directive, Value value)
    {
        // The first call only measures. For a result of 5 characters the buffer gets 6, as
        // snprintf also writes a terminator, and is then cut back to 5.
        const int needed = std::snprintf (nullptr, 0, directive.c_str(), value);

        if (needed < 0)
            return {};

        std::string out ((std::size_t) needed + 1, '\0');
        std::snprintf (out.data(), out.size(), directive.c_str(), value);
        out.resize ((std::size_t) needed);
        return out;
    }
}

std::string format (const char* format, const std::vector<Argument>& arguments)
{
    std::string out;

    if (format == nullptr)
        return out;

    std::size_t next = 0;

    for (const char* p = format; *p != 0;)
    {
        if (*p != '%')
        {
            out += *p++;
            continue;
        }

        const auto conversion = parseConversion (p);
        const std::string asWritten (p, conversion.length);
        p += conversion.length;

        // Only a plain "%%" has length 2. "%5%" has length 3, matches no kind below and is copied
        // as it stands.
        if (conversion.kind == '%' && conversion.length == 2)
        {
            out += '%';
            continue;
        }

        // A width or precision of thousands would only make a huge text out of a slip in a translation.
        const bool sensibleSize = conversion.width.size() <= 3 && conversion.precision.size() <= 3;
        const bool wantsText = conversion.kind == 's';
        const bool wantsNumber = conversion.kind != 0 && std::strchr ("diuxXoc", conversion.kind) != nullptr;

        // With the format "%d %s" and the one argument "a", %d finds a text and stays as written;
        // `next` has not moved, so %s takes it and the result is "%d a".
        if ((! wantsText && ! wantsNumber) || ! sensibleSize || next >= arguments.size() || arguments[next].isText != wantsText)
        {
            out += asWritten;
            continue;
        }

        const auto& argument = arguments[next++];

        if (wantsText)
            out += print (rebuild (conversion, "-"), argument.text.c_str());
        else
            out += print (rebuild (conversion, "-+ 0#"), argument.number);
    }

    return out;
}
}
