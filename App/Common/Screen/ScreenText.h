#pragma once

#include "AccessText.h"
#include "Sequence.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// What a screen says, laid out as glyphs: the heading, the instruction steps in each language's own
// arrangement, both versions, the outcome. The texts are the current language's, fitted into
// boxes of the window at a horizontal squeeze of no less than 0.7. No text runs under a widget of
// the screen: a box whose first line lies beside one ends before it, a box that would reach down
// to one ends above it, and its text squeezes or wraps into what is left.
class ScreenText
{
public:
    static constexpr int textHeight = 13;

    // What the screen shows.
    struct State
    {
        int sequence = SEQ_SELECT_LANGUAGE;
        int updateFileValid = 0;
        int currentVersion = -1;
        int updateVersion = -1;
        // A controller is there that may not be used, and why.
        std::optional<AccessText::Refusal> controllerRefused;
    };

    // Lays the texts of `state` out anew, for a window of `width` x `height` whose visible widgets
    // take `widgets`: when the glyphs are first asked for, so that a screen laid out before it is
    // shown, as the first one is, costs no font work until its first frame.
    void layOut (const State& state, float width, float height, const std::vector<juce::Rectangle<float>>& widgets);

    const juce::GlyphArrangement& glyphs();

    // One passage of the screen as it reads: a heading, a step, a version line, with the box its
    // glyphs take. What assistive technology is given in place of the glyphs.
    struct Passage
    {
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    // The screen's passages in reading order; laid out as glyphs() is.
    const std::vector<Passage>& passages();

    // Counts the layouts made so far: a change says that the glyphs and passages are new.
    int layoutCount() const { return layouts; }

private:
    struct Request
    {
        State state;
        float width = 0, height = 0;
        std::vector<juce::Rectangle<float>> widgets;
    };

    void arrange (const Request& request);

    // The steps that make the controller ready to be updated, under their header when there is one.
    void dispHowToUpdate (float x, float y, int language, const juce::String& fontName, bool withHeader);
    // The one step that starts the controller in update mode.
    void dispHowToStart (float x, float y, int language, const juce::String& fontName);
    // The controller is there but may not be used: why, and what to do about it.
    void dispNoAccess (float x, float y, int language, const juce::String& fontName, AccessText::Refusal refusal);

    // Appends one text block fitted into the given box.
    void addBlock (const juce::String& text, const juce::String& fontName, int style,
                   float left, float top, float blockWidth, float blockHeight, int maxLines);
    // Appends one text block of the screen, fitted into the box from (left, top) to the bottom edge.
    void addScreenBlock (const juce::String& text, const juce::String& fontName, int style, float left, float top, float blockWidth);
    // Step 2 of the instructions in the layout of `language`; `otherHeight` and `otherLines` size the
    // one box of the languages that keep the sentence whole.
    void addStepTwo (const juce::String& firstPart, float x, float top, float boxWidth, int language,
                     const juce::String& fontName, float otherHeight, int otherLines);
    // Languages whose step 2 takes two short rows (29 pixels) rather than three lines (44).
    static bool isStepTwoCompact (int language);
    // The model name as the texts show it, UTF-8.
    const char* modelName() const;
    // The top that lies just below the last glyph laid out so far.
    float below() const;

    // Records the passages of the block whose glyphs begin at `firstGlyph`.
    void addPassages (const juce::String& text, int firstGlyph);

    std::optional<Request> pending;
    juce::GlyphArrangement arrangement;
    std::vector<Passage> passageList;
    int layouts = 0;
    float width = 0, height = 0;
    int updateFileValid = 0;
    std::vector<juce::Rectangle<float>> obstacles;
};
