// The main component drawn without a window: the language screen, a language change, the screen
// after OK when no update file is present, and what is said of an update file that cannot be used.
#include "EventLoop.h"
#include "ScreenFixture.h"

namespace
{
    // The bounds of the first glyph at or after `from` that is not whitespace.
    juce::Rectangle<float> firstInkFrom (const juce::GlyphArrangement& layout, int from)
    {
        for (auto glyph = layout.begin() + from; glyph != layout.end(); ++glyph)
            if (! glyph->isWhitespace())
                return glyph->getBounds();
        return {};
    }

    // Index of the first glyph of the second text block: the glyph after the heading's line feeds.
    int secondBlockStart (const juce::GlyphArrangement& layout)
    {
        int index = 0;
        while (index < layout.getNumGlyphs() && (layout.begin() + index)->getCharacter() != '\n')
            ++index;
        return index + 2;
    }
}

TEST_F (MainComponentScreen, OpensOnTheLanguageScreenOfThePreferredLanguage)
{
    EXPECT_EQ (component->getWidth(), 400);
    EXPECT_EQ (component->getHeight(), 150);
    EXPECT_EQ (component->getSequence(), SEQ_SELECT_LANGUAGE);

    auto& box = component->getLangBox();
    ASSERT_EQ (box.getNumItems(), numLanguages);
    for (int index = 0; index < numLanguages; ++index)
    {
        EXPECT_EQ (box.getItemId (index), index + 1);
        EXPECT_EQ (box.getItemText (index), TxtLoader::getInstance()->getLang ((unsigned int) index));
    }
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getItemText (1), juce::String::fromUTF8 ("Français"));
    EXPECT_EQ (box.getItemText (11), juce::String::fromUTF8 ("日本語"));
}

class LanguageScreen : public MainComponentScreen, public testing::WithParamInterface<int> {};

TEST_P (LanguageScreen, BlocksWidgetsAndTitleFollowTheLanguage)
{
    const int language = GetParam();
    chooseLanguage (language);

    ASSERT_EQ (TxtLoader::getInstance()->getLocale(), language);
    EXPECT_EQ (window.getName(), slot (3));
    EXPECT_EQ (component->getLangBox().getSelectedId(), language + 1);

    // Heading at (20, 20), bold; the prompt one empty line below a one-line heading, at (40, 46).
    const auto& layout = component->getTextLayout();
    ASSERT_GT (layout.getNumGlyphs(), 0);
    const auto heading = firstInkFrom (layout, 0);
    EXPECT_FLOAT_EQ (heading.getX(), 20.0f);
    EXPECT_FLOAT_EQ (heading.getY(), 20.0f);

    const int promptStart = secondBlockStart (layout);
    ASSERT_LT (promptStart, layout.getNumGlyphs());
    const auto prompt = firstInkFrom (layout, promptStart);
    EXPECT_FLOAT_EQ (prompt.getX(), 40.0f);
    EXPECT_FLOAT_EQ (prompt.getY(), 46.0f);

    const auto& box = component->getLangBox();
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (20, 70, 360, 20));
    EXPECT_FALSE (component->getProgressBar().isVisible());

    auto& ok = component->getOkButton();
    auto& cancel = component->getCancelButton();
    EXPECT_TRUE (ok.isVisible());
    EXPECT_TRUE (cancel.isVisible());
    EXPECT_EQ (ok.getButtonText(), slot (4));
    EXPECT_EQ (cancel.getButtonText(), slot (6));
    EXPECT_EQ (ok.getBounds(), juce::Rectangle<int> (280, 110, 100, 20));
    EXPECT_EQ (cancel.getBounds(), juce::Rectangle<int> (170, 110, 100, 20));
}

INSTANTIATE_TEST_SUITE_P (AllLanguages, LanguageScreen, testing::Range (0, numLanguages));

TEST_F (MainComponentScreen, HeadingIsBoldAndPromptPlain)
{
    // Bold and plain Liberation Sans differ in advance: the glyphs' extent shows the style used.
    const auto& layout = component->getTextLayout();
    const auto fontName = TxtLoader::getInstance()->getFont();
    const int promptStart = secondBlockStart (layout);
    const float headingWidth = (layout.begin() + promptStart - 3)->getRight() - layout.begin()->getLeft();
    const float promptWidth = (layout.end() - 1)->getRight() - (layout.begin() + promptStart)->getLeft();

    EXPECT_NEAR (headingWidth, juce::Font (fontName, 13.0f, juce::Font::bold).getStringWidthFloat (slot (8)), 0.01f);
    EXPECT_NEAR (promptWidth, juce::Font (fontName, 13.0f, juce::Font::plain).getStringWidthFloat (slot (9)), 0.01f);
    EXPECT_GT (juce::Font (fontName, 13.0f, juce::Font::bold).getStringWidthFloat (slot (8)),
               juce::Font (fontName, 13.0f, juce::Font::plain).getStringWidthFloat (slot (8)) + 2.0f);
}

TEST_F (MainComponentScreen, ChangingTheLanguageRedoesEveryText)
{
    chooseLanguage (2);
    EXPECT_EQ (window.getName(), juce::String::fromUTF8 ("Update-Programm"));
    EXPECT_EQ (component->getCancelButton().getButtonText(), "Abbrechen");
    EXPECT_EQ (component->getTextLayout().begin()->getCharacter(), 'S');

    chooseLanguage (0);
    EXPECT_EQ (window.getName(), "Updater Program");
    EXPECT_EQ (component->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (component->getTextLayout().begin()->getCharacter(), 'L');
}

TEST_F (MainComponentScreen, WithoutAnUpdateFileOkLeadsToTheFileErrorScreen)
{
    component->getOkButton().triggerClick();
    EventLoop::dispatchFor (std::chrono::milliseconds (50));

    EXPECT_NE (component->getSequence(), SEQ_SELECT_LANGUAGE);
    const auto& layout = component->getTextLayout();
    const auto errorLine = firstInkFrom (layout, 0);
    EXPECT_FLOAT_EQ (errorLine.getX(), 105.0f);
    EXPECT_FLOAT_EQ (errorLine.getY(), 20.0f);
    EXPECT_EQ (layout.begin()->getCharacter(), 'T');   // "There is an error in the update file."

    EXPECT_FALSE (component->getLangBox().isVisible());
    EXPECT_FALSE (component->getOkButton().isVisible());
    EXPECT_TRUE (component->getCancelButton().isVisible());
    EXPECT_EQ (component->getCancelButton().getButtonText(), "OK");
    EXPECT_EQ (component->getCancelButton().getBounds(), juce::Rectangle<int> (280, 110, 100, 20));

    // The warning icon stretched into (20, 15, 64, 64): clear corner shows the background, the
    // middle of the triangle is yellow; the text is black.
    const auto image = snapshot();
    EXPECT_EQ (image.getPixelAt (21, 16).getARGB(), 0xFFEAEAEAu);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFFEAEAEAu);
    const auto yellow = image.getPixelAt (40, 60);
    EXPECT_GT (yellow.getRed(), 200);
    EXPECT_GT (yellow.getGreen(), 180);
    EXPECT_LT (yellow.getBlue(), 100);

    int darkest = 255;
    for (int y = 20; y < 33; ++y)
        for (int x = 105; x < 200; ++x)
            darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());
    EXPECT_LT (darkest, 40);
}

TEST_F (MainComponentScreen, LanguageScreenStaysUntilOk)
{
    // The error screen belongs to the screens after the language screen only.
    chooseLanguage (6);
    EXPECT_EQ (component->getSequence(), SEQ_SELECT_LANGUAGE);
    EXPECT_TRUE (component->getLangBox().isVisible());
    EXPECT_FLOAT_EQ (firstInkFrom (component->getTextLayout(), 0).getX(), 20.0f);
}

namespace
{
    struct KeyCase
    {
        const char* screen;
        int sequence;
        int updateFileValid;
        const char* returnPresses;   // "ok", "cancel" or nothing
        const char* escapePresses;
    };

    void PrintTo (const KeyCase& c, std::ostream* out) { *out << c.screen; }

    const KeyCase keyCases[] = {
        { "language", SEQ_SELECT_LANGUAGE, 1, "ok", "cancel" },       // OK, Cancel
        { "ready", SEQ_READY, 1, "ok", "cancel" },                    // Start, Close
        { "not_connected", SEQ_NOT_CONNECTED, 1, "cancel", "cancel" },// Close
        { "updating", SEQ_UPDATING, 1, nullptr, nullptr },
        { "complete", SEQ_COMPLETE, 1, "cancel", nullptr },           // OK
        { "failed", SEQ_FAILED, 1, "cancel", nullptr },               // OK
        { "file_error", SEQ_NOT_CONNECTED, 0, "cancel", nullptr },    // OK
    };

    // Which of the two buttons a click reached.
    struct ClickRecorder : juce::Button::Listener
    {
        void buttonClicked (juce::Button* button) override { clicked = button; }
        juce::Button* clicked = nullptr;
    };
}

class ScreenKeys : public MainComponentScreen, public testing::WithParamInterface<KeyCase>
{
protected:
    // The button that `key` presses on the screen, or none: a key the screen does not take is left
    // to others.
    juce::Button* pressedBy (const juce::KeyPress& key)
    {
        const auto& c = GetParam();
        MainComponentProbe::show (*component, c.sequence, c.updateFileValid, 101, 102);

        ClickRecorder recorder;
        component->getOkButton().addListener (&recorder);
        component->getCancelButton().addListener (&recorder);
        const bool taken = component->keyPressed (key);

        // A press reaches the button's listeners from the message loop.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (taken && recorder.clicked == nullptr && juce::Time::getMillisecondCounter() < deadline)
            EventLoop::dispatchFor (std::chrono::milliseconds (1));

        component->getOkButton().removeListener (&recorder);
        component->getCancelButton().removeListener (&recorder);
        EXPECT_EQ (taken, recorder.clicked != nullptr);
        return recorder.clicked;
    }

    juce::Button* expected (const char* which)
    {
        if (which == nullptr)
            return nullptr;
        return std::string (which) == "ok" ? (juce::Button*) &component->getOkButton() : &component->getCancelButton();
    }
};

TEST_P (ScreenKeys, ReturnPressesTheDefaultButtonAndEscapeCancelOrClose)
{
    // The screens' own buttons quit the program or move on: here they are only listened to.
    component->getOkButton().removeListener (component.get());
    component->getCancelButton().removeListener (component.get());

    EXPECT_EQ (pressedBy (juce::KeyPress (juce::KeyPress::returnKey)), expected (GetParam().returnPresses));
    EXPECT_EQ (pressedBy (juce::KeyPress (juce::KeyPress::escapeKey)), expected (GetParam().escapePresses));
}

INSTANTIATE_TEST_SUITE_P (Screens, ScreenKeys, testing::ValuesIn (keyCases),
                          [] (const testing::TestParamInfo<KeyCase>& info) { return std::string (info.param.screen); });

TEST_F (MainComponentScreen, SpacePressesAButtonAndReturnIsLeftToTheScreen)
{
    auto& button = component->getCancelButton();
    button.removeListener (component.get());   // its click would quit
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    auto& list = component->getLangBox();
    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

namespace
{
    // The program as if its executable lay in a folder of the test's own, where each case puts what
    // it finds in place of the update file.
    class ProgramInFolder : public LinuxPlatform
    {
    public:
        explicit ProgramInFolder (const juce::File& folderToUse) : folder (folderToUse) {}
        std::string executableFile() override { return folder.getChildFile ("QTXUpdateProgram").getFullPathName().toStdString(); }

    private:
        juce::File folder;
    };

    struct UnusableFileCase
    {
        const char* name;
        void (*place) (const juce::File& file);   // what lies where the update file is looked for
        const char* cause;                        // as the file's check gives it
    };

    void PrintTo (const UnusableFileCase& c, std::ostream* out) { *out << c.name; }

    const UnusableFileCase unusableFileCases[] = {
        { "missing", [] (const juce::File&) {}, "missing or unreadable" },
        { "folder", [] (const juce::File& file) { file.createDirectory(); }, "not a regular file" },
        { "short", [] (const juce::File& file) { file.replaceWithText ("QTX-44"); }, "shorter than its header" },
    };
}

class UnusableUpdateFile : public testing::TestWithParam<UnusableFileCase>
{
protected:
    void SetUp() override { setenv ("LANGUAGE", "en", 1); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder { "qtx-screen" };
};

TEST_P (UnusableUpdateFile, IsToldWithItsPathAndCause)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("QTX-44_UP.upd");
    GetParam().place (file);

    ProgramInFolder platform (folder.getFile());
    std::vector<std::string> lines;
    auto component = std::make_unique<MainComponent> (platform, TransferTimeouts {}, [&lines] (const std::string& line) { lines.push_back (line); });

    EXPECT_EQ (component->getUpdateFileValid(), 0);
    EXPECT_EQ (lines, std::vector<std::string> { "update file " + file.getFullPathName().toStdString() + " is not usable: " + GetParam().cause });
}

INSTANTIATE_TEST_SUITE_P (Cases, UnusableUpdateFile, testing::ValuesIn (unusableFileCases),
                          [] (const testing::TestParamInfo<UnusableFileCase>& info) { return std::string (info.param.name); });
