#pragma once

#include "UpdateTransfer.h"

#include <string>

// How `qtx-updtool flash` shows an update's progress: on a terminal one line, redrawn in place,
// with a bar, the percentage, the bytes, the rate and the time left; elsewhere a plain line for
// each new percentage.
namespace ProgressLine
{
    // "[########............]  42 %  16.0 KiB of 38.1 KiB  5.3 KiB/s  0:04 left", after `seconds`
    // of sending; "... finishing" once every byte has gone.
    std::string bar (const TransferProgress& progress, double seconds);

    // "progress: 42 % (16384 of 39000 bytes)"
    std::string plain (const TransferProgress& progress);

    // One of several controllers: "/dev/hidraw3  [##########..............]  42 %".
    std::string labelled (const std::string& node, const TransferProgress& progress);

    // The percentage the controller reports, 0..100.
    int percent (const TransferProgress& progress);
}
