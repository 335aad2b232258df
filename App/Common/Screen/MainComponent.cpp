/*
 * Builds the updater's widgets, checks the update file and moves between screens as clicks, device
 * events and the worker ask. State changes go through updateSequence(), which drops requests that
 * do not fit and then has updateCtrl() set the widgets, lay out the texts and repaint. Requests
 * from other threads wait in nextSequence, under `lock`, until handleAsyncUpdate() takes them up
 * on the message thread. The constructor needs its order: the text and image loaders come first,
 * and the file check comes before the device link that is given its result.
 */
#include "MainComponent.h"

#include "ImageLoader.h"
#include "LanguageBox.h"
#include "TxtLoader.h"

#include <cstdlib>
#include <utility>

const juce::Colour BackgroundColour (0xFFEAEAEA);

namespace
{
    const juce::String& slot (unsigned int number) { return TxtLoader::getInstance()->getString (number); }
}

MainComponent::MainComponent (Platform& desktop, const TransferTimeouts& transferTimeouts, Diagnostics diagnosticLines)
    : juce::Thread ("MainComponent"), platform (desktop), timeouts (transferTimeouts), diagnostics (std::move (diagnosticLines))
{
    TxtLoader::createInstance (platform.preferredLanguages());
    ImageLoader::createInstance();
    const auto* texts = TxtLoader::getInstance();

    // The screen takes Return and Escape, and Tab moves through its controls. A click moves no
    // keyboard focus: the mouse works as it always did, and no focus ring shows for it.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // The desktop keeps a plain pointer to this listener, so the destructor has to take it off
    // again.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    langLookAndFeel = std::make_unique<LangLookAndFeel>();

    langBox = std::make_unique<LanguageBox> ("langs");
    addAndMakeVisible (*langBox);
    langBox->setLookAndFeel (langLookAndFeel.get());
    langBox->addListener (this);
    langBox->setWantsKeyboardFocus (true);
    langBox->setMouseClickGrabsKeyboardFocus (false);

    // Item ids are the language index plus 1, because a JUCE combo box keeps id 0 for "nothing
    // selected". Index 0 gets id 1, and an index that is no locale leaves a gap: without index 2
    // the ids run 1, 2, 4. comboBoxChanged() takes the 1 off again.
    for (unsigned int index = 0; index < (unsigned int) numLanguages; ++index)
        if (texts->isLocale (index))
            langBox->addItem (texts->getLang (index), (int) index + 1);

    langBox->setSelectedId (texts->getLocale() + 1, juce::dontSendNotification);

    progressLookAndFeel = std::make_unique<ProgressLookAndFeel>();

    // The bar keeps a reference to `progress` and polls it, so that member must live at least as
    // long as the bar.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setLookAndFeel (progressLookAndFeel.get());
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF3D3D3D));
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF080808));

    // Both buttons report to buttonClicked(), which tells them apart by their pointers. The texts
    // passed in here last only until updateCtrl() sets those of the current language.
    auto makeButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<AlineButton> (text);
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setStyle (juce::Font::bold);
        button->setColour (juce::TextButton::buttonColourId, BackgroundColour);
        button->setColour (juce::TextButton::buttonOnColourId, BackgroundColour);
        button->setWantsKeyboardFocus (true);
        button->setMouseClickGrabsKeyboardFocus (false);
        return button;
    };

    okButton = makeButton ("OK");
    cancelButton = makeButton ("Cancel");

    warningIcon = std::make_unique<MeaningfulImage>();
    // Added hidden, as updateCtrl() decides when it shows. Its bounds repeat the rectangle that
    // paint() draws the icon into; change the two together, or a screen reader finds the icon away
    // from its picture.
    addChildComponent (*warningIcon);
    warningIcon->setBounds (20, 15, 64, 64);

    int version = -1;
    const int payloadSize = checkUPD (UpdateFile::fileName, UpdateFile::modelTag, &version);

    // All three conditions are needed. A version of 3 with a payload size of 0, for example,
    // leaves updateFileValid at 0, and updateSequence() then allows one move away from the
    // language screen and no more.
    if (version > 0 && payloadSize > 0 && verifiedImage.bytes != nullptr)
    {
        updateFileValid = 1;
        updateVersion = version;
        updateDataSize = payloadSize;
        // The controller's version is no part of this call: startUpdate() puts it into the plan
        // when the user starts.
        transferPlan = makeTransferPlan (updateVersion, (std::uint32_t) updateDataSize, sections, verifiedImage.bytes.get());
    }
    else
    {
        updateFileValid = 0;
        updateVersion = -1;
        updateDataSize = 0;
    }

    // A device link that fails to start reports no controller, which OK then shows as not connected.
    hidCtrl = std::make_unique<HidCtrl> ([this] { return platform.makeHidAccess ({}); });
    // A callback that arrives before controllerLink exists does not touch it: followPresence() and
    // inputCallBack() use it only during SEQ_UPDATING.
    hidCtrl->initialize (this, updateFileValid);
    controllerLink = std::make_unique<ControllerLink> (*hidCtrl);
    followDenied();
    followChoice();

    // This has to come last: it leads through resized() to updateCtrl(), which dereferences the
    // widgets made above.
    setSize (width, height);
}

MainComponent::~MainComponent()
{
    // The worker uses the device link and the reply buffer: it ends before anything goes. One that
    // the kernel holds in a write cannot be waited for without a limit, nor left running while this
    // goes: the process leaves at once, and the kernel closes the controller's node and lets go of
    // the sleep inhibitor.
    if (! stopWorker())
        std::_Exit (EXIT_FAILURE);

    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // A component does not own its look-and-feel, so the widgets go before the two look-and-feel
    // objects they point to.
    langBox.reset();
    progressBar.reset();
    okButton.reset();
    cancelButton.reset();
    passages.clear();
    warningIcon.reset();
    langLookAndFeel.reset();
    progressLookAndFeel.reset();

    // Made from *hidCtrl, so it goes before hidCtrl does.
    controllerLink.reset();
    sleepInhibitor.reset();
    hidCtrl->finalize();
    hidCtrl.reset();

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}

// Derives the screen from the sequence, the file's validity, the versions and the locale. It
// changes none of these, so calling it again is harmless; callers change the state first and then
// call it. Widgets get their places before the texts are laid out, because the layout needs their
// final bounds.
void MainComponent::updateCtrl()
{
    const auto* texts = TxtLoader::getInstance();
    const auto fontName = texts->getFont();
    juce::Font::setFallbackFontName (fontName);

    // There is no parent yet when the constructor sets the size; parentHierarchyChanged() names
    // the window later.
    if (auto* window = getParentComponent())
        window->setName (slot (3));

    const int language = texts->getLocale();

    langBox->setVisible (sequence == SEQ_SELECT_LANGUAGE);
    progressBar->setVisible (sequence == SEQ_UPDATING && updateFileValid != 0);
    // The language box is named by the language it shows; what it is for is its description.
    langBox->setDescription (slot (9));
    warningIcon->setVisible (showsWarning());
    warningIcon->setTitle (juce::String::fromUTF8 (warningIconName (language)));

    if (sequence == SEQ_SELECT_LANGUAGE)
    {
        // Set silently, since this also runs from comboBoxChanged() itself.
        langBox->setSelectedId (language + 1, juce::dontSendNotification);
        langBox->resized();
    }

    okButton->setFont (fontName);
    cancelButton->setFont (fontName);

    // At 400 by 150 this gives right = 280, left = 170 and top = 110. With buttons of 100 by 20,
    // that leaves 10 pixels between them and 20 to the right and bottom edges.
    const int right = getWidth() - 120, left = getWidth() - 230, top = getHeight() - 40;

    auto place = [] (AlineButton& button, bool visible, const juce::String& text, int x, int y)
    {
        button.setVisible (visible);
        button.setButtonText (text);
        button.setBounds (x, y, 100, 20);
    };

    if (sequence == SEQ_SELECT_LANGUAGE)
    {
        place (*okButton, true, slot (4), right, top);
        place (*cancelButton, true, slot (6), left, top);
    }
    else if (updateFileValid == 0 || sequence == SEQ_COMPLETE || sequence == SEQ_FAILED)
    {
        // Tested ahead of SEQ_NOT_CONNECTED and SEQ_READY, so an unusable file removes the OK
        // button from those screens too. cancelButton then serves as the one closing button, and
        // its click still ends in quitSequence().
        okButton->setVisible (false);
        place (*cancelButton, true, slot (4), right, top);
    }
    else if (sequence == SEQ_NOT_CONNECTED)
    {
        okButton->setVisible (false);
        place (*cancelButton, true, slot (7), right, top);
    }
    else if (sequence == SEQ_READY)
    {
        place (*okButton, true, slot (5), right, top);
        place (*cancelButton, true, slot (7), left, top);
    }
    else if (sequence == SEQ_UPDATING)
    {
        okButton->setVisible (false);
        cancelButton->setVisible (false);
    }

    // The texts keep clear of the widgets now on the screen.
    std::vector<juce::Rectangle<float>> widgets;
    for (auto* control : { (juce::Component*) langBox.get(), (juce::Component*) progressBar.get(),
                           (juce::Component*) okButton.get(), (juce::Component*) cancelButton.get() })
        if (control->isVisible())
            widgets.push_back (control->getBounds().toFloat());

    std::optional<AccessText::Refusal> refused;

    if (deniedController.error != 0)
        refused = deniedController.inUse() ? AccessText::Refusal::inUse : AccessText::Refusal::mayNotOpen;

    textLayout.layOut ({ sequence, updateFileValid, currentVersion, updateVersion, refused }, (float) getWidth(), (float) getHeight(), widgets);
    repaint();

    // Before the first paint nothing is scheduled here; paint() does it when it finds a layout
    // whose passages are not placed yet.
    if (drawn)
        schedulePassages();
}

void MainComponent::resized()
{
    // The widgets take their places first: the texts are laid out around them.
    const auto bar = juce::Rectangle<int> (20, getHeight() - 80, getWidth() - 40, 20);
    // The two can share one rectangle because they never show together: one needs
    // SEQ_SELECT_LANGUAGE, the other SEQ_UPDATING.
    langBox->setBounds (bar);
    progressBar->setBounds (bar);
    updateCtrl();
}

void MainComponent::parentHierarchyChanged()
{
    if (auto* window = getParentComponent())
        window->setName (slot (3));
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (BackgroundColour);

    if (showsWarning())
        if (const auto* icon = ImageLoader::getInstance()->getImage (0))
            g.drawImage (*icon, 20, 15, 64, 64, 0, 0, icon->getWidth(), icon->getHeight());

    g.setColour (juce::Colours::black);
    textLayout.glyphs().draw (g);

    drawn = true;

    if (textLayout.layoutCount() != passagesLayout)
        schedulePassages();
}

void MainComponent::updateSequence (int requested)
{
    if (sequence != SEQ_SELECT_LANGUAGE && updateFileValid == 0)
        return;

    // Both outcomes are final. A controller unplugged after a successful update asks for
    // SEQ_NOT_CONNECTED, and that request ends here, so the outcome stays on the screen.
    if (sequence == SEQ_COMPLETE || sequence == SEQ_FAILED)
        return;

    // While the update runs, only its outcome changes the screen.
    if (sequence == SEQ_UPDATING && requested != SEQ_COMPLETE && requested != SEQ_FAILED)
        return;

    sequence = requested;
    updateCtrl();
}

void MainComponent::handleAsyncUpdate()
{
    // The bar reads `progress` on this thread: it takes the worker's value here, whole.
    progress = reportedProgress.load();

    // A request made during the language screen is not carried out here; OK asks the device link
    // directly.
    if (sequence <= SEQ_SELECT_LANGUAGE)
        return;

    // Held until the slot is cleared: a request from another thread in between would otherwise be
    // wiped by the -1 below without being seen.
    const juce::ScopedLock scope (lock);

    if (nextSequence != -1)
        updateSequence (nextSequence);

    nextSequence = -1;
}

void MainComponent::requestSequence (int requested)
{
    // There is one slot, with -1 for empty, and a newer request replaces an older one. A removal
    // followed at once by an arrival may thus show only SEQ_READY.
    const juce::ScopedLock scope (lock);
    nextSequence = requested;
    triggerAsyncUpdate();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == okButton.get() && sequence == SEQ_SELECT_LANGUAGE)
    {
        // The controller's presence at this moment decides; events seen on the language screen do not.
        if (hidCtrl->getState() != HID_STATE_ABSENT)
        {
            currentVersion = hidCtrl->getVersion();
            updateSequence (SEQ_READY);
        }
        else
        {
            currentVersion = -1;
            updateSequence (SEQ_NOT_CONNECTED);
        }
    }
    else if (button == okButton.get() && sequence == SEQ_READY && updateFileValid != 0)
    {
        startUpdate();
    }
    else if (button == cancelButton.get())
    {
        quitSequence();
    }
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != langBox.get())
        return;

    const int index = box->getSelectedId() - 1;
    auto* texts = TxtLoader::getInstance();

    if (index != texts->getLocale())
        texts->setLocale ((unsigned int) index);

    updateCtrl();
}

void MainComponent::quitSequence()
{
    // The result is not needed here: the destructor stops the worker again and ends the process if
    // it still runs.
    stopWorker();

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
