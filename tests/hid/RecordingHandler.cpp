/*
 * Appends a snapshot of the facade's getters per event and answers counts and lookups from that
 * list.
 */
#include "RecordingHandler.h"

#include <algorithm>
#include <stdexcept>

int RecordingHandler::count (Event event) const
{
    return (int) std::count_if (seen.begin(), seen.end(), [event] (const Seen& s) { return s.event == event; });
}

const RecordingHandler::Seen& RecordingHandler::last (Event event) const
{
    const auto found = std::find_if (seen.rbegin(), seen.rend(), [event] (const Seen& s) { return s.event == event; });

    if (found == seen.rend())
        throw std::logic_error ("no such event was recorded");

    // Refers into the vector, so the next recorded event may invalidate it.
    return *found;
}

void RecordingHandler::record (Event event)
{
    Seen now { event, ctrl.getState(), ctrl.getVersion(), ctrl.getLength(), {} };
    // Copies all 256 bytes, whatever getLength() says.
    std::copy_n (ctrl.getData(), now.data.size(), now.data.begin());
    seen.push_back (now);
}
