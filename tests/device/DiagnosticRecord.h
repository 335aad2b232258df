#pragma once

#include "Diagnostics.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Keeps every diagnostic line a program under test says, from any thread, for the test to read.
class DiagnosticRecord
{
public:
    // What the program is given to say its lines with; it may outlive this record.
    Diagnostics recorder() const
    {
        return [record = shared] (const std::string& line)
        {
            const std::lock_guard<std::mutex> guard (record->mutex);
            record->lines.push_back (line);
        };
    }

    std::vector<std::string> lines() const
    {
        const std::lock_guard<std::mutex> guard (shared->mutex);
        return shared->lines;
    }

    std::string text() const
    {
        std::string all;
        for (const auto& line : lines())
            all += line + "\n";
        return all;
    }

    // Whether a line so far contains `part`.
    bool said (const std::string& part) const
    {
        const auto all = lines();
        return std::any_of (all.begin(), all.end(), [&] (const std::string& line) { return line.find (part) != std::string::npos; });
    }

private:
    struct Lines
    {
        std::mutex mutex;
        std::vector<std::string> lines;
    };

    std::shared_ptr<Lines> shared = std::make_shared<Lines>();
};
