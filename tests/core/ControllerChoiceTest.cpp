// Which controller the device link takes, and what it tells of the others, on a bus that the test
// plays: the choice every platform's HID layer makes, without the platform.
#include "ControllerChoice.h"
#include "HidDeviceType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
    using Device = HidBus::Device;

    // What the played bus holds; it outlives each bus the link opens.
    struct Bench
    {
        std::vector<Device> devices;       // present, in the order they are listed
        std::map<std::string, int> kept;   // id: the errno its take fails with
        std::set<std::string> watched;     // refused and not yet forgotten
        // Set by listen and null again once a bus closes. plug, change and unplug call through it
        // unchecked, so they need a link that has started.
        HidBus::Listener* listener = nullptr;
        std::vector<std::string> known;    // what listen was told the first look found
        std::function<void()> gone;        // the held controller's own word that it has gone
        std::vector<std::vector<unsigned char>> written;
        int heldReports = 0;               // open Reports
        // Counts every try, the refused ones included.
        int takes = 0;

        // Finds the device or adds it, so naming an id is enough to put it on the bus: "a" gets
        // the node "node-a" and firmware 100. The reference points into the vector and holds only
        // until a device is added or removed.
        Device& device (const std::string& id)
        {
            for (auto& each : devices)
                if (each.id == id)
                    return each;

            return devices.emplace_back (Device { id, "node-" + id, "port-" + id, 100 });
        }

        // The error is set before the arrival is announced, because the link may try to take the
        // device within that call.
        void plug (const std::string& id, int error = 0)
        {
            setError (id, error);
            listener->arrived (device (id));
        }

        // Tells the listener nothing, so it can lay out the bus before a link starts.
        void setError (const std::string& id, int error)
        {
            device (id);
            kept[id] = error;
        }

        void change (const std::string& id, int error)
        {
            setError (id, error);
            listener->mayHaveChanged (device (id));
        }

        // The device is off the list before the link hears of it, so a look at the bus during the
        // call no longer finds it. Its entry in kept stays until the next setError.
        void unplug (const std::string& id)
        {
            devices.erase (std::remove_if (devices.begin(), devices.end(), [&] (const Device& each) { return each.id == id; }), devices.end());
            listener->left (id);
        }
    };

    class PlayedReports : public HidBus::Reports
    {
    public:
        // The count follows the object's lifetime, so heldReports at 0 proves that the link has
        // destroyed what it took.
        explicit PlayedReports (Bench& b) : bench (b) { ++bench.heldReports; }
        ~PlayedReports() override { --bench.heldReports; }

        int lastReport (unsigned char* dst, unsigned int) const override { dst[0] = 0x42; return 1; }

        bool write (const unsigned char* data, unsigned int length) override
        {
            bench.written.emplace_back (data, data + length);
            return true;
        }

    private:
        Bench& bench;
    };

    class PlayedBus : public HidBus
    {
    public:
        explicit PlayedBus (Bench& b) : bench (b) {}
        ~PlayedBus() override { bench.listener = nullptr; }

        // Returns a copy of the list, and only for the product id HidDeviceType[1]; any other
        // finds an empty bus.
        std::vector<Device> present (int productId, const std::string&) override
        {
            return productId == HidDeviceType[1] ? bench.devices : std::vector<Device>();
        }

        void listen (int, Listener* listener, const std::vector<Device>& known) override
        {
            // The bench has room for one listener: when several links share it, the last one to
            // listen replaces the others.
            bench.listener = listener;
            bench.known.clear();

            for (const auto& device : known)
                bench.known.push_back (device.id);
        }

        // A refused device goes into watched and stays there until it is taken or forgotten,
        // whatever the errno was. The first callback is dropped, so this bus never announces
        // input.
        std::unique_ptr<Reports> take (Device& device, int& error, std::function<void()>, std::function<void()> onGone) override
        {
            ++bench.takes;
            // An id that was never given an error reads as 0 here, which means free.
            error = bench.kept[device.id];

            if (error != 0)
            {
                bench.watched.insert (device.id);
                return nullptr;
            }

            // The take reads the firmware anew, as the platforms do.
            device.firmware = bench.device (device.id).firmware;
            bench.watched.erase (device.id);
            // Kept in the bench and not in the Reports object, because calling it makes the link
            // destroy that object: the function must outlive its own call.
            bench.gone = std::move (onGone);
            return std::make_unique<PlayedReports> (bench);
        }

        void forget (const std::string& id) override { bench.watched.erase (id); }
        bool sameNode (const std::string& a, const std::string& b) const override { return a == b; }
        // Plain order of the ids: "a" is tried before "b" even if it arrived later. The tests of
        // refusals build on this.
        bool triedBefore (const std::string& a, const std::string& b) const override { return a < b; }

    private:
        Bench& bench;
    };

    struct Told : HidHandler
    {
        int removals = 0, matchings = 0, inputs = 0, denials = 0;

        void removalCallBack() override { ++removals; }
        void matchingCallBack() override { ++matchings; }
        void inputCallBack() override { ++inputs; }
        void deniedCallBack() override { ++denials; }
    };

    // A link with its own handler on a bench. The factory holds the bench by reference, so the
    // bench must be declared before the link.
    struct Link
    {
        Link (Bench& bench, const std::string& onlyNode = {})
            : choice ([&bench] { return std::make_unique<PlayedBus> (bench); }, onlyNode)
        {
        }

        // False has two meanings: initialize itself failed, or it went through and no controller
        // was taken.
        bool start (int deviceType = 1)
        {
            return choice.initialize (&told, deviceType) && choice.deviceMatching();
        }

        // Puts each refusal as node and reason, in the link's order: "b" refused with EINPROGRESS
        // reads "node-b:setting-up".
        std::vector<std::string> refused() const
        {
            std::vector<std::string> nodes;

            // errno's numbers differ between C libraries; its names do not.
            for (const auto& denied : choice.deviceRefused())
                nodes.push_back (denied.node + (denied.inUse() ? ":busy" : denied.mayNotOpen() ? ":access" : denied.settingUp() ? ":setting-up" : ":other"));

            return nodes;
        }

        // Declared before choice and so destroyed after it: choice is given a pointer to it in
        // initialize.
        Told told;
        ControllerChoice choice;
    };

    struct FirstLookCase
    {
        const char* name;
        std::vector<std::pair<std::string, int>> bus;   // id and the errno its take fails with, in list order
        std::string onlyNode;
        std::string held;                               // its node; empty for none
        // What the link counts, not what the bus holds: 0 while none is held, and 1 for a pinned
        // link even with two on the bus.
        int present;
        std::vector<std::string> refused;   // while none is held
    };

    // GoogleTest finds this by overload and prints the case's name in place of its raw bytes.
    void PrintTo (const FirstLookCase& c, std::ostream* out) { *out << c.name; }

    class FirstLook : public testing::TestWithParam<FirstLookCase> {};
}

TEST_P (FirstLook, TakesTheFirstFreeAndKeepsTheRefusedInTheOrderTried)
{
    const auto& c = GetParam();
    Bench bench;

    for (const auto& [id, error] : c.bus)
        bench.setError (id, error);

    Link link (bench, c.onlyNode);
    EXPECT_EQ (link.start(), ! c.held.empty());
    EXPECT_EQ (link.choice.deviceHeld().node, c.held);
    EXPECT_EQ (link.choice.deviceHeld().controllersPresent, c.present);
    EXPECT_EQ (link.refused(), c.refused);
    // The bus enters every failed take in watched, so the link has to forget some again. In
    // "past_one_in_use", "a" is refused before "b" is taken, and the set must end empty; in
    // "gone_and_broken_are_not_waited_for" only "c" may remain.
    EXPECT_EQ (std::set<std::string> (bench.watched), [&] {
        std::set<std::string> ids;
        for (const auto& denied : link.choice.deviceRefused())
            ids.insert (denied.syspath);
        return ids;
    }()) << "the bus watches exactly the refused";
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (ControllerChoice, FirstLook, testing::ValuesIn (std::vector<FirstLookCase> {
    { "first_free", { { "a", 0 }, { "b", 0 } }, "", "node-a", 2, {} },
    { "past_one_in_use", { { "a", EBUSY }, { "b", 0 }, { "c", 0 } }, "", "node-b", 3, {} },
    { "none_free", { { "a", EACCES }, { "b", EINPROGRESS }, { "c", EBUSY } }, "", "", 0, { "node-a:access", "node-b:setting-up", "node-c:busy" } },
    { "gone_and_broken_are_not_waited_for", { { "a", ENODEV }, { "b", EIO }, { "c", EBUSY } }, "", "", 0, { "node-c:busy" } },
    { "pinned_takes_its_own", { { "a", 0 }, { "b", 0 } }, "node-b", "node-b", 1, {} },
    { "pinned_tries_no_other", { { "a", EBUSY }, { "b", EBUSY } }, "node-b", "", 0, { "node-b:busy" } },
    { "pinned_to_none_there", { { "a", 0 } }, "node-z", "", 0, {} },
    { "an_empty_bus", {}, "", "", 0, {} },
}), [] (const testing::TestParamInfo<FirstLookCase>& info) { return info.param.name; });

// A denial is told when the head of the refused list becomes another controller or gets another
// reason. Changes further down show in the list but are not told.
TEST (ControllerChoice, TellsOfARefusalOnlyWhenTheFirstOneChanges)
{
    Bench bench;
    bench.setError ("b", EBUSY);
    Link link (bench);
    ASSERT_FALSE (link.start());

    // Each step: what happens, then the refused in the order tried and whether a denial was told.
    struct Step
    {
        const char* what;
        std::function<void()> happen;
        std::vector<std::string> refused;
        bool told;
    };

    // The steps share one bench and build on each other, so their order matters. "c" sorts behind
    // "b" and is not told; "a" sorts ahead of it and is.
    const std::vector<Step> steps {
        { "one in use arrives after the first", [&] { bench.plug ("c", EBUSY); }, { "node-b:busy", "node-c:busy" }, false },
        { "one arrives before the first", [&] { bench.plug ("a", EACCES); }, { "node-a:access", "node-b:busy", "node-c:busy" }, true },
        { "the first's reason changes", [&] { bench.change ("a", EBUSY); }, { "node-a:busy", "node-b:busy", "node-c:busy" }, true },
        { "the first's reason stays", [&] { bench.change ("a", EBUSY); }, { "node-a:busy", "node-b:busy", "node-c:busy" }, false },
        { "another's reason changes", [&] { bench.change ("c", EACCES); }, { "node-a:busy", "node-b:busy", "node-c:access" }, false },
        { "the first leaves", [&] { bench.unplug ("a"); }, { "node-b:busy", "node-c:access" }, true },
        { "a stranger leaves", [&] { bench.listener->left ("x"); }, { "node-b:busy", "node-c:access" }, false },
        { "the first goes for good", [&] { bench.change ("b", ENODEV); }, { "node-c:access" }, true },
    };

    for (const auto& step : steps)
    {
        // Only the difference counts, so what the first look or an earlier step told does not
        // matter.
        const int before = link.told.denials;
        step.happen();
        EXPECT_EQ (link.refused(), step.refused) << step.what;
        EXPECT_EQ (link.told.denials - before, step.told ? 1 : 0) << step.what;
    }

    EXPECT_EQ (link.told.matchings, 0);
    // "b" was entered in watched once more by its last take, which failed with ENODEV, so the link
    // must have forgotten it after that.
    EXPECT_EQ (bench.watched, (std::set<std::string> { "c" })) << "what is no longer refused is forgotten by the bus";
}

TEST (ControllerChoice, TakesARefusedOneOnceItIsFreeAndForgetsTheOthers)
{
    Bench bench;
    bench.setError ("a", EBUSY);
    bench.setError ("b", EACCES);
    Link link (bench);
    ASSERT_FALSE (link.start());

    // Another updater has updated "a" and let go of it.
    bench.device ("a").firmware = 102;
    const int denials = link.told.denials;
    bench.change ("a", 0);

    EXPECT_EQ (link.told.matchings, 1);
    EXPECT_EQ (link.told.denials, denials) << "a take is told as a take, not as a change of refusal";
    EXPECT_EQ (link.choice.deviceHeld().node, "node-a");
    // The first look saw firmware 100, so 102 shows that the version was not kept from then.
    EXPECT_EQ (link.choice.deviceVersion(), 102);
    // "b" is still refused with EACCES, but once "a" is held the link no longer lists it or has it
    // watched.
    EXPECT_TRUE (link.refused().empty());
    EXPECT_TRUE (bench.watched.empty());
}

TEST (ControllerChoice, OnlyAControllerThatArrivesAnewIsTakenOnceTheFirstLookIsOver)
{
    // "b" is present and free all along, but "a" comes first.
    Bench bench;
    bench.setError ("a", 0);
    bench.setError ("b", 0);
    Link link (bench);
    ASSERT_TRUE (link.start());
    EXPECT_EQ (bench.known, (std::vector<std::string> { "a", "b" })) << "the bus counts from the first look";

    // "c" is free, so only the controller already held keeps the link from taking it.
    bench.plug ("c");
    EXPECT_EQ (link.told.matchings, 0) << "one is held: an arrival is left alone";
    EXPECT_EQ (link.choice.deviceHeld().node, "node-a");

    // "b" and "c" are both present and free at this point, yet the link takes neither and holds
    // nothing.
    bench.unplug ("a");
    EXPECT_EQ (link.told.removals, 1);
    EXPECT_EQ (link.choice.deviceHeld().node, "");
    EXPECT_EQ (link.choice.deviceVersion(), 0);

    // "b" was never refused, so word of a change to it is no reason to take it.
    bench.change ("b", 0);
    EXPECT_EQ (link.told.matchings, 0) << "one present all along stays untaken";

    bench.plug ("d");
    EXPECT_EQ (link.told.matchings, 1);
    EXPECT_EQ (link.choice.deviceHeld().node, "node-d");
    // "b", "c" and "d" are on the bus; "a" has left and no longer counts.
    EXPECT_EQ (link.choice.deviceHeld().controllersPresent, 3);
}

TEST (ControllerChoice, APinnedLinkHearsOfItsOwnControllerAlone)
{
    Bench bench;
    bench.setError ("a", EBUSY);
    Link link (bench, "node-b");
    ASSERT_FALSE (link.start());

    // Both are free now, and a link that is not pinned would take one of them. Neither may raise a
    // matching or a denial here.
    bench.change ("a", 0);
    bench.plug ("c");
    EXPECT_EQ (link.told.matchings, 0);
    EXPECT_EQ (link.told.denials, 0);

    bench.plug ("b", EBUSY);
    EXPECT_EQ (link.refused(), (std::vector<std::string> { "node-b:busy" }));
    EXPECT_EQ (link.told.denials, 1);

    bench.change ("b", 0);
    EXPECT_EQ (link.told.matchings, 1);
    // "a", "b" and "c" are all present, but a pinned link counts its own alone.
    EXPECT_EQ (link.choice.deviceHeld().controllersPresent, 1);
}

TEST (ControllerChoice, AHeldControllerThatGoesIsLetGoOfAndNothingIsSentToIt)
{
    // A fresh bench and link for each way of learning of the removal, so the counts start at 0
    // both times.
    for (const bool toldByItself : { false, true })
    {
        Bench bench;
        bench.setError ("a", 0);
        Link link (bench);
        ASSERT_TRUE (link.start());

        const unsigned char report[] { 0xF0, 0x01 };
        EXPECT_TRUE (link.choice.deviceOutput (report, sizeof (report)));
        unsigned char read[64] {};
        EXPECT_EQ (link.choice.deviceInput (read, sizeof (read)), 1);
        EXPECT_EQ (read[0], 0x42);

        // The controller's own reports fail before the bus tells of its removal, or the bus tells first.
        if (toldByItself)
            bench.gone();
        else
            bench.unplug ("a");

        EXPECT_EQ (link.told.removals, 1) << toldByItself;
        EXPECT_EQ (bench.heldReports, 0) << "the claim is let go of";
        // Cleared so that ENODEV below can only come from this call.
        errno = 0;
        EXPECT_FALSE (link.choice.deviceOutput (report, sizeof (report)));
        EXPECT_EQ (errno, ENODEV);
        EXPECT_EQ (link.choice.deviceInput (read, sizeof (read)), 0);
        // Still the one report from before the removal: the second never reached the bus.
        EXPECT_EQ (bench.written.size(), 1u);

        // The other word of the same removal changes nothing.
        if (toldByItself)
            bench.unplug ("a");

        EXPECT_EQ (link.told.removals, 1) << toldByItself;
    }
}

TEST (ControllerChoice, OneLinkInAProcessTakesAnyController)
{
    Bench bench;
    bench.setError ("a", 0);
    bench.setError ("b", 0);
    Link first (bench), second (bench), pinned (bench, "node-b");

    ASSERT_TRUE (first.start());
    // Asks initialize directly, since start would also be false if nothing had been taken. The
    // bench would hand out "a" again, so the refusal comes from the link itself.
    EXPECT_FALSE (second.choice.initialize (&second.told, 1));
    // A pinned link is outside this limit and takes "b" while the first still holds "a".
    EXPECT_TRUE (pinned.start());

    first.choice.finalize();
    // The same link that was turned away may try again once the first has let go.
    EXPECT_TRUE (second.start());
}

TEST (ControllerChoice, FinalizeLetsGoOfEverything)
{
    Bench bench;
    bench.setError ("a", 0);
    bench.setError ("b", EBUSY);
    Link link (bench);
    ASSERT_TRUE (link.start());
    EXPECT_EQ (bench.heldReports, 1);

    // The link object lives on, so the checks below show the work of finalize and not of a
    // destructor.
    link.choice.finalize();
    EXPECT_EQ (bench.heldReports, 0);
    EXPECT_EQ (bench.listener, nullptr) << "the bus is closed";
    EXPECT_EQ (link.choice.deviceHeld().node, "");
    EXPECT_TRUE (link.refused().empty());
}

TEST (ControllerChoice, AnInvalidUpdateFileTakesNothingAndHearsNothing)
{
    Bench bench;
    bench.setError ("a", 0);
    Link link (bench);
    EXPECT_FALSE (link.start (0));
    // Refused tries count too, so 0 means that not even one was made.
    EXPECT_EQ (bench.takes, 0);
    EXPECT_EQ (bench.listener, nullptr);
}
