#pragma once

#include "HidCtrl.h"

#include <array>
#include <vector>

// Stands in for the main component: records every event the facade passes on, together with what
// the facade's getters show at that moment.
class RecordingHandler : public HidHandler
{
public:
    enum class Event
    {
        removal,
        matching,
        input,
        denied
    };

    struct Seen
    {
        Event event;
        int state;
        int version;
        int length;
        std::array<unsigned char, 256> data;
    };

    explicit RecordingHandler (const HidCtrl& watched) : ctrl (watched) {}

    const std::vector<Seen>& events() const { return seen; }
    int count (Event event) const;

    // The last event of that kind; the test fails if there is none.
    const Seen& last (Event event) const;

    void removalCallBack() override { record (Event::removal); }
    void matchingCallBack() override { record (Event::matching); }
    void inputCallBack() override { record (Event::input); }
    void deniedCallBack() override { record (Event::denied); }

private:
    void record (Event event);

    const HidCtrl& ctrl;
    std::vector<Seen> seen;
};
