#include "MainComponent.h"

#include "ImageLoader.h"
#include "LanguageBox.h"
#include "ProgramName.h"
#include "TxtLoader.h"
#include "UpdateReports.h"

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
    juce::Desktop::getInstance().addFocusChangeListener (this);

    langLookAndFeel = std::make_unique<LangLookAndFeel>();

    langBox = std::make_unique<LanguageBox> ("langs");
    addAndMakeVisible (*langBox);
    langBox->setLookAndFeel (langLookAndFeel.get());
    langBox->addListener (this);
    langBox->setWantsKeyboardFocus (true);
    langBox->setMouseClickGrabsKeyboardFocus (false);

    for (unsigned int index = 0; index < (unsigned int) numLanguages; ++index)
        if (texts->isLocale (index))
            langBox->addItem (texts->getLang (index), (int) index + 1);

    langBox->setSelectedId (texts->getLocale() + 1, juce::dontSendNotification);

    progressLookAndFeel = std::make_unique<ProgressLookAndFeel>();

    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setLookAndFeel (progressLookAndFeel.get());
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF3D3D3D));
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF080808));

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
    addChildComponent (*warningIcon);
    warningIcon->setBounds (20, 15, 64, 64);

    int version = -1;
    const int payloadSize = checkUPD (UpdateFile::fileName, UpdateFile::modelTag, &version);

    if (version > 0 && payloadSize > 0 && verifiedImage.bytes != nullptr)
    {
        updateFileValid = 1;
        updateVersion = version;
        updateDataSize = payloadSize;
        transferPlan = makeTransferPlan (updateVersion, (std::uint32_t) updateDataSize, sectionFields(), verifiedImage.bytes.get());
    }
    else
    {
        updateFileValid = 0;
        updateVersion = -1;
        updateDataSize = 0;
    }

    // A device link that fails to start reports no controller, which OK then shows as not connected.
    hidCtrl = std::make_unique<HidCtrl> ([this] { return platform.makeHidAccess ({}); });
    hidCtrl->initialize (this, updateFileValid);
    controllerLink = std::make_unique<ControllerLink> (*hidCtrl);
    followDenied();
    followChoice();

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
    langBox.reset();
    progressBar.reset();
    okButton.reset();
    cancelButton.reset();
    passages.clear();
    warningIcon.reset();
    langLookAndFeel.reset();
    progressLookAndFeel.reset();

    controllerLink.reset();
    sleepInhibitor.reset();
    hidCtrl->finalize();
    hidCtrl.reset();

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}

int MainComponent::checkUPD (const juce::String& fileName, const unsigned char* modelName, int* version)
{
    if (version != nullptr)
        *version = -1;

    // The update file is looked for in the folder that holds the executable itself.
    const auto file = juce::File (platform.executableFile()).getParentDirectory().getChildFile (fileName);

    // The check writes the fields as it goes; a section it never examines keeps what it held.
    auto sections = sectionFields();

    const auto result = UpdateFile::checkFile (file.getFullPathName().toStdString(), modelName, sections, &verifiedImage);

    std::copy (std::begin (sections.code), std::end (sections.code), sectionCode);
    std::copy (std::begin (sections.write), std::end (sections.write), sectionWrite);
    std::copy (std::begin (sections.size), std::end (sections.size), sectionSize);
    std::copy (std::begin (sections.crc), std::end (sections.crc), sectionCrc);

    if (version != nullptr)
        *version = result.version;

    return result.payloadSize;
}

UpdateFile::Sections MainComponent::sectionFields() const
{
    UpdateFile::Sections sections;
    std::copy (std::begin (sectionCode), std::end (sectionCode), sections.code);
    std::copy (std::begin (sectionWrite), std::end (sectionWrite), sections.write);
    std::copy (std::begin (sectionSize), std::end (sectionSize), sections.size);
    std::copy (std::begin (sectionCrc), std::end (sectionCrc), sections.crc);
    return sections;
}

juce::uint16 MainComponent::calcCRC (const unsigned char* data, int length)
{
    return UpdateFile::crc16 (data, length);
}

unsigned char MainComponent::ConvertAsciiToHex (unsigned char ch)
{
    return UpdateFile::hexDigitValue (ch);
}

void MainComponent::updateCtrl()
{
    const auto* texts = TxtLoader::getInstance();
    const auto fontName = texts->getFont();
    juce::Font::setFallbackFontName (fontName);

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
        langBox->setSelectedId (language + 1, juce::dontSendNotification);
        langBox->resized();
    }

    okButton->setFont (fontName);
    cancelButton->setFont (fontName);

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

    if (drawn)
        schedulePassages();
}

void MainComponent::schedulePassages()
{
    if (std::exchange (passagesScheduled, true))
        return;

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

    passages.resize (laidOut.size());

    for (std::size_t index = 0; index < laidOut.size(); ++index)
    {
        if (passages[index] == nullptr)
        {
            passages[index] = std::make_unique<TextPassage>();
            addAndMakeVisible (*passages[index]);
        }

        passages[index]->setText (laidOut[index].text);
        passages[index]->setBounds (laidOut[index].bounds.getSmallestIntegerContainer());
    }
}

void MainComponent::resized()
{
    // The widgets take their places first: the texts are laid out around them.
    const auto bar = juce::Rectangle<int> (20, getHeight() - 80, getWidth() - 40, 20);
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

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    class ScreenHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ScreenHandler (MainComponent& owner)
            : juce::AccessibilityHandler (owner, juce::AccessibilityRole::group), screen (owner) {}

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

bool MainComponent::showsWarning() const
{
    return (sequence != SEQ_SELECT_LANGUAGE && updateFileValid == 0) || sequence == SEQ_NOT_CONNECTED || sequence == SEQ_FAILED;
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    for (auto* control : { (juce::Component*) langBox.get(), (juce::Component*) okButton.get(), (juce::Component*) cancelButton.get() })
        if (control->isVisible() && control->hasKeyboardFocus (true))
            BtnLookAndFeel::drawFocusRing (g, control->getBounds().toFloat(), control != langBox.get());
}

void MainComponent::globalFocusChanged (juce::Component*)
{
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

    if (button == nullptr)
        return false;

    button->triggerClick();
    return true;
}

void MainComponent::updateSequence (int requested)
{
    if (sequence != SEQ_SELECT_LANGUAGE && updateFileValid == 0)
        return;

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

    if (sequence <= SEQ_SELECT_LANGUAGE)
        return;

    const juce::ScopedLock scope (lock);

    if (nextSequence != -1)
        updateSequence (nextSequence);

    nextSequence = -1;
}

void MainComponent::requestSequence (int requested)
{
    const juce::ScopedLock scope (lock);
    nextSequence = requested;
    triggerAsyncUpdate();
}

void MainComponent::startUpdate()
{
    {
        // A screen request left by a plug or an unplug before Start would take the updating screen
        // away from a running update; from here on such events go to the worker instead.
        const juce::ScopedLock scope (lock);
        nextSequence = -1;
    }

    controllerLink->reset();
    transferPlan.controllerVersion = currentVersion;
    // The desktop is told which window holds off its suspend.
    auto* peer = getPeer();
    sleepInhibitor = platform.makeSleepInhibitor (peer != nullptr ? peer->getNativeHandle() : nullptr);
    updateSequence (SEQ_UPDATING);

    if (! startThread())
    {
        diagnostics ("update failed: the worker thread could not be started");
        updateSequence (SEQ_FAILED);
    }
}

void MainComponent::run()
{
    bool complete = false;

    {
        // Sleep, shut-down and the rest are held off from Start to the outcome.
        const SleepHold held (*sleepInhibitor, programName, diagnostics);
        UpdateTransfer transfer (*controllerLink, transferPlan, timeouts, diagnostics,
                                 [this] (const TransferProgress& done) { showProgress (done.fraction); });
        complete = transfer.run();
    }

    requestSequence (complete ? SEQ_COMPLETE : SEQ_FAILED);
}

bool MainComponent::stopWorker()
{
    if (isThreadRunning())
    {
        controllerLink->stop();
        signalThreadShouldExit();

        if (! waitForThreadToExit (workerStopLimitMs))
        {
            diagnostics ("the update has not stopped within " + std::to_string (workerStopLimitMs) + " ms of the quit");
            return false;
        }
    }

    // The worker's last act is its request under `lock`: taking the lock orders all it did before
    // what follows, also for ThreadSanitizer, which does not see JUCE's wait for a thread's end.
    const juce::ScopedLock scope (lock);
    return true;
}

void MainComponent::showProgress (double fraction)
{
    if (reportedProgress.exchange (fraction) != fraction)
        triggerAsyncUpdate();
}

void MainComponent::followPresence (int screen, TransferLink::Event event)
{
    // During an update the worker is told instead: a controller that left or came back fails the
    // step in progress.
    if (sequence == SEQ_UPDATING)
        controllerLink->presenceChanged (event);
    else
        requestSequence (screen);
}

void MainComponent::matchingCallBack()
{
    currentVersion = hidCtrl->getVersion();
    followDenied();
    followChoice();
    followPresence (SEQ_READY, TransferLink::Event::arrived);
}

void MainComponent::removalCallBack()
{
    currentVersion = -1;
    followPresence (SEQ_NOT_CONNECTED, TransferLink::Event::removed);
}

void MainComponent::inputCallBack()
{
    // Only an update waits for reports.
    if (sequence == SEQ_UPDATING)
        controllerLink->reportReceived (hidCtrl->getData(), hidCtrl->getLength());
}

void MainComponent::deniedCallBack()
{
    followDenied();

    // The not-connected screen says whether a controller is there that may not be opened.
    if (sequence != SEQ_UPDATING)
        requestSequence (SEQ_NOT_CONNECTED);
}

void MainComponent::followDenied()
{
    deniedController = hidCtrl->getDenied();

    if (deniedController.error != 0)
        diagnostics (deniedDiagnostic (deniedController));
}

void MainComponent::followChoice()
{
    if (const auto line = choiceDiagnostic (hidCtrl->getHeld()); ! line.empty())
        diagnostics (line);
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
    stopWorker();

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
