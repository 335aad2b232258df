#pragma once

#include "Diagnostics.h"
#include "TransferTimeouts.h"
#include "UpdateFile.h"
#include "UpdateReports.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// What the update sees of the controller: one report out, then the next thing that happens.
class TransferLink
{
public:
    enum class Event
    {
        reply,      // the controller sent an input report of at least two bytes
        timedOut,   // nothing happened in time
        removed,    // the controller left
        arrived,    // a controller was found (the one that left, back again)
        stopped     // the user quit
    };

    struct Received
    {
        Event event = Event::timedOut;
        unsigned char code = 0;      // of a reply: byte 0 and byte 1 of the report
        unsigned char percent = 0;
    };

    // Forgets a reply that came before, then sends one 64-byte report. 0, or the errno of the
    // failed write.
    virtual int send (const unsigned char* report) = 0;

    // The first thing that happens after the last send or the last event returned, within
    // `timeoutMs`. An arrival or a removal comes before a reply that waits beside it.
    virtual Received await (int timeoutMs) = 0;

    // Waits `ms`; false, as soon as it is asked, when the user quits.
    virtual bool pause (int ms) = 0;

    virtual bool stopRequested() const = 0;

    // The time the link's waits pass in: the clock's for a real controller.
    virtual std::chrono::steady_clock::time_point now() const = 0;

protected:
    ~TransferLink() = default;
};

// The checked update file as it goes to the controller: the header's fields and each section's
// payload, exactly the bytes whose CRCs were checked.
struct TransferPlan
{
    UpdateReports::Header header;
    const unsigned char* payload[UpdateReports::numSections] {};
    int controllerVersion = -1;   // as shown beside the file's version, for the record
};

// What goes to the controller from a checked file: the header's fields as the check found them and
// the payloads from `image`, the bytes that were checked, never read again: a file changed or cut
// short after the check cannot reach the controller.
TransferPlan makeTransferPlan (int version, std::uint32_t dataSize, const UpdateFile::Sections& sections, const unsigned char* image);

// A firmware version as people read it: 102 is "1.02"; one not known (negative) is "unknown".
std::string firmwareVersionText (int version);

// How far an update has come.
struct TransferProgress
{
    double fraction = 0.0;           // what the controller reports done, 0..1: the bar's position
    std::uint64_t bytesSent = 0;     // payload the controller has taken
    std::uint64_t bytesTotal = 0;    // payload of the sections to be written
    bool finishing = false;          // every section went out: the controller is writing its flash
};

using ProgressSink = std::function<void (const TransferProgress& progress)>;

// The whole update of a QTX-44, as the window and the command line run it: the quiet check, the
// header, the sections in 62-byte chunks and the finish polls, one command and one reply at a time.
// Every failure ends the exchange and is told to `diagnostics` in one line that names the phase,
// the section, the chunk and the cause.
//
// After a quit no command but one finish goes out: the finish, without a wait for its answer, when
// the controller has taken the header and has not yet been told to finish.
class UpdateTransfer
{
public:
    enum class Outcome
    {
        complete,   // every section to be written went out and the controller reported it complete
        failed,
        stopped,    // the user quit
        gone        // the controller left, or came back anew, before anything was sent to it
    };

    UpdateTransfer (TransferLink& link, const TransferPlan& plan, const TransferTimeouts& timeouts, Diagnostics diagnostics,
                    ProgressSink progress);

    // The whole update; true when it is complete.
    bool run();

    // After run: how it ended; for a failure, where and why ("data, section 1, chunk 3 of 388: no
    // reply within 180000 ms").
    Outcome outcome() const;
    const std::string& failureCause() const { return cause; }

    // Whether the controller took the header: from then on its firmware may have changed, whatever
    // the outcome.
    bool controllerTookHeader() const { return tookHeader; }

    // Whether any report went out to the controller.
    bool sentAnything() const { return anySent; }

    // In update mode the controller stays silent: true after one quiet wait, false after ten
    // noisy ones, and false when it leaves or the user quits meanwhile.
    bool isUpdateMode();

private:
    struct Reply
    {
        unsigned char code = 0;
        unsigned char percent = 0;
    };

    // Where the exchange stands, for the diagnostics.
    struct Step
    {
        const char* phase;
        int section = 0;           // 1..3, 0 outside a section
        std::size_t chunk = 0;     // 1..chunks in the data phase, the poll in the finish phase
        std::size_t chunks = 0;
    };

    bool transfer();
    void showProgress (double fraction);
    bool sendSection (unsigned char* report, int section);
    bool finish (unsigned char* report);

    // Sends `report` and waits for its reply; false, with the failure told, when the write failed,
    // no reply came in time, the controller left or came back, or the user quit.
    bool exchange (const Step& step, const unsigned char* report, int timeoutMs, Reply& reply);

    // Tells why the step failed and returns false.
    bool fail (const Step& step, const std::string& cause);
    void tell (const std::string& line) const;

    TransferLink& link;
    const TransferPlan& plan;
    const TransferTimeouts timeouts;
    const Diagnostics diagnostics;
    const ProgressSink progress;

    // Where the last data reply put the bar, which stays there while the next chunk is on its way.
    double deviceFraction = 0.0;
    TransferProgress shown;
    bool stopped = false;
    bool complete = false;
    bool tookHeader = false;
    bool anySent = false;
    bool left = false;    // the controller left or came back anew
    std::string cause;   // the first failure's
};
