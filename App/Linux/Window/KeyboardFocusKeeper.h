#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE takes its window for focused when it reads X's FocusIn, and only then gives the keyboard focus
// to the window's content, which it refuses where X's focus has meanwhile moved on. When X's focus
// comes straight back, JUCE passes over that FocusIn (its window is focused already): the window has
// X's focus, yet nothing in it has the keyboard focus, so keys go nowhere and a screen reader hears the
// frame alone. Seen on a busy machine as a window manager activated the new window twice.
//
// While nothing in the program has the keyboard focus, the keeper looks at X's focus now and then
// and, finding it on the window, gives the window the keyboard focus as JUCE would have.
class KeyboardFocusKeeper final : private juce::Timer,
                                  private juce::FocusChangeListener
{
public:
    // `window` must outlive the keeper.
    explicit KeyboardFocusKeeper (juce::Component& window);
    ~KeyboardFocusKeeper() override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;

    // How soon a window left without the keyboard focus gets it; each look asks the X server once.
    static constexpr int lookIntervalMs = 300;

    juce::Component& window;
};
