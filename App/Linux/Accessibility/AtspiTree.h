#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

// The program's windows as the Linux accessibility bus (AT-SPI) sees them: the application, its
// windows, and in each the elements JUCE's accessibility handlers describe, in their order. A
// combo box also shows its items, as a menu inside it, the way GTK shows one. Everything is read
// live from the components, on the message thread; `update` compares with what was last told
// and says what changed, as AT-SPI's events say it.
namespace Atspi
{
    // AT-SPI's numbers for the roles and states used here.
    enum Role : std::uint32_t
    {
        roleComboBox = 11, roleDialog = 16, roleFrame = 23, roleImage = 27, roleLabel = 29, roleList = 31,
        roleListItem = 32, roleMenu = 33, roleMenuBar = 34, roleMenuItem = 35, rolePanel = 39,
        roleProgressBar = 42, rolePushButton = 43, roleRadioButton = 44, roleScrollBar = 48, roleSlider = 51,
        roleTable = 55, roleTableCell = 56, roleTableColumnHeader = 57, roleText = 61, roleToggleButton = 62,
        roleToolTip = 64, roleTree = 65, roleWindow = 69, roleApplication = 75, roleLink = 88, roleTableRow = 90,
        roleTreeItem = 91, roleStatic = 116
    };

    enum State : std::uint32_t
    {
        stateActive = 1, stateChecked = 4, stateCollapsed = 5, stateEnabled = 8, stateExpandable = 9,
        stateExpanded = 10, stateFocusable = 11, stateFocused = 12, stateMultiSelectable = 18,
        stateSelectable = 22, stateSelected = 23, stateSensitive = 24, stateShowing = 25, stateVisible = 30,
        stateCheckable = 41
    };

    using StateSet = std::uint64_t;
    constexpr StateSet bit (State state) { return StateSet (1) << state; }
    // AT-SPI's name of a state, as its events carry it.
    const char* stateName (State state);

    // 0 is the application, the root of the tree.
    using ObjectId = std::uint32_t;
    constexpr ObjectId applicationId = 0;

    // Where coordinates count from: the screen, the object's window, its parent.
    enum class Coordinates : std::uint32_t { screen = 0, window = 1, parent = 2 };

    struct Action
    {
        const char* name;
        juce::AccessibilityActionType type;
    };

    // One thing that changed, as AT-SPI tells it.
    struct Event
    {
        enum class Kind
        {
            childAdded, childRemoved, nameChanged, descriptionChanged, stateChanged, focused,
            textRemoved, textInserted, valueChanged, windowActivated, windowDeactivated
        };

        Kind kind = Kind::nameChanged;
        ObjectId source = 0;
        ObjectId child = 0;          // childAdded, childRemoved
        int index = 0;               // the child's index; where the text begins
        State state = stateActive;   // stateChanged
        bool on = false;             // stateChanged
        juce::String text;           // the new name or description; the text removed or inserted
        double value = 0.0;          // valueChanged
    };

    class Tree
    {
    public:
        // Value changes are told at most this often for one object: a bar that moves with every
        // report would otherwise have a screen reader speak without pause.
        static constexpr double valueEventIntervalMs = 250.0;

        explicit Tree (juce::String applicationName);

        bool exists (ObjectId id) const { return nodes.count (id) != 0; }
        std::uint32_t role (ObjectId id) const;
        juce::String name (ObjectId id) const;
        juce::String description (ObjectId id) const;
        StateSet states (ObjectId id) const;
        // None for the application, whose parent is the desktop.
        std::optional<ObjectId> parent (ObjectId id) const;
        std::vector<ObjectId> children (ObjectId id);
        int indexInParent (ObjectId id);
        // In physical pixels, as the desktop counts them.
        juce::Rectangle<int> extents (ObjectId id, Coordinates from) const;
        std::optional<ObjectId> childAt (ObjectId id, juce::Point<int> point, Coordinates from);
        bool grabFocus (ObjectId id);
        bool isWindow (ObjectId id) const;

        std::vector<Action> actions (ObjectId id) const;
        bool doAction (ObjectId id, int index);

        bool hasText (ObjectId id) const;
        juce::String text (ObjectId id) const;

        bool hasValue (ObjectId id) const;
        double value (ObjectId id) const;
        juce::Range<double> valueRange (ObjectId id) const;
        double valueStep (ObjectId id) const;

        struct Changes
        {
            std::vector<Event> events;
            // Objects gone for good: their paths answer no more.
            std::vector<ObjectId> forgotten;
            // A value change held back: look again after this long.
            std::optional<double> lookAgainAfterMs;
        };

        // What changed since the last call, which becomes what was told. The first call tells nothing.
        Changes update (double nowMs);

        // The next update tells again which window is active and what has the focus in it, as for
        // a listener that has just found the program.
        void retellActiveWindow();

        // Whether a window other than the main one is open (a pop-up menu), whose changes come
        // with no frame of the main window.
        bool hasSecondaryWindow() const;

    private:
        enum class Kind { application, component, menu, item };

        struct Node
        {
            Kind kind = Kind::application;
            juce::Component::SafePointer<juce::Component> component;   // the component; for a menu or item, the combo box
            int item = -1;
            ObjectId parent = applicationId;
        };

        struct Told
        {
            juce::String name, description, text;
            StateSet states = 0;
            std::vector<ObjectId> children;
            std::optional<double> value;
            double valueToldAt = -1.0e9;
        };

        const Node* find (ObjectId id) const;
        juce::AccessibilityHandler* handlerOf (ObjectId id) const;
        juce::ComboBox* comboOf (ObjectId id) const;
        ObjectId idOf (Kind kind, juce::Component& component, int item, ObjectId parent);
        void compare (ObjectId id, const Told& before, Told& now, double nowMs, Changes& changes, std::vector<Event>& focusEvents) const;
        Told observe (ObjectId id);
        bool isWithin (ObjectId id, ObjectId ancestor) const;

        const juce::String applicationName;
        std::map<ObjectId, Node> nodes;
        std::map<std::tuple<int, const juce::Component*, int>, ObjectId> ids;
        ObjectId nextId = 1;
        std::map<ObjectId, Told> told;
        bool toldOnce = false;
    };
}
