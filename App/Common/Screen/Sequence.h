#pragma once

// The updater's screens, in the order a user meets them; -1 in a screen request means none.
enum SequenceState
{
    SEQ_SELECT_LANGUAGE = 0,
    SEQ_NOT_CONNECTED = 1,
    SEQ_READY = 2,
    SEQ_UPDATING = 3,
    SEQ_COMPLETE = 4,
    SEQ_FAILED = 5
};
