/* Runs an installer the way a user clicks through it, for the release's test: whenever a window of
 * its shows an enabled default button (Next, Install, Close: the dialog's IDOK; Retry in a message
 * box that offers it), presses it, and prints its text, until the installer ends. Gives the
 * installer's exit status, or 2 when it has not ended within the given seconds.
 *
 * Usage: click_through.exe SECONDS INSTALLER.exe */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct Search
{
    DWORD process;
    HWND button;
};

/* The shown, enabled default button of a shown window of the process searched. */
static BOOL CALLBACK look_at(HWND window, LPARAM found)
{
    struct Search* search = (struct Search*) found;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HWND button = GetDlgItem(window, IDOK);
    if (button == NULL)
        button = GetDlgItem(window, IDRETRY);
    if (process != search->process || ! IsWindowVisible(window) || button == NULL
        || ! IsWindowVisible(button) || ! IsWindowEnabled(button))
        return TRUE;
    search->button = button;
    return FALSE;
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: click_through.exe SECONDS INSTALLER.exe\n");
        return 2;
    }
    const ULONGLONG deadline = GetTickCount64() + 1000ULL * (ULONGLONG) atoi(argv[1]);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION installer;
    if (! CreateProcessA(argv[2], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &installer))
    {
        fprintf(stderr, "click_through: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    HWND pressed = NULL;
    char text[64] = "";
    /* Looks again every 50 ms while the installer runs: a press waits for the page it leads to. */
    while (WaitForSingleObject(installer.hProcess, 50) == WAIT_TIMEOUT)
    {
        if (GetTickCount64() > deadline)
        {
            fprintf(stderr, "click_through: the installer has not ended; its last button pressed was '%s'\n", text);
            TerminateProcess(installer.hProcess, 2);
            return 2;
        }
        struct Search search = { installer.dwProcessId, NULL };
        EnumWindows(look_at, (LPARAM) &search);
        HWND button = search.button;
        if (button == NULL)
            continue;
        char now[64];
        GetWindowTextA(button, now, sizeof now);
        /* The same button with the same text is the same page, not yet gone on from. */
        if (button == pressed && strcmp(now, text) == 0)
            continue;
        pressed = button;
        strcpy(text, now);
        printf("%s\n", text);
        fflush(stdout);
        PostMessageA(button, BM_CLICK, 0, 0);
    }
    DWORD status = 2;
    GetExitCodeProcess(installer.hProcess, &status);
    return (int) status;
}
