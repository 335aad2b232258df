#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
    // Windows ends a process five seconds after a closed console window, a log-off or a shut-down
    // has told it: the stop is waited for until a moment before.
    constexpr DWORD heldBeforeWindowsEndsMs = 4500;

    // What the control handler and the session window reach while a QuitSignals lives.
    struct Listener
    {
        Listener() : released (CreateEventW (nullptr, TRUE, FALSE, nullptr)) {}
        ~Listener() { CloseHandle (released); }

        Listener (const Listener&) = delete;
        Listener& operator= (const Listener&) = delete;

        std::shared_ptr<std::function<void (int)>> onSignal;
        const HANDLE released;   // set when the QuitSignals goes: what asked may let the process end
    };

    std::mutex listening;
    std::shared_ptr<Listener> listener;

    // Tells the message thread; for the requests after which Windows ends the process, holds it until
    // the stop is done or Windows would end it anyway.
    void request (int signal, bool windowsEndsTheProcess)
    {
        std::shared_ptr<Listener> told;
        {
            const std::scoped_lock guard (listening);
            told = listener;
        }

        if (told == nullptr)
            return;

        juce::MessageManager::callAsync ([call = std::weak_ptr<std::function<void (int)>> (told->onSignal), signal]
        {
            if (const auto held = call.lock())
                (*held) (signal);
        });

        if (windowsEndsTheProcess)
            WaitForSingleObject (told->released, heldBeforeWindowsEndsMs);
    }

    BOOL WINAPI onConsoleControl (DWORD event)
    {
        switch (event)
        {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                request (SIGINT, false);
                return TRUE;
            case CTRL_CLOSE_EVENT:
            case CTRL_LOGOFF_EVENT:
            case CTRL_SHUTDOWN_EVENT:
                request (SIGTERM, true);
                return TRUE;
            default:
                return FALSE;
        }
    }

    // A program with windows (JUCE's message window is one) hears of a log-off or a shut-down as a
    // window message, not through the console: a hidden window on a thread of its own takes it, and
    // may wait there without holding up the message thread.
    LRESULT CALLBACK sessionWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_ENDSESSION && wParam != FALSE)
        {
            request (SIGTERM, true);
            return 0;
        }

        return DefWindowProcW (window, message, wParam, lParam);
    }
}

struct QuitSignals::Handler
{
    explicit Handler (std::function<void (int)> onSignal) : shared (std::make_shared<Listener>())
    {
        shared->onSignal = std::make_shared<std::function<void (int)>> (std::move (onSignal));
        {
            const std::scoped_lock guard (listening);
            listener = shared;
        }
        SetConsoleCtrlHandler (onConsoleControl, TRUE);
        sessionThread = std::thread ([this] { watchTheSession(); });
    }

    ~Handler()
    {
        SetConsoleCtrlHandler (onConsoleControl, FALSE);
        {
            const std::scoped_lock guard (listening);
            listener.reset();
        }
        SetEvent (shared->released);

        if (const DWORD thread = sessionThreadId.load(); thread != 0)
            PostThreadMessageW (thread, WM_QUIT, 0, 0);

        sessionThread.join();
    }

    void watchTheSession()
    {
        const auto instance = GetModuleHandleW (nullptr);
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = sessionWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = L"QTX-44 updater session";
        RegisterClassW (&windowClass);
        const HWND window = CreateWindowExW (0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);

        // The thread's message queue exists once it has asked for a message.
        MSG message;
        PeekMessageW (&message, nullptr, 0, 0, PM_NOREMOVE);
        sessionThreadId = GetCurrentThreadId();

        if (WaitForSingleObject (shared->released, 0) != WAIT_OBJECT_0)
            while (GetMessageW (&message, nullptr, 0, 0) > 0)
                DispatchMessageW (&message);

        if (window != nullptr)
            DestroyWindow (window);
    }

    const std::shared_ptr<Listener> shared;
    std::atomic<DWORD> sessionThreadId { 0 };
    std::thread sessionThread;
};

QuitSignals::QuitSignals (std::function<void (int)> onSignal) : handler (std::make_unique<Handler> (std::move (onSignal)))
{
}

QuitSignals::~QuitSignals() = default;
