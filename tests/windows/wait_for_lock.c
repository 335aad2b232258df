/* Waits, for the release's test, until a program holds the single-instance lock its JUCE application
 * takes: a mutex of the given name in the session's Global or Local namespace, whichever JUCE could
 * make. Gives 0 once it is held, or 2 when it is not within the given seconds.
 *
 * Usage: wait_for_lock.exe SECONDS NAME */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* Whether a mutex of the name exists in the namespace; opening one does not take it. */
static BOOL exists(const wchar_t* space, const char* name)
{
    wchar_t full[MAX_PATH];
    swprintf(full, MAX_PATH, L"%ls\\%hs", space, name);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, full);
    if (mutex == NULL)
        return FALSE;
    CloseHandle(mutex);
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: wait_for_lock.exe SECONDS NAME\n");
        return 2;
    }
    const ULONGLONG deadline = GetTickCount64() + 1000ULL * (ULONGLONG) atoi(argv[1]);
    /* Looks again every 50 ms: the program takes its lock only once it has started. */
    while (! exists(L"Global", argv[2]) && ! exists(L"Local", argv[2]))
    {
        if (GetTickCount64() > deadline)
        {
            fprintf(stderr, "wait_for_lock: no program has held the lock %s within %s s\n", argv[2], argv[1]);
            return 2;
        }
        Sleep(50);
    }
    return 0;
}
