#pragma once

// What a command writes, from the thread that writes it, for the test to read as it goes.
#include "Printer.h"

#include <mutex>
#include <string>

namespace FlashTesting
{
    class Written
    {
    public:
        Printer::Writer writer()
        {
            return [this] (const std::string& text)
            {
                const std::scoped_lock guard (lock);
                written += text;
            };
        }

        std::string text() const
        {
            const std::scoped_lock guard (lock);
            return written;
        }

    private:
        mutable std::mutex lock;
        std::string written;
    };
}
