// The updater screen for the keyboard and for assistive technology: the keys it takes, the focus
// ring, and the screen's texts and controls as screen readers find them.
#include "MainComponent.h"

// paint() calls this, and child components should not be added or moved in the middle of painting,
// so the work is left to a later message. The flag lets one message stand for several calls until
// placePassages() clears it.
void MainComponent::schedulePassages()
{
    if (std::exchange (passagesScheduled, true))
        return;

    // The component may be gone when the message arrives; the safe pointer is null then, and
    // nothing happens.
    juce::MessageManager::callAsync ([screen = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (screen != nullptr)
            screen->placePassages();
    });
}

void MainComponent::placePassages()
{
    passagesScheduled = false;
    const auto& laidOut = textLayout.passages();
    passagesLayout = textLayout.layoutCount();

    // Passages are reused by position. Going from three texts to two destroys the third component,
    // which takes itself off the screen; going back to three adds a null pointer, which the loop
    // fills.
    passages.resize (laidOut.size());

    for (std::size_t index = 0; index < laidOut.size(); ++index)
    {
        if (passages[index] == nullptr)
        {
            passages[index] = std::make_unique<TextPassage>();
            addAndMakeVisible (*passages[index]);
        }

        passages[index]->setText (laidOut[index].text);
        // Rounds outwards, so no glyph lies outside its box: a passage from 10.4 to 50.2 becomes
        // 10 to 51.
        passages[index]->setBounds (laidOut[index].bounds.getSmallestIntegerContainer());
    }
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    class ScreenHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ScreenHandler (MainComponent& owner)
            : juce::AccessibilityHandler (owner, juce::AccessibilityRole::group), screen (owner) {}

        // Read from the passages at each query. Until placePassages() has first run there are
        // none, and title and description are empty.
        juce::String getTitle() const override
        {
            return screen.passages.empty() ? juce::String() : screen.passages.front()->getText();
        }

        juce::String getDescription() const override
        {
            juce::StringArray rest;

            for (std::size_t index = 1; index < screen.passages.size(); ++index)
                rest.add (screen.passages[index]->getText());

            return rest.joinIntoString (" ");
        }

    private:
        const MainComponent& screen;
    };

    return std::make_unique<ScreenHandler> (*this);
}

// updateCtrl() and paint() both ask this, so the picture and its spoken name come and go together.
bool MainComponent::showsWarning() const
{
    return (sequence != SEQ_SELECT_LANGUAGE && updateFileValid == 0) || sequence == SEQ_NOT_CONNECTED || sequence == SEQ_FAILED;
}

// Drawn after the children, as a ring drawn in paint() could be covered by them. hasKeyboardFocus
// (true) also counts focus held by a part inside the control.
void MainComponent::paintOverChildren (juce::Graphics& g)
{
    for (auto* control : { (juce::Component*) langBox.get(), (juce::Component*) okButton.get(), (juce::Component*) cancelButton.get() })
        if (control->isVisible() && control->hasKeyboardFocus (true))
            BtnLookAndFeel::drawFocusRing (g, control->getBounds().toFloat(), control != langBox.get());
}

void MainComponent::globalFocusChanged (juce::Component*)
{
    // The whole screen is repainted because the ring must also vanish from the control that lost
    // the focus.
    repaint();
}

AlineButton* MainComponent::defaultButton() const
{
    if (sequence == SEQ_UPDATING)
        return nullptr;

    if (sequence == SEQ_SELECT_LANGUAGE || (sequence == SEQ_READY && updateFileValid != 0))
        return okButton.get();

    return cancelButton->isVisible() ? cancelButton.get() : nullptr;
}

AlineButton* MainComponent::escapeButton() const
{
    // These are the screens where updateCtrl() gives cancelButton text 6 or 7. Where it carries
    // text 4, the same as OK on the language screen, Escape does nothing and Return presses it.
    const bool offersCancel = sequence == SEQ_SELECT_LANGUAGE
                              || (updateFileValid != 0 && (sequence == SEQ_NOT_CONNECTED || sequence == SEQ_READY));
    return offersCancel ? cancelButton.get() : nullptr;
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // While the screen itself has the focus, Tab enters its controls: the first one, or with Shift
    // the last one. Between the controls JUCE moves the focus itself.
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus (false))
    {
        if (const auto traverser = createKeyboardFocusTraverser())
        {
            auto controls = traverser->getAllComponents (this);

            if (! controls.empty())
            {
                (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
                return true;
            }
        }
    }

    AlineButton* button = nullptr;

    if (key == juce::KeyPress::returnKey)
        button = defaultButton();
    else if (key == juce::KeyPress::escapeKey)
        button = escapeButton();

    // Returning false lets JUCE offer the key to the parent components.
    if (button == nullptr)
        return false;

    // The click is posted as a message and reaches buttonClicked() just as one from the mouse
    // does.
    button->triggerClick();
    return true;
}
