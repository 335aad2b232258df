// The updater screen's update: the update file's check, the update on the worker thread, and what
// the controller does meanwhile as the device link tells it.
#include "MainComponent.h"

#include "ProgramName.h"


int MainComponent::checkUPD (const juce::String& fileName, const unsigned char* modelName, int* version)
{
    if (version != nullptr)
        *version = -1;

    // The update file is looked for in the folder that holds the executable itself.
    const auto file = juce::File (platform.executableFile()).getParentDirectory().getChildFile (fileName);

    // The check writes the section fields as it goes; a section it never examines keeps what it
    // held.
    const auto path = file.getFullPathName().toStdString();
    const auto result = UpdateFile::checkFile (path, modelName, sections, &verifiedImage);

    // The screen says only that the file is in error; one who started the program from a terminal
    // learns which file it looked for and what is wrong with it.
    if (! UpdateFile::isUsable (result))
        diagnostics ("update file " + path + " is not usable: " + result.failure);

    if (version != nullptr)
        *version = result.version;

    return result.payloadSize;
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

    // During an update, the update's failure tells of it.
    if (sequence != SEQ_UPDATING)
        diagnostics (goneDiagnostic (heldController));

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
    heldController = hidCtrl->getHeld();

    if (const auto line = choiceDiagnostic (heldController); ! line.empty())
        diagnostics (line);
}
