/* Tells, for the release's test, whether a program holds the single-instance lock its JUCE
 * application takes: a mutex of the given name in the session's Global or Local namespace, whichever
 * JUCE could make. Gives 0 when one does, 1 when none does. Opening the mutex does not take it.
 *
 * Usage: lock_held.exe NAME */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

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
    if (argc != 2)
    {
        fprintf(stderr, "usage: lock_held.exe NAME\n");
        return 2;
    }
    return exists(L"Global", argv[1]) || exists(L"Local", argv[1]) ? 0 : 1;
}
