#include "ScreenText.h"

#include "AccessText.h"
#include "SafeFormat.h"
#include "TxtLoader.h"

#include <cstring>
#include <utility>

namespace
{
    constexpr float minimumHorizontalScale = 0.7f;
    // The room a text keeps from a widget beside or below it.
    constexpr float widgetGap = 4.0f;
    const juce::Justification topLeft (juce::Justification::left | juce::Justification::top);

    const juce::String& slot (unsigned int number) { return TxtLoader::getInstance()->getString (number); }

    // The texts are UTF-8 printf formats written by translators; the formatter takes an argument
    // only for a conversion of its kind, so a stray conversion never reads beyond these.
    template <typename... Arguments>
    juce::String formatted (const juce::String& format, const Arguments&... arguments)
    {
        return juce::String::fromUTF8 (SafeFormat::format (format.toRawUTF8(), { SafeFormat::Argument (arguments)... }).c_str());
    }

    // Languages whose texts take their own layout.
    constexpr int russian = 6, simplifiedChinese = 8, traditionalChinese = 9, korean = 10, japanese = 11;

    // The names of the two controller buttons held while it is switched on; never translated.
    const char* const shiftButton = "SHIFT";
    const char* const syncButton = "SYNC";
}

void ScreenText::layOut (const State& state, float windowWidth, float windowHeight,
                         const std::vector<juce::Rectangle<float>>& widgets)
{
    pending = Request { state, windowWidth, windowHeight, widgets };
}

const juce::GlyphArrangement& ScreenText::glyphs()
{
    if (pending.has_value())
    {
        const auto request = std::move (*pending);
        pending.reset();
        arrange (request);
    }

    return arrangement;
}

const std::vector<ScreenText::Passage>& ScreenText::passages()
{
    glyphs();
    return passageList;
}

void ScreenText::arrange (const Request& request)
{
    const auto& state = request.state;
    ++layouts;
    arrangement.clear();
    passageList.clear();
    width = request.width;
    height = request.height;
    obstacles = request.widgets;
    updateFileValid = state.updateFileValid;
    const auto fontName = TxtLoader::getInstance()->getFont();
    const int language = TxtLoader::getInstance()->getLocale();

    const auto model = modelName();
    const int plain = juce::Font::plain, bold = juce::Font::bold;

    if (state.sequence == SEQ_SELECT_LANGUAGE)
    {
        addScreenBlock (slot (8) + "\n\n", fontName, bold, 20, 20, width - 40);
        addScreenBlock (slot (9), fontName, plain, 40, below(), width - 60);
    }
    else if (updateFileValid == 0)
    {
        addScreenBlock (slot (10), fontName, plain, 105, 20, width - 125);
    }
    else if (state.sequence == SEQ_NOT_CONNECTED)
    {
        if (state.controllerRefused.has_value())
            dispNoAccess (105, 20, language, fontName, *state.controllerRefused);
        else
            dispHowToUpdate (105, 20, language, fontName, true);
    }
    else if (state.sequence == SEQ_READY)
    {
        const float stepTop = 20.0f + (language == russian ? 31.0f : 16.0f);
        addScreenBlock (formatted (slot (12), model) + "\n\n", fontName, bold, 20, 20, width - 40);
        dispHowToStart (20, stepTop, language, fontName);
        // Integer division and remainder truncate toward zero, as the versions are printed "%d.%02d".
        addScreenBlock (formatted (slot (13), state.currentVersion / 100, state.currentVersion % 100) + "\n"
                            + formatted (slot (14), state.updateVersion / 100, state.updateVersion % 100),
                        fontName, plain, 40, stepTop + 30, width - 60);
    }
    else if (state.sequence == SEQ_UPDATING)
    {
        addScreenBlock (formatted (slot (15), model) + "\n\n", fontName, bold, 20, 20, width - 40);
        addScreenBlock (slot (16), fontName, plain, 40, below(), width - 60);
    }
    else if (state.sequence == SEQ_COMPLETE)
    {
        addScreenBlock (formatted (slot (17), model), fontName, plain, 20, 20, width - 40);
    }
    else if (state.sequence == SEQ_FAILED)
    {
        addScreenBlock (slot (18) + "\n", fontName, plain, 105, 20, width - 125);
        dispHowToUpdate (105, 20, language, fontName, false);
    }
}

void ScreenText::addBlock (const juce::String& text, const juce::String& fontName, int style,
                           float left, float top, float blockWidth, float blockHeight, int maxLines)
{
    juce::Rectangle<float> box (left, top, blockWidth, blockHeight);

    for (const auto& widget : obstacles)
    {
        if (! box.intersects (widget))
            continue;

        if (top + (float) textHeight <= widget.getY())
            box.setBottom (widget.getY() - widgetGap);
        else
            box.setRight (widget.getX() - widgetGap);
    }

    // Fewer lines fit into a box that ends higher up; one always does.
    const int lines = juce::jlimit (1, juce::jmax (1, maxLines), (int) (box.getHeight() / (float) textHeight));
    const int firstGlyph = arrangement.getNumGlyphs();
    arrangement.addFittedText (juce::Font (fontName, (float) textHeight, style), text,
                               box.getX(), box.getY(), box.getWidth(), box.getHeight(), topLeft, lines, minimumHorizontalScale);
    addPassages (text, firstGlyph);
}

void ScreenText::addPassages (const juce::String& text, int firstGlyph)
{
    // A text with line feeds is laid out one glyph per character, so each of its lines is a
    // passage of its own (the two versions); a fitted text may be squeezed or cut and is one.
    const int glyphCount = arrangement.getNumGlyphs() - firstGlyph;
    const bool glyphPerCharacter = text.containsChar ('\n') && glyphCount == text.length();
    int start = 0;

    while (start <= text.length())
    {
        int end = glyphPerCharacter ? text.indexOfChar (start, '\n') : -1;

        if (end < 0)
            end = text.length();

        const auto passage = text.substring (start, end).trim();
        juce::Rectangle<float> bounds;
        const int from = glyphPerCharacter ? start : 0, to = glyphPerCharacter ? end : glyphCount;

        for (int index = from; index < to; ++index)
        {
            const auto& glyph = arrangement.getGlyph (firstGlyph + index);

            if (! glyph.isWhitespace())
                bounds = bounds.isEmpty() ? glyph.getBounds() : bounds.getUnion (glyph.getBounds());
        }

        if (passage.isNotEmpty() && ! bounds.isEmpty())
            passageList.push_back ({ passage, bounds });

        start = end + 1;
    }
}

void ScreenText::addScreenBlock (const juce::String& text, const juce::String& fontName, int style,
                                 float left, float top, float blockWidth)
{
    // A screen block reaches down to the bottom edge and may fill it with lines.
    const float blockHeight = height - top;
    addBlock (text, fontName, style, left, top, blockWidth, blockHeight, (int) (blockHeight / (float) textHeight));
}

float ScreenText::below() const
{
    // The last glyph's own box, line feeds included: a line feed is a glyph of no width, and a union
    // of boxes (getBoundingBox) drops boxes without width and would answer 0.
    if (arrangement.getNumGlyphs() == 0)
        return 0.0f;

    return (arrangement.end() - 1)->getBounds().getBottom();
}

const char* ScreenText::modelName() const
{
    // Slot 2 names the model whenever a screen shows it: only a valid file leads past the error.
    return slot ((unsigned int) updateFileValid + 1).toRawUTF8();
}

void ScreenText::dispHowToUpdate (float x, float y, int language, const juce::String& fontName, bool withHeader)
{
    const float boxWidth = width - 125.0f;
    const auto model = modelName();
    float top = y;

    if (withHeader)
        addBlock (formatted (slot (20), model), fontName, juce::Font::bold, x, top, boxWidth, 16, 1);

    // The header row stays reserved without a header: the failure screen's own line sits there.
    top += 16;

    if (language == russian)
    {
        addBlock (formatted (slot (21), model), fontName, juce::Font::plain, x, top, boxWidth, 32, 2);
        top += 29;
    }
    else
    {
        addBlock (formatted (slot (21), model), fontName, juce::Font::plain, x, top, boxWidth, 16, 1);
        top += 16;
    }

    addStepTwo (slot (22), x, top, boxWidth, language, fontName, 48, 3);
    top += isStepTwoCompact (language) ? 29.0f : 44.0f;

    // Step 3 has no conversions: a percent sign in it is shown as written.
    addBlock (slot (24), fontName, juce::Font::plain, x, top, boxWidth, 16, 1);
}

void ScreenText::dispNoAccess (float x, float y, int language, const juce::String& fontName, AccessText::Refusal refusal)
{
    // What to do fills the room between the heading and the buttons, and no more.
    const float boxWidth = width - 125.0f;
    const float buttonsTop = height - 40.0f;

    addBlock (formatted (juce::String::fromUTF8 (AccessText::heading (refusal, language)), modelName()), fontName, juce::Font::bold,
              x, y, boxWidth, 2 * textHeight + 3, 2);

    const float top = below() + 3.0f;
    const float room = buttonsTop - top;
    addBlock (juce::String::fromUTF8 (AccessText::remedy (refusal, language)), fontName, juce::Font::plain, x, top, boxWidth,
              room, (int) (room / (float) textHeight));
}

void ScreenText::dispHowToStart (float x, float y, int language, const juce::String& fontName)
{
    // Step 2 without its number "2. ": three bytes, cut only where they leave whole characters.
    const char* const stepTwo = slot (22).toRawUTF8();
    const bool hasNumber = std::strlen (stepTwo) >= 3 && juce::CharPointer_UTF8::isValidString (stepTwo + 3, -1);
    const auto instruction = hasNumber ? juce::String::fromUTF8 (stepTwo + 3) : juce::String();

    addStepTwo (instruction, x, y, width - (x + 20), language, fontName, 32, 2);
}

bool ScreenText::isStepTwoCompact (int language)
{
    return language == japanese || language == simplifiedChinese || language == traditionalChinese || language == korean;
}

void ScreenText::addStepTwo (const juce::String& firstPart, float x, float top, float boxWidth, int language,
                             const juce::String& fontName, float otherHeight, int otherLines)
{
    const auto model = modelName();
    const int plain = juce::Font::plain;

    // Each translation orders the button names and the model as its grammar wants; Chinese and
    // Japanese split the sentence over two single-line boxes 13 pixels apart.
    if (language == japanese)
    {
        addBlock (formatted (firstPart, shiftButton, syncButton), fontName, plain, x, top, boxWidth, 16, 1);
        addBlock (formatted (slot (23), model), fontName, plain, x, top + 13, boxWidth, 16, 1);
    }
    else if (language == simplifiedChinese || language == traditionalChinese)
    {
        addBlock (formatted (firstPart, shiftButton), fontName, plain, x, top, boxWidth, 16, 1);
        addBlock (formatted (slot (23), syncButton, model), fontName, plain, x, top + 13, boxWidth, 16, 1);
    }
    else if (language == korean)
    {
        addBlock (formatted (firstPart, shiftButton, syncButton, model), fontName, plain, x, top, boxWidth, 32, 2);
    }
    else
    {
        addBlock (formatted (firstPart, model, shiftButton, syncButton), fontName, plain, x, top, boxWidth,
                  otherHeight, otherLines);
    }
}
