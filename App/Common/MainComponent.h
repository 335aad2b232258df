#pragma once

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "Diagnostics.h"
#include "HidCtrl.h"
#include "HidHandler.h"
#include "TransferTimeouts.h"
#include "UpdateFile.h"
#include "UpdateTransfer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>

enum SequenceState
{
    SEQ_SELECT_LANGUAGE = 0,
    SEQ_NOT_CONNECTED = 1,
    SEQ_READY = 2,
    SEQ_UPDATING = 3,
    SEQ_COMPLETE = 4,
    SEQ_FAILED = 5
};

extern const juce::Colour BackgroundColour;

// The whole updater: the one content component of the window, holder of the update state, and the
// screens the user moves through.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      private TransferLink
{
public:
    static constexpr int width = 400;
    static constexpr int height = 150;
    static constexpr int textHeight = 13;

    // How long a quit waits for the worker to end. Its waits end at once; only a write that the
    // kernel holds (a USB write gives up after 5 s) can keep it longer.
    static constexpr int workerStopLimitMs = 750;

    // `diagnostics` receives one line for the start and the outcome of an update, for every failure
    // and for a controller that may not be opened; by default they go to stderr.
    explicit MainComponent (const TransferTimeouts& timeouts = {}, Diagnostics diagnostics = writeDiagnostic);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void run() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void deniedCallBack() override;

    int checkUPD (const juce::String& fileName, const unsigned char* modelName, int* version);
    static juce::uint16 calcCRC (const unsigned char* data, int length);
    static unsigned char ConvertAsciiToHex (unsigned char ch);

    void updateCtrl();
    void dispHowToUpdate (float x, float y, int language, const juce::String& fontName, bool withHeader);
    void dispHowToStart (float x, float y, int language, const juce::String& fontName);
    void updateSequence (int requested);
    void quitSequence();

    // What the screen shows, for the window's owner and for tests.
    int getSequence() const { return sequence; }
    int getUpdateFileValid() const { return updateFileValid; }
    int getCurrentVersion() const { return currentVersion; }
    const juce::GlyphArrangement& getTextLayout() const { return textLayout; }
    juce::ComboBox& getLangBox() { return *langBox; }
    juce::ProgressBar& getProgressBar() { return *progressBar; }
    AlineButton& getOkButton() { return *okButton; }
    AlineButton& getCancelButton() { return *cancelButton; }

private:
    // The worker's side of the controller, run on the worker thread.
    int send (const unsigned char* report) override;
    Received await (int timeoutMs) override;
    bool pause (int ms) override;
    bool stopRequested() const override;
    void showProgress (double fraction) override;

    // Start: the updating screen, then the worker.
    void startUpdate();
    // Ends every wait of the worker and waits for it to end, at most workerStopLimitMs; false when
    // it is still running.
    bool stopWorker();
    // Leaves a screen request for the message thread, as the worker and the device callbacks do.
    void requestSequence (int requested);
    // What an arrival or a removal does: asks for `screen`, or during an update tells the worker.
    void followPresence (int screen, TransferLink::Event event);
    void clearResponse();
    // The not-connected screen of a controller that is present but may not be opened.
    void dispNoAccess (float x, float y, int language, const juce::String& fontName);
    // Takes the device link's word on a controller that may not be opened, and says so.
    void followDenied();
    // What the worker sends, from the checked bytes.
    void preparePlan();

    // Tests set the state the screens follow without a device or an update file.
    friend class MainComponentProbe;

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

    juce::GlyphArrangement textLayout;
    std::unique_ptr<LangLookAndFeel> langLookAndFeel;
    std::unique_ptr<juce::ComboBox> langBox;
    std::unique_ptr<ProgressLookAndFeel> progressLookAndFeel;
    double progress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<AlineButton> okButton;
    std::unique_ptr<AlineButton> cancelButton;
    juce::CriticalSection lock;
    juce::WaitableEvent responseEvent;
    // The update file's bytes as they were checked, and what goes to the controller from them.
    UpdateFile::Image verifiedImage;
    TransferPlan transferPlan;
    int updateVersion = -1;
    juce::uint16 sectionCode[3] {};
    int updateFileValid = 0;
    int updateDataSize = 0;
    juce::int32 sectionSize[3] {};
    juce::uint16 sectionCrc[3] {};
    juce::uint8 sectionWrite[3] {};
    int currentVersion = -1;
    // A controller that is there but may not be opened, as the not-connected screen tells of it.
    DeniedNode deniedController;
    int sequence = SEQ_SELECT_LANGUAGE;
    int nextSequence = -1;
    std::unique_ptr<HidCtrl> hidCtrl;
    // Written by the device callbacks on the message thread and read by the worker, all under lock:
    // the first report since the worker's last command (its reply), whether it is still unread, and
    // an arrival or a removal the worker has not yet heard of.
    unsigned char response[256] {};
    bool responseHeld = false;
    std::optional<TransferLink::Event> presenceEvent;

    // The worker's bar position; the bar reads `progress`, which only the message thread writes.
    std::atomic<double> reportedProgress { 0.0 };
    const TransferTimeouts timeouts;
    const Diagnostics diagnostics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
