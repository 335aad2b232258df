#include "MainComponent.h"

#include <cstring>

#include "ExecutableFile.h"
#include "ImageLoader.h"
#include "SafeFormat.h"
#include "TxtLoader.h"
#include "UpdateFile.h"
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

MainComponent::MainComponent (const TransferTimeouts& transferTimeouts)
    : juce::Thread ("MainComponent"), timeouts (transferTimeouts)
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

    if (version > 0 && payloadSize > 0)
    {
        updateFileValid = 1;
        updateVersion = version;
        updateDataSize = payloadSize;
    }
    else
    {
        updateFileValid = 0;
        updateVersion = -1;
        updateDataSize = 0;
    }

    std::fill (std::begin (response), std::end (response), (unsigned char) 0);
    devicePercent = 0.0;

    // A device link that fails to start reports no controller, which OK then shows as not connected.
    hidCtrl = std::make_unique<HidCtrl>();
    hidCtrl->initialize (this, updateFileValid);

    setSize (width, height);
}

MainComponent::~MainComponent()
{
    // The worker uses the device link and the reply buffer: it ends before anything goes.
    if (isThreadRunning())
    {
        clearResponse();
        responseEvent.signal();
        stopThread (-1);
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

    const auto result = UpdateFile::checkFile (file.getFullPathName().toStdString(), modelName, sections);

    std::copy (std::begin (sections.code), std::end (sections.code), sectionCode);
    std::copy (std::begin (sections.write), std::end (sections.write), sectionWrite);
    std::copy (std::begin (sections.size), std::end (sections.size), sectionSize);
    std::copy (std::begin (sections.crc), std::end (sections.crc), sectionCrc);

    if (version != nullptr)
        *version = result.version;

    return result.payloadSize;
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

void MainComponent::publishProgress (double value)
{
    if (reportedProgress.exchange (value) != value)
        triggerAsyncUpdate();
}

void MainComponent::clearResponse()
{
    const juce::ScopedLock scope (lock);
    std::fill (std::begin (response), std::end (response), (unsigned char) 0);
}

bool MainComponent::isUpdateMode()
{
    // In update mode the controller is silent: one quiet second is enough, ten busy ones are not.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (! responseEvent.wait (timeouts.quietCheck))
            return true;

        responseEvent.reset();
    }

    return false;
}

bool MainComponent::exchange (const unsigned char* report, int timeoutMs, Reply& reply)
{
    // A report that cannot be sent shows as a reply that never comes.
    hidCtrl->setData (report, UpdateReports::reportSize);

    if (! responseEvent.wait (timeoutMs))
        return false;

    responseEvent.reset();

    const juce::ScopedLock scope (lock);
    reply.code = response[0];
    reply.percent = response[1];
    return true;
}

void MainComponent::run()
{
    requestSequence (SEQ_UPDATING);
    publishProgress (0.0);
    bool success = false;

    if (updateDataSize > 0 && isUpdateMode())
    {
        unsigned char report[UpdateReports::reportSize] {};
        UpdateReports::Header header;
        header.version = updateVersion;
        header.dataSize = (std::uint32_t) updateDataSize;

        for (int index = 0; index < UpdateReports::numSections; ++index)
        {
            header.sectionSize[index] = (std::uint32_t) sectionSize[index];
            header.sectionCrc[index] = sectionCrc[index];
            header.sectionWrite[index] = sectionWrite[index] != 0;
        }

        UpdateReports::fillHeader (report, header);
        Reply reply;

        // Only a controller that took the header is told to finish.
        if (exchange (report, timeouts.commandReply, reply) && reply.code == RES_HEADER_OK)
        {
            const bool sent = sendSections (report);
            const bool finished = finish (report);
            success = sent && finished;
        }
    }

    requestSequence (success ? SEQ_COMPLETE : SEQ_FAILED);
}

bool MainComponent::sendSections (unsigned char* report)
{
    std::uint32_t sizes[UpdateReports::numSections];
    for (int index = 0; index < UpdateReports::numSections; ++index)
        sizes[index] = (std::uint32_t) sectionSize[index];

    for (int section = 1; section <= UpdateReports::numSections; ++section)
    {
        const auto size = (std::size_t) sizes[section - 1];

        // One more byte than the payload, so that even an empty section has a buffer; bytes the
        // file fails to deliver stay 0xFF, as erased flash reads.
        std::unique_ptr<unsigned char[]> payload (new (std::nothrow) unsigned char[size + 1]);

        if (payload == nullptr)
            return false;

        std::fill (payload.get(), payload.get() + size + 1, (unsigned char) 0xFF);

        {
            juce::FileInputStream in (besideExecutable (UpdateFile::fileName));

            if (! in.openedOk())
                return false;

            in.setPosition ((juce::int64) UpdateFile::payloadOffset (sizes, section));
            in.read (payload.get(), (int) size);
        }

        if (sectionWrite[section - 1] != 0 && ! sendSection (report, section, payload.get()))
            return false;
    }

    return true;
}

bool MainComponent::sendSection (unsigned char* report, int section, const unsigned char* payload)
{
    const auto size = (std::size_t) sectionSize[section - 1];
    Reply reply;

    UpdateReports::fillSectionBegin (report, section);

    if (! exchange (report, timeouts.commandReply, reply))
        return false;

    // Code 0 is no answer: the controller left or came back, or the user quit, while the worker
    // waited. Anything else but "OK" is a section the controller does not want: skipped, and the
    // update goes on.
    if (reply.code == 0)
        return false;

    if (reply.code != RES_OK)
        return true;

    const auto chunks = UpdateReports::chunkCount (size);

    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
    {
        publishProgress (devicePercent / 100.0);
        UpdateReports::fillSectionData (report, section, payload, size, chunk);

        if (! exchange (report, timeouts.dataReply, reply) || ! UpdateReports::acceptsDataReply (reply.code, chunk, chunks))
            return false;

        devicePercent = reply.percent;
    }

    return true;
}

bool MainComponent::finish (unsigned char* report)
{
    UpdateReports::fillFinish (report);

    for (;;)
    {
        Reply reply;

        if (! exchange (report, timeouts.commandReply, reply) || (reply.code != RES_COMPLETE && reply.code != RES_BUSY))
            return false;

        publishProgress (reply.percent / 100.0);
        wait (timeouts.finishPause);

        if (reply.code == RES_COMPLETE)
            return true;
    }
}

void MainComponent::followPresence (int screen)
{
    // During an update the worker is told instead: its wait ends with code 0, so a controller that
    // left or came back mid-update fails the step in progress.
    if (sequence == SEQ_UPDATING)
    {
        clearResponse();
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
    followPresence (SEQ_READY);
}

void MainComponent::removalCallBack()
{
    currentVersion = -1;
    followPresence (SEQ_NOT_CONNECTED);
}

void MainComponent::inputCallBack()
{
    const unsigned char* data = hidCtrl->getData();
    const int length = juce::jmin (hidCtrl->getLength(), (int) sizeof (response));

    if (data != nullptr && length > 0)
    {
        const juce::ScopedLock scope (lock);
        std::copy (data, data + length, response);
    }

    // Outside an update the report is kept but nobody waits for it.
    if (sequence == SEQ_UPDATING)
        responseEvent.signal();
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
        responseEvent.reset();
        startThread();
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
    clearResponse();
    responseEvent.signal();
    stopThread (-1);

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
