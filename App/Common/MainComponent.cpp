#include "MainComponent.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "AccessText.h"
#include "ExecutableFile.h"
#include "ImageLoader.h"
#include "ProgramName.h"
#include "SafeFormat.h"
#include "SessionInhibitor.h"
#include "TxtLoader.h"
#include "UpdateReports.h"

const juce::Colour BackgroundColour (0xFFEAEAEA);

namespace
{
    constexpr float minimumHorizontalScale = 0.7f;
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


    juce::File getExecutableFile() { return runningExecutableFile(); }

    // Only the running executable is ever asked for; the update file lies in its folder.
    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        jassert (type == juce::File::currentExecutableFile);
        juce::ignoreUnused (type);
        return getExecutableFile();
    }

    // The update file is looked for in the folder that holds the executable itself.
    juce::File besideExecutable (const juce::String& fileName)
    {
        return getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (fileName);
    }
}

MainComponent::MainComponent (const TransferTimeouts& transferTimeouts, Diagnostics diagnosticLines)
    : juce::Thread ("MainComponent"), timeouts (transferTimeouts), diagnostics (std::move (diagnosticLines))
{
    TxtLoader::createInstance();
    ImageLoader::createInstance();
    const auto* texts = TxtLoader::getInstance();

    langLookAndFeel = std::make_unique<LangLookAndFeel>();

    langBox = std::make_unique<juce::ComboBox> ("langs");
    addAndMakeVisible (*langBox);
    langBox->setLookAndFeel (langLookAndFeel.get());
    langBox->addListener (this);
    langBox->setWantsKeyboardFocus (false);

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
        return button;
    };

    okButton = makeButton ("OK");
    cancelButton = makeButton ("Cancel");

    int version = -1;
    const int payloadSize = checkUPD (UpdateFile::fileName, UpdateFile::modelTag, &version);

    if (version > 0 && payloadSize > 0 && verifiedImage.bytes != nullptr)
    {
        updateFileValid = 1;
        updateVersion = version;
        updateDataSize = payloadSize;
        preparePlan();
    }
    else
    {
        updateFileValid = 0;
        updateVersion = -1;
        updateDataSize = 0;
    }

    std::fill (std::begin (response), std::end (response), (unsigned char) 0);

    // A device link that fails to start reports no controller, which OK then shows as not connected.
    hidCtrl = std::make_unique<HidCtrl>();
    hidCtrl->initialize (this, updateFileValid);
    followDenied();

    setSize (width, height);
}

MainComponent::~MainComponent()
{
    // The worker uses the device link and the reply buffer: it ends before anything goes. One that
    // the kernel holds in a write cannot be waited for without a limit, nor left running while this
    // goes: the process leaves at once, and the kernel closes the controller's node and lets go of
    // the sleep inhibitor.
    if (! stopWorker())
    {
        diagnostics ("the update did not stop within " + std::to_string (workerStopLimitMs) + " ms of the quit; leaving at once");
        std::_Exit (EXIT_FAILURE);
    }

    langBox.reset();
    progressBar.reset();
    okButton.reset();
    cancelButton.reset();
    langLookAndFeel.reset();
    progressLookAndFeel.reset();

    hidCtrl->finalize();
    hidCtrl.reset();

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}

int MainComponent::checkUPD (const juce::String& fileName, const unsigned char* modelName, int* version)
{
    if (version != nullptr)
        *version = -1;

    const auto file = besideExecutable (fileName);

    UpdateFile::Sections sections;
    std::copy (std::begin (sectionCode), std::end (sectionCode), sections.code);
    std::copy (std::begin (sectionWrite), std::end (sectionWrite), sections.write);
    std::copy (std::begin (sectionSize), std::end (sectionSize), sections.size);
    std::copy (std::begin (sectionCrc), std::end (sectionCrc), sections.crc);

    const auto result = UpdateFile::checkFile (file.getFullPathName().toStdString(), modelName, sections, &verifiedImage);

    std::copy (std::begin (sections.code), std::end (sections.code), sectionCode);
    std::copy (std::begin (sections.write), std::end (sections.write), sectionWrite);
    std::copy (std::begin (sections.size), std::end (sections.size), sectionSize);
    std::copy (std::begin (sections.crc), std::end (sections.crc), sectionCrc);

    if (version != nullptr)
        *version = result.version;

    return result.payloadSize;
}

void MainComponent::preparePlan()
{
    auto& header = transferPlan.header;
    header.version = updateVersion;
    header.dataSize = (std::uint32_t) updateDataSize;
    std::uint32_t sizes[UpdateFile::numSections];

    for (int index = 0; index < UpdateFile::numSections; ++index)
    {
        sizes[index] = (std::uint32_t) sectionSize[index];
        header.sectionSize[index] = sizes[index];
        header.sectionCrc[index] = sectionCrc[index];
        header.sectionWrite[index] = sectionWrite[index] != 0;
    }

    // The payloads are sent from the bytes that were checked, never read again: a file changed or
    // cut short after the check cannot reach the controller.
    for (int section = 1; section <= UpdateFile::numSections; ++section)
        transferPlan.payload[section - 1] = verifiedImage.bytes.get() + UpdateFile::payloadOffset (sizes, section);
}

juce::uint16 MainComponent::calcCRC (const unsigned char* data, int length)
{
    return UpdateFile::crc16 (data, length);
}

unsigned char MainComponent::ConvertAsciiToHex (unsigned char ch)
{
    return UpdateFile::hexDigitValue (ch);
}

void MainComponent::addBlock (const juce::String& text, const juce::String& fontName, int style,
                              float left, float top, float blockWidth, float blockHeight, int maxLines)
{
    textLayout.addFittedText (juce::Font (fontName, (float) textHeight, style), text,
                              left, top, blockWidth, blockHeight, topLeft, maxLines, minimumHorizontalScale);
}

void MainComponent::addScreenBlock (const juce::String& text, const juce::String& fontName, int style,
                                    float left, float top, float blockWidth)
{
    // A screen block reaches down to the bottom edge and may fill it with lines.
    const float blockHeight = (float) getHeight() - top;
    addBlock (text, fontName, style, left, top, blockWidth, blockHeight, (int) (blockHeight / (float) textHeight));
}

float MainComponent::below() const
{
    // The last glyph's own box, line feeds included: a line feed is a glyph of no width, and a union
    // of boxes (getBoundingBox) drops boxes without width and would answer 0.
    if (textLayout.getNumGlyphs() == 0)
        return 0.0f;

    return (textLayout.end() - 1)->getBounds().getBottom();
}

void MainComponent::updateCtrl()
{
    const auto* texts = TxtLoader::getInstance();
    const auto fontName = texts->getFont();
    juce::Font::setFallbackFontName (fontName);

    if (auto* window = getParentComponent())
        window->setName (slot (3));

    textLayout.clear();
    const int language = texts->getLocale();
    const float w = (float) getWidth();

    const auto model = modelName();
    const int plain = juce::Font::plain, bold = juce::Font::bold;

    if (sequence == SEQ_SELECT_LANGUAGE)
    {
        addScreenBlock (slot (8) + "\n\n", fontName, bold, 20, 20, w - 40);
        addScreenBlock (slot (9), fontName, plain, 40, below(), w - 60);
    }
    else if (updateFileValid == 0)
    {
        addScreenBlock (slot (10), fontName, plain, 105, 20, w - 125);
    }
    else if (sequence == SEQ_NOT_CONNECTED)
    {
        if (deniedController.error != 0)
            dispNoAccess (105, 20, language, fontName);
        else
            dispHowToUpdate (105, 20, language, fontName, true);
    }
    else if (sequence == SEQ_READY)
    {
        const float stepTop = 20.0f + (language == russian ? 31.0f : 16.0f);
        addScreenBlock (formatted (slot (12), model) + "\n\n", fontName, bold, 20, 20, w - 40);
        dispHowToStart (20, stepTop, language, fontName);
        // Integer division and remainder truncate toward zero, as the versions are printed "%d.%02d".
        addScreenBlock (formatted (slot (13), currentVersion / 100, currentVersion % 100) + "\n"
                            + formatted (slot (14), updateVersion / 100, updateVersion % 100),
                        fontName, plain, 40, stepTop + 30, w - 60);
    }
    else if (sequence == SEQ_UPDATING)
    {
        addScreenBlock (formatted (slot (15), model) + "\n\n", fontName, bold, 20, 20, w - 40);
        addScreenBlock (slot (16), fontName, plain, 40, below(), w - 60);
    }
    else if (sequence == SEQ_COMPLETE)
    {
        addScreenBlock (formatted (slot (17), model), fontName, plain, 20, 20, w - 40);
    }
    else if (sequence == SEQ_FAILED)
    {
        addScreenBlock (slot (18) + "\n", fontName, plain, 105, 20, w - 125);
        dispHowToUpdate (105, 20, language, fontName, false);
    }

    langBox->setVisible (sequence == SEQ_SELECT_LANGUAGE);
    progressBar->setVisible (sequence == SEQ_UPDATING && updateFileValid != 0);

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

    repaint();
}

const char* MainComponent::modelName() const
{
    // Slot 2 names the model whenever a screen shows it: only a valid file leads past the error.
    return slot ((unsigned int) updateFileValid + 1).toRawUTF8();
}

void MainComponent::dispHowToUpdate (float x, float y, int language, const juce::String& fontName, bool withHeader)
{
    const float boxWidth = (float) getWidth() - 125.0f;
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

void MainComponent::dispNoAccess (float x, float y, int language, const juce::String& fontName)
{
    // What to do fills the room between the heading and the buttons, and no more.
    const float boxWidth = (float) getWidth() - 125.0f;
    const float buttonsTop = (float) getHeight() - 40.0f;

    addBlock (formatted (juce::String::fromUTF8 (AccessText::heading (language)), modelName()), fontName, juce::Font::bold,
              x, y, boxWidth, 2 * textHeight + 3, 2);

    const float top = below() + 3.0f;
    const float room = buttonsTop - top;
    addBlock (juce::String::fromUTF8 (AccessText::remedy (language)), fontName, juce::Font::plain, x, top, boxWidth,
              room, (int) (room / (float) textHeight));
}

void MainComponent::dispHowToStart (float x, float y, int language, const juce::String& fontName)
{
    // Step 2 without its number "2. ": three bytes, cut only where they leave whole characters.
    const char* const stepTwo = slot (22).toRawUTF8();
    const bool hasNumber = std::strlen (stepTwo) >= 3 && juce::CharPointer_UTF8::isValidString (stepTwo + 3, -1);
    const auto instruction = hasNumber ? juce::String::fromUTF8 (stepTwo + 3) : juce::String();

    addStepTwo (instruction, x, y, (float) getWidth() - (x + 20), language, fontName, 32, 2);
}

bool MainComponent::isStepTwoCompact (int language)
{
    return language == japanese || language == simplifiedChinese || language == traditionalChinese || language == korean;
}

void MainComponent::addStepTwo (const juce::String& firstPart, float x, float top, float boxWidth, int language,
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

void MainComponent::resized()
{
    updateCtrl();

    const auto bar = juce::Rectangle<int> (20, getHeight() - 80, getWidth() - 40, 20);
    langBox->setBounds (bar);
    progressBar->setBounds (bar);

    if (okButton->isVisible())
    {
        okButton->setBounds (getWidth() - 120, getHeight() - 40, 100, 20);
        cancelButton->setBounds (getWidth() - 230, getHeight() - 40, 100, 20);
    }
    else
    {
        cancelButton->setBounds (getWidth() - 120, getHeight() - 40, 100, 20);
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (BackgroundColour);

    const bool showsWarning = (sequence != SEQ_SELECT_LANGUAGE && updateFileValid == 0)
                              || sequence == SEQ_NOT_CONNECTED || sequence == SEQ_FAILED;

    if (showsWarning)
        if (const auto* icon = ImageLoader::getInstance()->getImage (0))
            g.drawImage (*icon, 20, 15, 64, 64, 0, 0, icon->getWidth(), icon->getHeight());

    g.setColour (juce::Colours::black);
    textLayout.draw (g);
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

void MainComponent::clearResponse()
{
    const juce::ScopedLock scope (lock);
    std::fill (std::begin (response), std::end (response), (unsigned char) 0);
    responseHeld = false;
}

void MainComponent::startUpdate()
{
    {
        // A screen request left by a plug or an unplug before Start would take the updating screen
        // away from a running update; from here on such events go to the worker instead.
        const juce::ScopedLock scope (lock);
        nextSequence = -1;
        presenceEvent.reset();
    }

    clearResponse();
    responseEvent.reset();
    transferPlan.controllerVersion = currentVersion;
    updateSequence (SEQ_UPDATING);

    if (! startThread())
    {
        diagnostics ("update failed: the worker thread could not be started");
        updateSequence (SEQ_FAILED);
    }
}

void MainComponent::run()
{
    // From Start to the final screen the machine neither sleeps nor shuts down under the update.
    SessionInhibitor inhibitor;

    if (const auto failure = inhibitor.acquire (programName, "Updating the QTX-44 firmware"); ! failure.empty())
        diagnostics ("sleep and shut-down are not held off: " + failure);

    UpdateTransfer transfer (*this, transferPlan, timeouts, diagnostics);
    const bool success = transfer.run();

    inhibitor.release();
    requestSequence (success ? SEQ_COMPLETE : SEQ_FAILED);
}

bool MainComponent::stopWorker()
{
    if (! isThreadRunning())
        return true;

    // Each of the worker's waits ends at once: a reply wait on the event, a pause on notify().
    signalThreadShouldExit();
    clearResponse();
    responseEvent.signal();
    notify();
    return waitForThreadToExit (workerStopLimitMs);
}

int MainComponent::send (const unsigned char* report)
{
    // A report that came before this command is not its reply.
    clearResponse();
    responseEvent.reset();

    errno = 0;

    if (hidCtrl->setData (report, UpdateReports::reportSize))
        return 0;

    return errno != 0 ? errno : EIO;
}

TransferLink::Received MainComponent::await (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (threadShouldExit())
            return { Event::stopped };

        {
            const juce::ScopedLock scope (lock);

            if (presenceEvent.has_value())
            {
                const auto event = *presenceEvent;
                presenceEvent.reset();
                return { event };
            }

            if (responseHeld)
            {
                responseHeld = false;
                return { Event::reply, response[0], response[1] };
            }
        }

        const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return { Event::timedOut };

        // A signal whose report a new command has already forgotten wakes this for nothing: the
        // loop looks again and waits for what is left of the time.
        responseEvent.wait ((int) left);
    }
}

bool MainComponent::pause (int ms)
{
    wait (ms);
    return ! threadShouldExit();
}

bool MainComponent::stopRequested() const
{
    return threadShouldExit();
}

void MainComponent::showProgress (double fraction)
{
    if (reportedProgress.exchange (fraction) != fraction)
        triggerAsyncUpdate();
}

void MainComponent::followPresence (int screen, TransferLink::Event event)
{
    // During an update the worker is told instead, before any reply that waits beside it: a
    // controller that left or came back fails the step in progress. Of a removal and an arrival
    // that both come before the worker looks, the removal is what happened to the update.
    if (sequence == SEQ_UPDATING)
    {
        {
            const juce::ScopedLock scope (lock);
            std::fill (std::begin (response), std::end (response), (unsigned char) 0);
            responseHeld = false;

            if (! presenceEvent.has_value())
                presenceEvent = event;
        }

        responseEvent.signal();
    }
    else
    {
        requestSequence (screen);
    }
}

void MainComponent::matchingCallBack()
{
    currentVersion = hidCtrl->getVersion();
    followPresence (SEQ_READY, Event::arrived);
}

void MainComponent::removalCallBack()
{
    currentVersion = -1;
    followPresence (SEQ_NOT_CONNECTED, Event::removed);
}

void MainComponent::inputCallBack()
{
    const unsigned char* data = hidCtrl->getData();
    const int length = juce::jmin (hidCtrl->getLength(), (int) sizeof (response));

    // Only an update waits for reports, and a report without a code and a percentage answers nothing.
    if (sequence != SEQ_UPDATING || data == nullptr || length < 2)
        return;

    {
        // The first report after a command is its reply; one that follows before the worker has
        // read it is not taken for the reply to the next command.
        const juce::ScopedLock scope (lock);

        if (responseHeld)
            return;

        std::copy (data, data + length, response);
        responseHeld = true;
    }

    responseEvent.signal();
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
        diagnostics ("the controller at " + deniedController.node + " may not be opened: "
                     + std::system_category().message (deniedController.error) + " (errno " + std::to_string (deniedController.error)
                     + "); install the udev rule 70-qtx44.rules (see README) and plug it in again");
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
    if (! stopWorker())
        diagnostics ("the update has not stopped within " + std::to_string (workerStopLimitMs) + " ms of the quit");

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
