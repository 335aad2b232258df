#include "KeyboardFocusKeeper.h"

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& windowToKeep) : window (windowToKeep)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    startTimer (lookIntervalMs);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        startTimer (lookIntervalMs);
    else
        stopTimer();
}

void KeyboardFocusKeeper::timerCallback()
{
    // A pop-up list of the window holds the keyboard focus while it is open: only a program without
    // any focus is mended.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
    {
        stopTimer();
        return;
    }

    if (auto* peer = window.getPeer(); peer != nullptr && window.isShowing() && peer->isFocused())
        window.grabKeyboardFocus();
}
