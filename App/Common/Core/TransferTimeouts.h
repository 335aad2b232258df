#pragma once

// How long the update waits for the controller, in milliseconds. The defaults are the only values
// the program uses; tests shorten them to run the time-outs quickly.
struct TransferTimeouts
{
    int commandReply = 10000;     // header, section begin and finish
    int dataReply = 180000;       // each data chunk: the controller writes flash meanwhile
    int quietCheck = 1000;        // each of the ten waits that tell whether the controller is silent
    int finishPause = 100;        // between two finish polls
    int finishLimit = 180000;     // all finish polls together: a controller busy for longer has failed
};
