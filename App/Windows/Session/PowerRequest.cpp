#include "PowerRequest.h"

#include "WideText.h"

#include <juce_events/juce_events.h>

std::vector<std::string> PowerRequest::acquire (const std::string& who, const std::string& why)
{
    release();
    auto reason = widened (who + ": " + why);
    REASON_CONTEXT context {};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = reason.data();
    request = PowerCreateRequest (&context);

    // Windows takes a window's reason only from the thread that made the window, and the update
    // holds its locks from its own: the message thread is asked, in turn with the release.
    if (shutdownWindow != nullptr)
    {
        juce::MessageManager::callAsync ([window = shutdownWindow, reason] { ShutdownBlockReasonCreate (window, reason.c_str()); });
        shutdownBlocked = true;
    }

    if (request != INVALID_HANDLE_VALUE && PowerSetRequest (request, PowerRequestSystemRequired))
        return {};

    if (request != INVALID_HANDLE_VALUE)
    {
        CloseHandle (request);
        request = INVALID_HANDLE_VALUE;
    }

    // Older ways of the same, for this thread: the message thread holds it until the release.
    executionState = SetThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;

    if (executionState)
        return {};

    return { "sleep is not held off: Windows refused the power request (error " + std::to_string (GetLastError()) + ")" };
}

void PowerRequest::release()
{
    if (request != INVALID_HANDLE_VALUE)
    {
        PowerClearRequest (request, PowerRequestSystemRequired);
        CloseHandle (request);
        request = INVALID_HANDLE_VALUE;
    }

    if (executionState)
        SetThreadExecutionState (ES_CONTINUOUS);

    if (shutdownBlocked)
        juce::MessageManager::callAsync ([window = shutdownWindow] { ShutdownBlockReasonDestroy (window); });

    executionState = false;
    shutdownBlocked = false;
}
