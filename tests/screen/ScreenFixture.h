#pragma once

// The main component inside a stand-in window, with the means to put it into any screen state and
// to read back the rows of text it laid out.
#include "LinuxPlatform.h"
#include "MainComponent.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

// Sets what the screens follow, as the device, the update file and the worker would.
class MainComponentProbe
{
public:
    // A screen with no controller that may not be used (see denyAccess).
    static void show (MainComponent& component, int sequence, int updateFileValid, int currentVersion, int updateVersion)
    {
        component.deniedController = {};
        component.sequence = sequence;
        component.updateFileValid = updateFileValid;
        component.currentVersion = currentVersion;
        component.updateVersion = updateVersion;
        component.updateCtrl();
    }

    // As when a controller is there that this user may not open (EACCES), or that another program
    // has claimed (EBUSY).
    static void denyAccess (MainComponent& component, int error = EACCES)
    {
        component.deniedController = { "/dev/hidraw0", error, "/sys/class/hidraw/hidraw0", "1-1" };
        component.updateCtrl();
    }

    static void setProgress (MainComponent& component, double progress) { component.progress = progress; }

    // What the message loop does after a screen's first frame: the stand-ins for its texts follow
    // its glyphs.
    static void placePassages (MainComponent& component) { component.placePassages(); }
    static double progress (const MainComponent& component) { return component.progress; }
};

// One row of laid-out text: the glyphs that share a top edge, in layout order.
struct TextRow
{
    float top = 0;
    float left = 0;          // of the first glyph that is not whitespace
    juce::String text;
};

inline std::vector<TextRow> textRows (const juce::GlyphArrangement& layout)
{
    std::vector<TextRow> rows;

    for (const auto& glyph : layout)
    {
        const auto bounds = glyph.getBounds();

        if (rows.empty() || rows.back().top != bounds.getY())
            rows.push_back ({ bounds.getY(), -1.0f, {} });

        auto& row = rows.back();
        row.text += juce::String::charToString (glyph.getCharacter());

        if (row.left < 0 && ! glyph.isWhitespace())
            row.left = bounds.getX();
    }

    return rows;
}

inline juce::String slot (unsigned int number) { return TxtLoader::getInstance()->getString (number); }

class MainComponentScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("LANGUAGE", "en", 1);
        // No update file lies beside the test program, which every test would hear of on stderr:
        // what the component says is the business of the tests that listen to it.
        component = std::make_unique<MainComponent> (platform, TransferTimeouts {}, [] (const std::string&) {});
        window.setSize (MainComponent::width, MainComponent::height);
        window.addAndMakeVisible (*component);
        component->updateCtrl();   // as the window's layout does once the component is its content
    }

    void TearDown() override
    {
        window.removeAllChildren();
        component.reset();
    }

    void chooseLanguage (int language)
    {
        component->getLangBox().setSelectedId (language + 1, juce::sendNotificationSync);
    }

    // What the window shows: the component drawn with its children.
    juce::Image snapshot() const
    {
        return component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
    }

    LinuxPlatform platform;
    juce::Component window { "QTXUpdateProgram" };
    std::unique_ptr<MainComponent> component;
};
