#pragma once

// JUCE's Linux message loop, one round at a time, for loops that end on a condition of their own
// rather than on the application's quit (a quit ends JUCE's own loop for good).
namespace EventLoop
{
    // Waits until an fd callback or a message is ready (at most about two seconds) and handles it.
    void dispatchNext();

    // Handles what is ready now, without waiting; false when nothing was.
    bool dispatchReady();
}
