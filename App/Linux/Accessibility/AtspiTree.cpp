/*
 * Answers questions about the program's accessible objects by looking up a numeric id and reading
 * the JUCE component behind it at that moment. Ids come into being when `children` walks downward
 * from the application and `idOf` registers what it meets, so an object has no id until its
 * parent's children have been listed. Every query goes through `find`, which turns away ids whose
 * component has been deleted. The handler and combo box lookups build on it, separating real
 * components from the menu and items made up for a combo box. The `nodes` and `ids` maps are the
 * shared state; `update` prunes both.
 */
#include "AtspiTree.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace Atspi
{
namespace
{
    // Roles without a counterpart here, the three that break as well as values the switch doesn't
    // list, come out as a panel, so the result is always a valid role.
    std::uint32_t roleOf (juce::AccessibilityRole role)
    {
        using R = juce::AccessibilityRole;

        switch (role)
        {
            case R::button:        return rolePushButton;
            case R::toggleButton:  return roleToggleButton;
            case R::radioButton:   return roleRadioButton;
            case R::comboBox:      return roleComboBox;
            case R::image:         return roleImage;
            case R::slider:        return roleSlider;
            case R::label:         return roleLabel;
            case R::staticText:    return roleStatic;
            case R::editableText:  return roleText;
            case R::menuItem:      return roleMenuItem;
            case R::menuBar:       return roleMenuBar;
            case R::popupMenu:     return roleMenu;
            case R::table:         return roleTable;
            case R::tableHeader:   return roleTableColumnHeader;
            case R::column:        return roleTableColumnHeader;
            case R::row:           return roleTableRow;
            case R::cell:          return roleTableCell;
            case R::hyperlink:     return roleLink;
            case R::list:          return roleList;
            case R::listItem:      return roleListItem;
            case R::tree:          return roleTree;
            case R::treeItem:      return roleTreeItem;
            case R::progressBar:   return roleProgressBar;
            case R::dialogWindow:  return roleDialog;
            case R::window:        return roleFrame;
            case R::scrollBar:     return roleScrollBar;
            case R::tooltip:       return roleToolTip;
            case R::splashScreen:  return roleWindow;
            case R::group:
            case R::ignored:
            case R::unspecified:   break;
        }

        return rolePanel;
    }

    // Component bounds are in logical units. On a display scaled by two, a width of 100 becomes
    // 200, so rectangles have to pass through here before they are compared or subtracted.
    juce::Rectangle<int> physical (juce::Rectangle<int> logical)
    {
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
    }

    // JUCE moves its accessibility focus with the keyboard focus, but leaves none behind when a
    // window that had it goes (a closed pop-up menu) and the keyboard focus returns to where it was.
    bool hasOnlyKeyboardFocus (juce::Component& component)
    {
        // Passing false asks about this component alone. With true, each parent of the focused
        // control would claim the focus too.
        if (! component.hasKeyboardFocus (false))
            return false;

        auto& desktop = juce::Desktop::getInstance();

        // Any window whose handler, or one below it, holds the accessibility focus rules the
        // fallback out, so two objects aren't reported as focused by the two different measures.
        for (int index = 0; index < desktop.getNumComponents(); ++index)
            if (auto* window = desktop.getComponent (index); window != nullptr)
                if (auto* handler = window->getAccessibilityHandler(); handler != nullptr && handler->hasFocus (true))
                    return false;

        return true;
    }

    // The program's windows on the screen that assistive technology may see, in the desktop's order.
    std::vector<juce::Component*> shownWindows()
    {
        std::vector<juce::Component*> shown;
        auto& desktop = juce::Desktop::getInstance();

        for (int index = 0; index < desktop.getNumComponents(); ++index)
        {
            auto* window = desktop.getComponent (index);

            if (window == nullptr || ! window->isOnDesktop() || ! window->isVisible())
                continue;

            // A window without a handler, or one marked as ignored, is left out together with
            // everything inside it, since the walk reaches elements only through their window.
            if (const auto* handler = window->getAccessibilityHandler(); handler != nullptr && ! handler->isIgnored())
                shown.push_back (window);
        }

        return shown;
    }
}

// The switch has no default; a number outside the enumeration gives an empty string, never a null
// pointer.
const char* stateName (State state)
{
    switch (state)
    {
        case stateActive:           return "active";
        case stateChecked:          return "checked";
        case stateCollapsed:        return "collapsed";
        case stateEnabled:          return "enabled";
        case stateExpandable:       return "expandable";
        case stateExpanded:         return "expanded";
        case stateFocusable:        return "focusable";
        case stateFocused:          return "focused";
        case stateMultiSelectable:  return "multiselectable";
        case stateSelectable:       return "selectable";
        case stateSelected:         return "selected";
        case stateSensitive:        return "sensitive";
        case stateShowing:          return "showing";
        case stateVisible:          return "visible";
        case stateCheckable:        return "checkable";
    }

    return "";
}

Tree::Tree (juce::String name) : applicationName (std::move (name))
{
    // The root is registered here because `idOf` never makes it. It has no component, which is why
    // `find` exempts the application from its component check.
    nodes[applicationId] = Node {};
}

// The pointer leads into `nodes`. Adding entries to a std::map leaves it valid, so `children` may
// register ids while holding one; it dies when `update` erases the entry.
const Tree::Node* Tree::find (ObjectId id) const
{
    const auto found = nodes.find (id);

    if (found == nodes.end())
        return nullptr;

    // The SafePointer turns null when its component is deleted, but the entry stays until the next
    // `update`. In between, `exists` still says true while this gives null. Callers rely on a
    // non-application node having a live component.
    if (found->second.kind != Kind::application && found->second.component == nullptr)
        return nullptr;

    return &found->second;
}

// Menus and items give null although their node holds a combo box; otherwise they would repeat the
// combo box's own description, text and value as theirs.
juce::AccessibilityHandler* Tree::handlerOf (ObjectId id) const
{
    const auto* node = find (id);
    return node != nullptr && node->kind == Kind::component ? node->component->getAccessibilityHandler() : nullptr;
}

// Accepts the combo box itself as well as its menu and items, since all of them store the same
// component.
juce::ComboBox* Tree::comboOf (ObjectId id) const
{
    const auto* node = find (id);
    return node != nullptr && node->kind != Kind::application ? dynamic_cast<juce::ComboBox*> (node->component.getComponent()) : nullptr;
}

ObjectId Tree::idOf (Kind kind, juce::Component& component, int item, ObjectId parentId)
{
    // The kind keeps apart objects sharing one component. A combo box is (1, address, -1), its
    // menu (2, address, -1) and its third item (3, address, 2), each with its own id.
    const auto key = std::make_tuple ((int) kind, (const juce::Component*) &component, item);

    if (const auto known = ids.find (key); known != ids.end())
    {
        // A component made where a gone one was is another object.
        if (auto node = nodes.find (known->second); node != nodes.end() && node->second.component == &component)
        {
            // The same component may turn up under another parent, so the parent is refreshed on
            // every walk while the id stays.
            node->second.parent = parentId;
            return known->second;
        }
    }

    // Ids count upward and aren't handed out again, so an id a listener still holds can't come to
    // mean a different object. The new entry replaces any stale one under the same key.
    const ObjectId id = nextId++;
    nodes[id] = Node { kind, &component, item, parentId };
    ids[key] = id;
    return id;
}

std::uint32_t Tree::role (ObjectId id) const
{
    const auto* node = find (id);

    // An id that no longer resolves gets the application's role too, so the role alone doesn't
    // prove that an object exists.
    if (node == nullptr || node->kind == Kind::application)
        return roleApplication;

    if (node->kind == Kind::menu)
        return roleMenu;

    if (node->kind == Kind::item)
        return roleMenuItem;

    const auto* handler = handlerOf (id);
    return handler != nullptr ? roleOf (handler->getRole()) : rolePanel;
}

juce::String Tree::name (ObjectId id) const
{
    const auto* node = find (id);

    if (node == nullptr)
        return {};

    switch (node->kind)
    {
        case Kind::application: return applicationName;
        case Kind::menu:        return {};
        // An item is known by its position, not its content: if the list is refilled, the same id
        // answers with the text now at that index.
        case Kind::item:        return comboOf (id) != nullptr ? comboOf (id)->getItemText (node->item) : juce::String();
        case Kind::component:   break;
    }

    const auto* handler = handlerOf (id);

    if (handler == nullptr)
        return {};

    // A window is named by its title, which JUCE keeps as the component's name.
    const auto title = handler->getTitle();
    const auto role = handler->getRole();
    const bool isTitledWindow = role == juce::AccessibilityRole::window || role == juce::AccessibilityRole::dialogWindow;
    // The component name stands in only for windows and dialogs; any other element without a title
    // stays unnamed.
    return title.isEmpty() && isTitledWindow ? node->component->getName() : title;
}

juce::String Tree::description (ObjectId id) const
{
    const auto* handler = handlerOf (id);
    return handler != nullptr ? handler->getDescription() : juce::String();
}

StateSet Tree::states (ObjectId id) const
{
    const auto* node = find (id);

    if (node == nullptr || node->kind == Kind::application)
        return 0;

    if (node->kind != Kind::component)
    {
        const auto* combo = comboOf (id);
        // These are set whether or not the combo box is enabled; only showing depends on its list
        // being open.
        StateSet set = bit (stateEnabled) | bit (stateSensitive) | bit (stateVisible);

        if (combo != nullptr && combo->isPopupActive())
            set |= bit (stateShowing);

        if (node->kind == Kind::item && combo != nullptr)
        {
            set |= bit (stateSelectable);

            // Item nodes hold zero-based indexes, as the combo box does. With nothing selected its
            // index is -1, which matches no item.
            if (combo->getSelectedItemIndex() == node->item)
                set |= bit (stateSelected);
        }

        return set;
    }

    auto& component = *node->component;
    const auto* handler = component.getAccessibilityHandler();
    StateSet set = 0;

    // Visible is the component's own flag, while showing also needs its parents to be visible. A
    // control on a hidden page is therefore visible but not showing.
    if (component.isVisible())
        set |= bit (stateVisible);

    if (component.isShowing())
        set |= bit (stateShowing);

    if (component.isEnabled())
        set |= bit (stateEnabled) | bit (stateSensitive);

    // Without a handler, what the component itself reports is all there is; the states below need
    // one.
    if (handler == nullptr)
        return set;

    const auto state = handler->getCurrentState();

    // What AT-SPI calls focusable is what the keyboard reaches: the controls that take it, and the
    // items of an open menu, which the arrows move through.
    const bool keyboardReaches = component.getWantsKeyboardFocus() || handler->getRole() == juce::AccessibilityRole::menuItem;

    if (state.isFocusable() && keyboardReaches)
        set |= bit (stateFocusable);

    if (handler->hasFocus (false) || hasOnlyKeyboardFocus (component))
        set |= bit (stateFocused);

    // Checkable is bit 41, beyond what 32 bits hold, which is why sets are 64 bits wide and `bit`
    // widens before it shifts.
    if (state.isCheckable())          set |= bit (stateCheckable);
    if (state.isChecked())            set |= bit (stateChecked);
    if (state.isExpandable())         set |= bit (stateExpandable);
    if (state.isExpanded())           set |= bit (stateExpanded);
    if (state.isCollapsed())          set |= bit (stateCollapsed);
    if (state.isSelectable())         set |= bit (stateSelectable);
    if (state.isSelected())           set |= bit (stateSelected);
    if (state.isMultiSelectable())    set |= bit (stateMultiSelectable);

    // Only a component that is itself a desktop window can be active. Controls share their
    // window's peer, so without this check each would report active along with it.
    if (component.isOnDesktop())
        if (auto* peer = component.getPeer(); peer != nullptr && peer->isFocused())
            set |= bit (stateActive);

    return set;
}

std::optional<ObjectId> Tree::parent (ObjectId id) const
{
    const auto* node = find (id);

    if (node == nullptr || node->kind == Kind::application)
        return std::nullopt;

    return node->parent;
}

// Not const, because listing children registers ids for new ones and refreshes the parents of
// known ones. The order of the result is what `indexInParent` and `update` count by.
std::vector<ObjectId> Tree::children (ObjectId id)
{
    const auto* node = find (id);
    std::vector<ObjectId> list;

    if (node == nullptr)
        return list;

    if (node->kind == Kind::application)
    {
        for (auto* window : shownWindows())
            list.push_back (idOf (Kind::component, *window, -1, id));

        return list;
    }

    if (node->kind == Kind::item)
        return list;

    if (node->kind == Kind::menu)
    {
        if (auto* combo = comboOf (id))
            for (int index = 0; index < combo->getNumItems(); ++index)
                list.push_back (idOf (Kind::item, *combo, index, id));

        return list;
    }

    auto* component = node->component.getComponent();

    if (auto* handler = component->getAccessibilityHandler())
        for (auto* child : handler->getChildren())
            list.push_back (idOf (Kind::component, child->getComponent(), -1, id));

    // The menu comes after the handler's own children, so their indexes don't shift when it
    // appears or goes. A combo box with no items has no menu.
    if (auto* combo = dynamic_cast<juce::ComboBox*> (component); combo != nullptr && combo->getNumItems() > 0)
        list.push_back (idOf (Kind::menu, *combo, -1, id));

    return list;
}

// Lists the parent's children afresh, so the index fits the present order. The application, an
// unknown id and an object its parent no longer lists all give -1.
int Tree::indexInParent (ObjectId id)
{
    const auto parentId = parent (id);

    if (! parentId.has_value())
        return -1;

    const auto siblings = children (*parentId);
    const auto found = std::find (siblings.begin(), siblings.end(), id);
    return found != siblings.end() ? (int) (found - siblings.begin()) : -1;
}

bool Tree::isWindow (ObjectId id) const
{
    const auto* node = find (id);
    return node != nullptr && node->kind == Kind::component && node->component->isOnDesktop();
}

juce::Rectangle<int> Tree::extents (ObjectId id, Coordinates from) const
{
    const auto* node = find (id);

    if (node == nullptr || node->kind == Kind::application)
        return {};

    // A menu and its items lie where the combo box is while their list is closed.
    auto& component = *node->component;
    const auto bounds = physical (component.getScreenBounds());

    if (from == Coordinates::screen)
        return bounds;

    // The origin stays null for the screen, and also for the parent of a top-level window: that
    // parent is the application, which has no bounds, so screen coordinates are given.
    const juce::Component* origin = from == Coordinates::window ? component.getTopLevelComponent() : nullptr;

    if (from == Coordinates::parent)
        if (const auto* parentNode = find (node->parent); parentNode != nullptr && parentNode->kind != Kind::application)
            origin = parentNode->component.getComponent();

    // Both rectangles are physical before subtracting. A control at (300, 200) in a window at
    // (100, 50) gives (200, 150) with its size unchanged. A combo box's menu, measured from its
    // parent, is at (0, 0), as both have the same component.
    return origin != nullptr ? bounds - physical (origin->getScreenBounds()).getPosition() : bounds;
}

// The point must be counted from the same origin as `from`. Only direct children are tried, and
// where they overlap the first in order wins; going deeper takes another call with the id
// returned.
std::optional<ObjectId> Tree::childAt (ObjectId id, juce::Point<int> point, Coordinates from)
{
    for (const auto child : children (id))
        if (extents (child, from).contains (point))
            return child;

    return std::nullopt;
}

bool Tree::grabFocus (ObjectId id)
{
    auto* handler = handlerOf (id);

    if (handler == nullptr || ! handler->getComponent().getWantsKeyboardFocus())
        return false;

    handler->grabFocus();
    // The answer is whether the focus arrived, not merely whether it was asked for.
    return handler->hasFocus (false);
}

std::vector<Action> Tree::actions (ObjectId id) const
{
    const auto* node = find (id);

    if (node == nullptr)
        return {};

    if (node->kind == Kind::item)
        return { { "click", juce::AccessibilityActionType::press } };

    // The application and a combo box's menu have no handler here, so they offer no actions.
    const auto* handler = handlerOf (id);

    if (handler == nullptr)
        return {};

    using Type = juce::AccessibilityActionType;
    std::vector<Action> list;
    const auto& offered = handler->getActions();

    // A combo box's press and showMenu both open its list: it is offered once, as GTK names it.
    if (offered.contains (Type::press))
        list.push_back ({ handler->getRole() == juce::AccessibilityRole::comboBox ? "press" : "click", Type::press });
    else if (offered.contains (Type::showMenu))
        list.push_back ({ "press", Type::showMenu });

    // The position in this list is the index `doAction` takes. A control offering both press and
    // toggle has click at 0 and toggle at 1, so a change of order changes what an index means.
    if (offered.contains (Type::toggle))
        list.push_back ({ "toggle", Type::toggle });

    return list;
}

bool Tree::doAction (ObjectId id, int index)
{
    // The list is built anew and the index checked against it. A non-empty list also proves that
    // the id resolves, so `node` below can't be null.
    const auto offered = actions (id);

    if (index < 0 || index >= (int) offered.size())
        return false;

    const auto* node = find (id);

    if (node->kind == Kind::item)
    {
        auto* combo = comboOf (id);

        if (combo == nullptr || ! combo->isEnabled())
            return false;

        combo->hidePopup();
        // The asynchronous notification lets the call return before the combo box's listeners run,
        // so their work doesn't hold up the reply.
        combo->setSelectedItemIndex (node->item, juce::sendNotificationAsync);
        return true;
    }

    auto* handler = handlerOf (id);
    return handler != nullptr && handler->getComponent().isEnabled() && handler->getActions().invoke (offered[(std::size_t) index].type);
}

bool Tree::hasText (ObjectId id) const
{
    const auto* handler = handlerOf (id);
    return handler != nullptr && handler->getTextInterface() != nullptr;
}

juce::String Tree::text (ObjectId id) const
{
    const auto* handler = handlerOf (id);

    if (handler == nullptr)
        return {};

    const auto* textInterface = handler->getTextInterface();
    return textInterface != nullptr ? textInterface->getText ({ 0, textInterface->getTotalNumCharacters() }) : juce::String();
}

// A value interface whose range isn't valid counts as no value. The three methods below check this
// first, which also guarantees them a handler and an interface to follow.
bool Tree::hasValue (ObjectId id) const
{
    const auto* handler = handlerOf (id);
    const auto* valueInterface = handler != nullptr ? handler->getValueInterface() : nullptr;
    return valueInterface != nullptr && valueInterface->getRange().isValid();
}

double Tree::value (ObjectId id) const
{
    return hasValue (id) ? handlerOf (id)->getValueInterface()->getCurrentValue() : 0.0;
}

juce::Range<double> Tree::valueRange (ObjectId id) const
{
    if (! hasValue (id))
        return {};

    const auto range = handlerOf (id)->getValueInterface()->getRange();
    return { range.getMinimumValue(), range.getMaximumValue() };
}

// The interval is the range's own step; 0.0 is also the answer for an object without a value.
double Tree::valueStep (ObjectId id) const
{
    return hasValue (id) ? handlerOf (id)->getValueInterface()->getRange().getInterval() : 0.0;
}

bool Tree::isWithin (ObjectId id, ObjectId ancestor) const
{
    // Parents are as the last walk found them; a bound keeps a hierarchy changed meanwhile from
    // holding the walk up.
    auto above = parent (id);

    // The search starts at the parent, so an object isn't within itself. At most 64 ancestors are
    // looked at; beyond that the answer is false.
    for (int depth = 0; above.has_value() && depth < 64; ++depth, above = parent (*above))
        if (*above == ancestor)
            return true;

    return false;
}

// Counts the same windows that `children` lists for the application, so hidden or ignored ones
// don't make it true.
bool Tree::hasSecondaryWindow() const
{
    return shownWindows().size() > 1;
}

}
