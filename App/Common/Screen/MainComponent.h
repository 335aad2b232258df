#pragma once

#include "AlineButton.h"
#include "ControllerLink.h"
#include "CustomLookAndFeel.h"
#include "Diagnostics.h"
#include "HidCtrl.h"
#include "HidHandler.h"
#include "Platform.h"
#include "ScreenReading.h"
#include "ScreenText.h"
#include "Sequence.h"
#include "TransferTimeouts.h"
#include "UpdateFile.h"
#include "UpdateTransfer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

extern const juce::Colour BackgroundColour;

// The updater screen: the one content component of the window. It holds the update state, moves
// through the screens as the user, the controller and the worker ask, and runs the update on its
// own worker thread.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      private juce::FocusChangeListener
{
public:
    static constexpr int width = 400;
    static constexpr int height = 150;
    static constexpr int textHeight = ScreenText::textHeight;

    // How long a quit waits for the worker to end. Its waits end at once; only a write that the
    // kernel holds (a USB write gives up after 5 s) can keep it longer.
    static constexpr int workerStopLimitMs = 750;

    // `platform` serves the desktop's side and must outlive this. `diagnostics` receives one line
    // for the start and the outcome of an update, for every failure and for a controller that may
    // not be opened; by default they go to stderr.
    explicit MainComponent (Platform& platform, const TransferTimeouts& timeouts = {}, Diagnostics diagnostics = writeDiagnostic);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    // The window that takes the screen is named as the screen names it.
    void parentHierarchyChanged() override;
    // Return presses the screen's default button, Escape its Cancel or Close.
    bool keyPressed (const juce::KeyPress& key) override;
    void handleAsyncUpdate() override;
    // Assistive technology finds the screen as a group named by its heading and described by the
    // rest of its text: what a screen reader says when the screen has the focus.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void run() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void deniedCallBack() override;

    int checkUPD (const juce::String& fileName, const unsigned char* modelName, int* version);

    void updateCtrl();
    void updateSequence (int requested);
    void quitSequence();

    // What the screen shows, for the window's owner and for tests.
    int getSequence() const { return sequence; }
    int getUpdateFileValid() const { return updateFileValid; }
    int getCurrentVersion() const { return currentVersion; }
    const juce::GlyphArrangement& getTextLayout() { return textLayout.glyphs(); }
    juce::ComboBox& getLangBox() { return *langBox; }
    juce::ProgressBar& getProgressBar() { return *progressBar; }
    AlineButton& getOkButton() { return *okButton; }
    AlineButton& getCancelButton() { return *cancelButton; }

private:
    // Start: the updating screen, then the worker.
    void startUpdate();
    // Ends every wait of the worker and waits for it to end, at most workerStopLimitMs; false, and
    // said on the diagnostics, when it is still running.
    bool stopWorker();
    // Leaves a screen request for the message thread, as the worker and the device callbacks do.
    void requestSequence (int requested);
    // What an arrival or a removal does: asks for `screen`, or during an update tells the worker.
    void followPresence (int screen, TransferLink::Event event);
    // Takes the device link's word on a controller that may not be used, and says so.
    void followDenied();
    // Says which controller the device link took, where it had several to choose from.
    void followChoice();
    // Hands a new bar position to the message thread.
    void showProgress (double fraction);
    // The focus ring follows the keyboard focus.
    void globalFocusChanged (juce::Component* focusedComponent) override;
    // The button that Return presses on this screen (OK, Start, Close), none during the update.
    AlineButton* defaultButton() const;
    // The button that Escape presses: Cancel or Close where the screen has one.
    AlineButton* escapeButton() const;
    // Whether the screen shows the warning icon.
    bool showsWarning() const;
    // The screen's texts are found by screen readers as passages where their glyphs lie, which are
    // known once the glyphs are laid out: when the screen is first drawn, and at once after that.
    void schedulePassages();
    void placePassages();

    // Tests set the state the screens follow without a device or an update file.
    friend class MainComponentProbe;

    Platform& platform;
    ScreenText textLayout;
    std::unique_ptr<LangLookAndFeel> langLookAndFeel;
    std::unique_ptr<juce::ComboBox> langBox;
    std::unique_ptr<ProgressLookAndFeel> progressLookAndFeel;
    double progress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<AlineButton> okButton;
    std::unique_ptr<AlineButton> cancelButton;
    std::vector<std::unique_ptr<TextPassage>> passages;
    std::unique_ptr<MeaningfulImage> warningIcon;
    int passagesLayout = 0;
    bool passagesScheduled = false;
    bool drawn = false;
    juce::CriticalSection lock;
    // The update file's bytes as they were checked, and what goes to the controller from them.
    UpdateFile::Image verifiedImage;
    TransferPlan transferPlan;
    int updateVersion = -1;
    int updateFileValid = 0;
    int updateDataSize = 0;
    // Each section's code, write flag, size and CRC (sectionCode, sectionWrite, sectionSize,
    // sectionCrc), as the update file's check writes them.
    UpdateFile::Sections sections;
    int currentVersion = -1;
    // A controller that is there but may not be used, as the not-connected screen tells of it.
    DeniedNode deniedController;
    // The controller taken last, named when it goes.
    HeldController heldController;
    int sequence = SEQ_SELECT_LANGUAGE;
    int nextSequence = -1;
    std::unique_ptr<HidCtrl> hidCtrl;
    // What the controller does during an update, handed from the device callbacks to the worker.
    std::unique_ptr<ControllerLink> controllerLink;
    // Made at Start on the message thread, which knows the window; held by the worker.
    std::unique_ptr<SleepInhibitor> sleepInhibitor;

    // The worker's bar position; the bar reads `progress`, which only the message thread writes.
    std::atomic<double> reportedProgress { 0.0 };
    const TransferTimeouts timeouts;
    const Diagnostics diagnostics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
