/*
 * Gives assistive technology the screen's texts and its warning picture as components that take
 * neither clicks nor the keyboard focus. A TextPassage keeps one text, uses it as its title and
 * offers it through PassageText, which asks the passage at each query, so a later setText() needs
 * no new handler. A MeaningfulImage has only a role and the title its owner sets, for which
 * warningIconName() supplies the word.
 */
#include "ScreenReading.h"

namespace
{
    class PassageText : public juce::AccessibilityTextInterface
    {
    public:
        explicit PassageText (const TextPassage& owner) : passage (owner) {}

        bool isDisplayingProtectedText() const override { return false; }
        bool isReadOnly() const override { return true; }
        int getTotalNumCharacters() const override { return passage.getText().length(); }
        // A passage has no caret and no selection, so these answers are constant and the setters
        // do nothing.
        juce::Range<int> getSelection() const override { return {}; }
        void setSelection (juce::Range<int>) override {}
        int getTextInsertionOffset() const override { return 0; }
        void setText (const juce::String&) override {}

        juce::String getText (juce::Range<int> range) const override
        {
            // The end of the range is exclusive: 0 to 4 of "Ready" gives "Read". JUCE cuts a range
            // that reaches past the text down to what is there.
            return passage.getText().substring (range.getStart(), range.getEnd());
        }

        // The passage's glyphs are not its own to measure: every part of it lies within its box.
        juce::RectangleList<int> getTextBounds (juce::Range<int>) const override { return { passage.getScreenBounds() }; }
        int getOffsetAtPoint (juce::Point<int>) const override { return 0; }

    private:
        const TextPassage& passage;
    };

    void standIn (juce::Component& component)
    {
        // The second false covers child components too, so a click passes through to whatever lies
        // beneath.
        component.setInterceptsMouseClicks (false, false);
        component.setWantsKeyboardFocus (false);
        // An opaque component would tell JUCE that nothing behind it needs painting, and the
        // glyphs the screen draws there could be left out.
        component.setOpaque (false);
    }

    // The position is the locale number that updateCtrl() passes in, so the order must match the
    // text loader's languages. Equal words still need their own entries, or the later ones would
    // shift.
    const char* const warningNames[] = {
        "Warning",          // English
        "Avertissement",    // French
        "Warnung",          // German
        "Advertencia",      // Spanish
        "Avviso",           // Italian
        "Waarschuwing",     // Dutch
        "Предупреждение",   // Russian
        "Aviso",            // Portuguese
        "警告",             // Simplified Chinese
        "警告",             // Traditional Chinese
        "경고",             // Korean
        "警告",             // Japanese
    };
}

TextPassage::TextPassage()
{
    standIn (*this);
}

void TextPassage::setText (const juce::String& newText)
{
    text = newText;
    setTitle (newText);
}

std::unique_ptr<juce::AccessibilityHandler> TextPassage::createAccessibilityHandler()
{
    // The handler takes ownership of the PassageText, whose reference to this passage must not
    // outlive it.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<PassageText> (*this) });
}

MeaningfulImage::MeaningfulImage()
{
    standIn (*this);
}

std::unique_ptr<juce::AccessibilityHandler> MeaningfulImage::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}

const char* warningIconName (int language)
{
    const int count = (int) (sizeof (warningNames) / sizeof (warningNames[0]));
    // Twelve names make 0 to 11 valid; -1 or 12 falls back to the English word. The caller decodes
    // the bytes as UTF-8, so this source has to stay in that encoding.
    return warningNames[language >= 0 && language < count ? language : 0];
}
