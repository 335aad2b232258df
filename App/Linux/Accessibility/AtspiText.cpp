// org.a11y.atspi.Text, org.a11y.atspi.Value and org.a11y.atspi.Cache: the screens' texts at any
// granularity, the bar's value, and the empty cache.
#include "AtspiInterfaces.h"

namespace AtspiBus
{
    // The span of text around `offset` at AT-SPI's granularity: 0 a character, 1 a word with the
    // space after it, 2 and more the whole passage (a sentence, line or paragraph of these texts).
    juce::Range<int> spanAround (const juce::String& text, int offset, int granularity)
    {
        const int length = text.length();

        // Outside the text the span is empty and lies at the nearer end: in a text of 5, offset 9
        // gives 5 to 5 and -2 gives 0 to 0. The end itself counts as outside, so the code below
        // can read text[offset].
        if (offset < 0 || offset >= length)
            return { juce::jlimit (0, length, offset), juce::jlimit (0, length, offset) };

        if (granularity == 0)
            return { offset, offset + 1 };

        if (granularity >= 2)
            return { 0, length };

        // In "one two three", offset 5 goes back to 4 and forward to 7, then takes in the space: 4
        // to 8. Offset 3, the space after "one", gives 0 to 4, so a single space belongs to the
        // word before it.
        int start = offset, end = offset;

        while (start > 0 && ! juce::CharacterFunctions::isWhitespace (text[start - 1]))
            --start;

        while (end < length && ! juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        while (end < length && juce::CharacterFunctions::isWhitespace (text[end]))
            ++end;

        return { start, end };
    }

    // AT-SPI's text boundary types (character, word start and end, sentence start and end, line
    // start and end) as granularities.
    int granularityOfBoundary (std::uint32_t boundary)
    {
        // 0 gives 0, 1 and 2 give 1, 3 and 4 give 2, and anything higher gives 3. Start and end
        // types share a granularity, so both yield the same span; 2 and 3 both mean the whole
        // passage to spanAround.
        return boundary == 0 ? 0 : boundary <= 2 ? 1 : boundary <= 4 ? 2 : 3;
    }
}

int AtspiObjects::Interfaces::getCharacterCount (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    // Counts characters, not UTF-8 bytes: the unit of every offset in this interface.
    return sd_bus_message_append (reply, "i", (std::int32_t) treeOf (userdata).text (idOf (userdata)).length());
}

int AtspiObjects::Interfaces::getCaretOffset (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // No object reports a caret, whatever its text.
    return sd_bus_message_append (reply, "i", (std::int32_t) -1);
}

int AtspiObjects::Interfaces::getText (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t start = 0, end = 0;

    if (const int result = sd_bus_message_read (call, "ii", &start, &end); result < 0)
        return result;

    const auto text = treeOf (userdata).text (idOf (userdata));
    const int length = text.length();
    const int from = juce::jlimit (0, length, (int) start);
    // A negative end means the end of the text: for "hello", 1 and -1 give "ello". The lower limit
    // is `from`, so an end before the start gives an empty string: 4 and 2 become 4 to 4.
    const int to = end < 0 ? length : juce::jlimit (from, length, (int) end);
    return replyString (call, text.substring (from, to));
}

int AtspiObjects::Interfaces::replySpan (sd_bus_message* call, const juce::String& text, juce::Range<int> span)
{
    // The temporary substring lives until the call returns, and sd-bus copies the string into the
    // message before that.
    return sd_bus_reply_method_return (call, "sii", text.substring (span.getStart(), span.getEnd()).toRawUTF8(),
                                       (std::int32_t) span.getStart(), (std::int32_t) span.getEnd());
}

// Does the work of the four handlers below. It finds the span at the offset, then for a neighbour
// asks again from the character just before or just after that span. In "one two three" by words,
// offset 5 lies in 4 to 8; before it comes 0 to 4, after it 8 to 13.
int AtspiObjects::Interfaces::textAround (sd_bus_message* call, void* userdata, int which, bool byGranularity)
{
    std::int32_t offset = 0;
    std::uint32_t kind = 0;

    if (const int result = sd_bus_message_read (call, "iu", &offset, &kind); result < 0)
        return result;

    const auto text = treeOf (userdata).text (idOf (userdata));
    // The second argument has two meanings: a granularity for GetStringAtOffset, a boundary type
    // for the other three.
    const int granularity = byGranularity ? (int) kind : granularityOfBoundary (kind);
    auto span = spanAround (text, offset, granularity);

    // With no neighbour on that side, the answer is an empty span at the text's start or end. By
    // whole passages that is so for both sides, as the span already covers everything.
    if (which < 0)
        span = span.getStart() > 0 ? spanAround (text, span.getStart() - 1, granularity) : juce::Range<int> (0, 0);
    else if (which > 0)
        span = span.getEnd() < text.length() ? spanAround (text, span.getEnd(), granularity) : juce::Range<int> (text.length(), text.length());

    return replySpan (call, text, span);
}

int AtspiObjects::Interfaces::getTextBeforeOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return textAround (call, userdata, -1, false);
}

int AtspiObjects::Interfaces::getTextAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return textAround (call, userdata, 0, false);
}

int AtspiObjects::Interfaces::getTextAfterOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return textAround (call, userdata, 1, false);
}

// The same number can mean something else here than in GetTextAtOffset: 2 is the whole passage as
// a granularity, but a word as a boundary type.
int AtspiObjects::Interfaces::getStringAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    return textAround (call, userdata, 0, true);
}

int AtspiObjects::Interfaces::getCharacterAtOffset (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t offset = 0;

    if (const int result = sd_bus_message_read (call, "i", &offset); result < 0)
        return result;

    const auto text = treeOf (userdata).text (idOf (userdata));
    // The last character is at length - 1: in "abc", offset 2 gives 99, the code of "c", and
    // offset 3 gives 0.
    const bool inside = offset >= 0 && offset < text.length();
    return sd_bus_reply_method_return (call, "i", inside ? (std::int32_t) text[offset] : (std::int32_t) 0);
}

int AtspiObjects::Interfaces::getCharacterExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t offset = 0;
    std::uint32_t from = 0;

    // The offset is read only to reach the coordinate system behind it; the box doesn't depend on
    // it.
    if (const int result = sd_bus_message_read (call, "iu", &offset, &from); result < 0)
        return result;

    // Four separate numbers, as the table's "iiii" declares, where Component's GetExtents sends a
    // struct.
    return replyBox (call, "iiii", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
}

int AtspiObjects::Interfaces::getRangeExtents (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    std::int32_t start = 0, end = 0;
    std::uint32_t from = 0;

    // The range's ends are read for their place in the message alone and are not checked against
    // the text.
    if (const int result = sd_bus_message_read (call, "iiu", &start, &end, &from); result < 0)
        return result;

    return replyBox (call, "iiii", treeOf (userdata).extents (idOf (userdata), (Atspi::Coordinates) from));
}

int AtspiObjects::Interfaces::getOffsetAtPoint (sd_bus_message* call, void*, sd_bus_error*)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t from = 0;

    if (const int result = sd_bus_message_read (call, "iiu", &x, &y, &from); result < 0)
        return result;

    // -1 for every point: no offset is worked out from a position.
    return sd_bus_reply_method_return (call, "i", (std::int32_t) -1);
}

// Answers both GetAttributes and GetAttributeRun. Their inputs differ, which does no harm because
// the arguments are left unread.
int AtspiObjects::Interfaces::getAttributeRun (sd_bus_message* call, void* userdata, sd_bus_error*)
{
    const auto length = (std::int32_t) treeOf (userdata).text (idOf (userdata)).length();
    // The first 0 is the number of dictionary entries and takes no key or value with it; the
    // second is the run's start, and the length is its end.
    return sd_bus_reply_method_return (call, "a{ss}ii", 0, (std::int32_t) 0, length);
}

int AtspiObjects::Interfaces::getNoAttributes (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "a{ss}", 0);
}

int AtspiObjects::Interfaces::getAttributeValue (sd_bus_message* call, void*, sd_bus_error*)
{
    // An empty string for any attribute name, in keeping with the empty dictionaries above.
    return sd_bus_reply_method_return (call, "s", "");
}

int AtspiObjects::Interfaces::getSelectionCount (sd_bus_message* call, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return (call, "i", (std::int32_t) 0);
}

int AtspiObjects::Interfaces::getSelection (sd_bus_message* call, void*, sd_bus_error*)
{
    // An empty range for any selection number, as the count is 0.
    return sd_bus_reply_method_return (call, "ii", (std::int32_t) 0, (std::int32_t) 0);
}

int AtspiObjects::Interfaces::getMinimum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    // "d" takes a double from the variable arguments, so valueRange, valueStep and value must go
    // on giving doubles; sd-bus can't convert another type.
    return sd_bus_message_append (reply, "d", treeOf (userdata).valueRange (idOf (userdata)).getStart());
}

int AtspiObjects::Interfaces::getMaximum (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "d", treeOf (userdata).valueRange (idOf (userdata)).getEnd());
}

int AtspiObjects::Interfaces::getIncrement (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "d", treeOf (userdata).valueStep (idOf (userdata)));
}

int AtspiObjects::Interfaces::getCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd_bus_message_append (reply, "d", treeOf (userdata).value (idOf (userdata)));
}

// The table declares CurrentValue writable, so attempts to set it arrive here. The new value is
// left unread; sd_bus_error_set fills in the error and returns a negative number, which sd-bus
// sends back as a failed call.
int AtspiObjects::Interfaces::setCurrentValue (sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*, sd_bus_error* error)
{
    return sd_bus_error_set (error, SD_BUS_ERROR_PROPERTY_READ_ONLY, "The value is read-only");
}

int AtspiObjects::Interfaces::getItems (sd_bus_message* call, void*, sd_bus_error*)
{
    // The 0 is the number of elements. The type must be the same as in cacheVtable, even for an
    // empty array.
    return sd_bus_reply_method_return (call, "a((so)(so)(so)iiassusau)", 0);
}

// Methods that would move the caret or change the selection go to refuse, which answers false. The
// zero offset of the properties hands their getters the pointer from findObject unchanged.
const sd_bus_vtable AtspiObjects::Interfaces::textVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("CharacterCount", "i", getCharacterCount, 0, 0),
    SD_BUS_PROPERTY ("CaretOffset", "i", getCaretOffset, 0, 0),
    SD_BUS_METHOD ("GetText", "ii", "s", getText, 0),
    SD_BUS_METHOD ("SetCaretOffset", "i", "b", refuse, 0),
    SD_BUS_METHOD ("GetTextBeforeOffset", "iu", "sii", getTextBeforeOffset, 0),
    SD_BUS_METHOD ("GetTextAtOffset", "iu", "sii", getTextAtOffset, 0),
    SD_BUS_METHOD ("GetTextAfterOffset", "iu", "sii", getTextAfterOffset, 0),
    SD_BUS_METHOD ("GetStringAtOffset", "iu", "sii", getStringAtOffset, 0),
    SD_BUS_METHOD ("GetCharacterAtOffset", "i", "i", getCharacterAtOffset, 0),
    SD_BUS_METHOD ("GetAttributeValue", "is", "s", getAttributeValue, 0),
    SD_BUS_METHOD ("GetAttributes", "i", "a{ss}ii", getAttributeRun, 0),
    SD_BUS_METHOD ("GetAttributeRun", "ib", "a{ss}ii", getAttributeRun, 0),
    SD_BUS_METHOD ("GetDefaultAttributes", "", "a{ss}", getNoAttributes, 0),
    SD_BUS_METHOD ("GetDefaultAttributeSet", "", "a{ss}", getNoAttributes, 0),
    SD_BUS_METHOD ("GetCharacterExtents", "iu", "iiii", getCharacterExtents, 0),
    SD_BUS_METHOD ("GetRangeExtents", "iiu", "iiii", getRangeExtents, 0),
    SD_BUS_METHOD ("GetOffsetAtPoint", "iiu", "i", getOffsetAtPoint, 0),
    SD_BUS_METHOD ("GetNSelections", "", "i", getSelectionCount, 0),
    SD_BUS_METHOD ("GetSelection", "i", "ii", getSelection, 0),
    SD_BUS_METHOD ("AddSelection", "ii", "b", refuse, 0),
    SD_BUS_METHOD ("RemoveSelection", "i", "b", refuse, 0),
    SD_BUS_METHOD ("SetSelection", "iii", "b", refuse, 0),
    SD_BUS_VTABLE_END
};

// Answered only where the tree says that an object has a value, as implements() decides.
const sd_bus_vtable AtspiObjects::Interfaces::valueVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("MinimumValue", "d", getMinimum, 0, 0),
    SD_BUS_PROPERTY ("MaximumValue", "d", getMaximum, 0, 0),
    SD_BUS_PROPERTY ("MinimumIncrement", "d", getIncrement, 0, 0),
    SD_BUS_WRITABLE_PROPERTY ("CurrentValue", "d", getCurrentValue, setCurrentValue, 0, 0),
    SD_BUS_VTABLE_END
};

// Registered with the AtspiObjects itself as userdata, not an Exported, so a handler in this table
// must not use target, treeOf or idOf.
const sd_bus_vtable AtspiObjects::Interfaces::cacheVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("GetItems", "", "a((so)(so)(so)iiassusau)", getItems, 0),
    SD_BUS_VTABLE_END
};
