#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The program on the Linux accessibility bus (AT-SPI), where screen readers such as Orca and every
// tool built on AT-SPI find it: its windows and their elements as JUCE's accessibility handlers
// describe them, the actions a screen reader runs, and the events that make it speak.
//
// It answers AT-SPI's D-Bus interfaces itself, on the message thread that owns the components.
// It joins only a session that has an accessibility bus (AT_SPI_BUS_ADDRESS, or a running
// org.a11y.Bus on the session bus, which it does not start), and never waits for a bus: every
// call goes out without waiting and its answer is taken when it comes.
class AtspiBridge
{
public:
    explicit AtspiBridge (const juce::String& applicationName);
    ~AtspiBridge();

    AtspiBridge (const AtspiBridge&) = delete;
    AtspiBridge& operator= (const AtspiBridge&) = delete;

    // Something on the screen may have changed: called after each frame of the window.
    void screenChanged();

private:
    class Connection;
    std::unique_ptr<Connection> connection;
};
