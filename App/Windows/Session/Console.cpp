#include "Console.h"

#include "WideText.h"

#include <algorithm>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

namespace
{
    // Writes all of the text to the standard handle `which`; what cannot be written (a closed pipe
    // fails with ERROR_NO_DATA) is dropped. The handle is looked up at each write: nothing of it
    // ends with main().
    Console::Writer writerTo (DWORD which)
    {
        return [which] (const std::string& text)
        {
            const HANDLE handle = GetStdHandle (which);

            for (std::size_t done = 0; done < text.size() && handle != nullptr && handle != INVALID_HANDLE_VALUE;)
            {
                DWORD written = 0;

                if (! WriteFile (handle, text.data() + done, (DWORD) std::min<std::size_t> (text.size() - done, 1u << 20), &written, nullptr) || written == 0)
                    return;

                done += written;
            }
        };
    }
}

namespace Console
{
Writer standardOutput()
{
    return writerTo (STD_OUTPUT_HANDLE);
}

Writer standardError()
{
    return writerTo (STD_ERROR_HANDLE);
}

bool drawsInPlace()
{
    // A console (Windows 10's and later) draws in place once it is asked to take VT sequences.
    const HANDLE output = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode (output, &mode) && SetConsoleMode (output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void prepare()
{
    // A console window shows the bytes as UTF-8 once its code page says so; a pipe or a file takes
    // them as they are. Windows has no signal for a closed pipe: a write to it fails, and the
    // writers drop what they could not write.
    SetConsoleOutputCP (CP_UTF8);
}

std::vector<std::string> arguments (int, char**)
{
    // The ANSI arguments lose what the code page cannot say: the wide command line is the one.
    std::vector<std::string> arguments;
    int count = 0;

    if (wchar_t** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int index = 1; index < count; ++index)
            arguments.push_back (narrowed (wide[index]));

        LocalFree (wide);
    }

    return arguments;
}
}
