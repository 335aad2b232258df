// org.a11y.atspi.Accessible and org.a11y.atspi.Application: what an object is, where it stands in
// the tree, and the program as the registry lists it.
#include "AtspiInterfaces.h"

int AtspiObjects::Interfaces::getName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", treeOf (userdata).name (idOf (userdata)).toRawUTF8());
}

int AtspiObjects::Interfaces::getDescription (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", treeOf (userdata).description (idOf (userdata)).toRawUTF8());
}

int AtspiObjects::Interfaces::getParent (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto& objects = *target (userdata).objects;
    const auto id = idOf (userdata);

    if (id == Atspi::applicationId)
        return sd_bus_message_append (reply, "(so)", objects.desktopName.c_str(), objects.desktopPath.c_str());

    return objects.appendReference (reply, objects.tree.parent (id));
}

int AtspiObjects::Interfaces::getChildCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).children (idOf (userdata)).size());
}

int AtspiObjects::Interfaces::getEmptyString (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", "");
}

int AtspiObjects::Interfaces::getChildAtIndex (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t index = 0;

    if (const int result = sd_bus_message_read (call, "i", &index); result < 0)
        return result;

    const auto children = treeOf (userdata).children (idOf (userdata));
    const bool inRange = index >= 0 && index < (std::int32_t) children.size();
    return replyReference (call, userdata, inRange ? std::optional<ObjectId> (children[(std::size_t) index]) : std::nullopt);
}

int AtspiObjects::Interfaces::getChildren (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    auto& objects = *target (userdata).objects;
    return replyArray (call, "(so)", objects.tree.children (idOf (userdata)),
                       [&] (sd_bus_message* reply, ObjectId child) { return objects.appendReference (reply, child); });
}

int AtspiObjects::Interfaces::getIndexInParent (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "i", (std::int32_t) treeOf (userdata).indexInParent (idOf (userdata)));
}

int AtspiObjects::Interfaces::getRelationSet (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "a(ua(so))", 0);
}

int AtspiObjects::Interfaces::getRole (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "u", treeOf (userdata).role (idOf (userdata)));
}

int AtspiObjects::Interfaces::getRoleName (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return replyString (call, roleName (treeOf (userdata).role (idOf (userdata))));
}

int AtspiObjects::Interfaces::getState (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    const auto states = treeOf (userdata).states (idOf (userdata));
    return sd_bus_reply_method_return (call, "au", 2, (std::uint32_t) (states & 0xFFFFFFFFu), (std::uint32_t) (states >> 32));
}

int AtspiObjects::Interfaces::getAttributes (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "a{ss}", 1, "toolkit", "JUCE");
}

int AtspiObjects::Interfaces::getApplication (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return replyReference (call, userdata, Atspi::applicationId);
}

int AtspiObjects::Interfaces::getInterfaces (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    auto& objects = *target (userdata).objects;
    std::vector<const char*> implemented;

    for (const auto* interface : { accessibleInterface, applicationInterface, componentInterface, actionInterface, textInterface, valueInterface })
        if (objects.implements (idOf (userdata), interface))
            implemented.push_back (interface);

    return replyArray (call, "s", implemented, [] (sd_bus_message* reply, const char* interface)
    {
        return sd_bus_message_append (reply, "s", interface);
    });
}

int AtspiObjects::Interfaces::getToolkitName (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", "JUCE");
}

int AtspiObjects::Interfaces::getToolkitVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", juce::SystemStats::getJUCEVersion().fromLastOccurrenceOf ("v", false, false).toRawUTF8());
}

int AtspiObjects::Interfaces::getAtspiVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "s", "2.1");
}

int AtspiObjects::Interfaces::getApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "i", target (userdata).objects->registryId);
}

int AtspiObjects::Interfaces::setApplicationId (sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*)
{
    return sd_bus_message_read (value, "i", &target (userdata).objects->registryId);
}

int AtspiObjects::Interfaces::getLocale (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "s", "");
}

int AtspiObjects::Interfaces::getApplicationBusAddress (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "s", "");
}

const char* AtspiObjects::Interfaces::roleName (std::uint32_t role)
{
    switch (role)
    {
        case Atspi::roleApplication:        return "application";
        case Atspi::roleFrame:              return "frame";
        case Atspi::roleDialog:             return "dialog";
        case Atspi::roleWindow:             return "window";
        case Atspi::rolePushButton:         return "push button";
        case Atspi::roleToggleButton:       return "toggle button";
        case Atspi::roleRadioButton:        return "radio button";
        case Atspi::roleComboBox:           return "combo box";
        case Atspi::roleMenu:               return "menu";
        case Atspi::roleMenuItem:           return "menu item";
        case Atspi::roleMenuBar:            return "menu bar";
        case Atspi::roleImage:              return "image";
        case Atspi::roleLabel:              return "label";
        case Atspi::roleStatic:             return "static";
        case Atspi::roleText:               return "text";
        case Atspi::roleProgressBar:        return "progress bar";
        case Atspi::roleSlider:             return "slider";
        case Atspi::roleScrollBar:          return "scroll bar";
        case Atspi::roleList:               return "list";
        case Atspi::roleListItem:           return "list item";
        case Atspi::roleTable:              return "table";
        case Atspi::roleTableCell:          return "table cell";
        case Atspi::roleTableRow:           return "table row";
        case Atspi::roleTableColumnHeader:  return "table column header";
        case Atspi::roleTree:               return "tree";
        case Atspi::roleTreeItem:           return "tree item";
        case Atspi::roleToolTip:            return "tool tip";
        case Atspi::roleLink:               return "link";
        default:                            return "panel";
    }
}

const sd_bus_vtable AtspiObjects::Interfaces::accessibleVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("Name", "s", getName, 0, 0),
    SD_BUS_PROPERTY ("Description", "s", getDescription, 0, 0),
    SD_BUS_PROPERTY ("Parent", "(so)", getParent, 0, 0),
    SD_BUS_PROPERTY ("ChildCount", "i", getChildCount, 0, 0),
    SD_BUS_PROPERTY ("Locale", "s", getEmptyString, 0, 0),
    SD_BUS_PROPERTY ("AccessibleId", "s", getEmptyString, 0, 0),
    SD_BUS_PROPERTY ("HelpText", "s", getEmptyString, 0, 0),
    SD_BUS_METHOD ("GetChildAtIndex", "i", "(so)", getChildAtIndex, 0),
    SD_BUS_METHOD ("GetChildren", "", "a(so)", getChildren, 0),
    SD_BUS_METHOD ("GetIndexInParent", "", "i", getIndexInParent, 0),
    SD_BUS_METHOD ("GetRelationSet", "", "a(ua(so))", getRelationSet, 0),
    SD_BUS_METHOD ("GetRole", "", "u", getRole, 0),
    SD_BUS_METHOD ("GetRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD ("GetLocalizedRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD ("GetState", "", "au", getState, 0),
    SD_BUS_METHOD ("GetAttributes", "", "a{ss}", getAttributes, 0),
    SD_BUS_METHOD ("GetApplication", "", "(so)", getApplication, 0),
    SD_BUS_METHOD ("GetInterfaces", "", "as", getInterfaces, 0),
    SD_BUS_VTABLE_END
};

const sd_bus_vtable AtspiObjects::Interfaces::applicationVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("ToolkitName", "s", getToolkitName, 0, 0),
    SD_BUS_PROPERTY ("Version", "s", getToolkitVersion, 0, 0),
    SD_BUS_PROPERTY ("AtspiVersion", "s", getAtspiVersion, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("Id", "i", getApplicationId, setApplicationId, 0, 0),
    SD_BUS_METHOD ("GetLocale", "u", "s", getLocale, 0),
    SD_BUS_METHOD ("GetApplicationBusAddress", "", "s", getApplicationBusAddress, 0),
    SD_BUS_VTABLE_END
};
