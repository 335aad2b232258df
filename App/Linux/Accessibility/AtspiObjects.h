#pragma once

#include "AtspiTree.h"
#include "SdBusPointers.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The objects of an accessibility tree answered on a bus under AT-SPI's D-Bus interfaces
// (Accessible, Application, Component, Action, Text, Value, and an empty Cache), and the events
// that tell of their changes. On the message thread, as the tree is.
class AtspiObjects
{
public:
    // The program's root object, the one the registry lists.
    static constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
    static constexpr const char* registryName = "org.a11y.atspi.Registry";

    // Answers for `tree` on `bus` for as long as this lives; isServing() says whether the bus took it.
    AtspiObjects (sd_bus& bus, Atspi::Tree& tree);
    ~AtspiObjects();

    AtspiObjects (const AtspiObjects&) = delete;
    AtspiObjects& operator= (const AtspiObjects&) = delete;

    bool isServing() const { return serving; }

    // The program's name on the bus, for the references it gives: known once the bus greeted it.
    void setUniqueName (std::string name) { uniqueName = std::move (name); }
    // The desktop that lists the program: its root's parent.
    void setDesktop (std::string name, std::string path);

    void emit (const Atspi::Event& event);
    // An object gone for good: its path answers no more.
    void forget (Atspi::ObjectId id) { exported.erase (id); }

private:
    struct Interfaces;

    // What an interface's handlers are given for one object.
    struct Exported
    {
        AtspiObjects* objects;
        Atspi::ObjectId id;
    };

    bool implements (Atspi::ObjectId id, const char* interface) const;
    Exported* exportedFor (Atspi::ObjectId id);
    int appendReference (sd_bus_message* message, std::optional<Atspi::ObjectId> id) const;

    sd_bus& bus;
    Atspi::Tree& tree;
    std::vector<SdBus::SlotPtr> slots;
    bool serving = false;
    std::string uniqueName;
    std::string desktopName = registryName;
    std::string desktopPath = rootPath;
    std::int32_t registryId = 0;
    std::map<Atspi::ObjectId, std::unique_ptr<Exported>> exported;
};
