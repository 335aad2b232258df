// The update file on Windows: a UTF-8 path opened with CreateFileW and read with ReadFile, the whole
// file's image in pages of its own.
#include "UpdateFile.h"
#include "WideText.h"

#include <algorithm>
#include <climits>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace UpdateFile
{
namespace
{
    class HandleReader : public FileReader
    {
    public:
        explicit HandleReader (HANDLE file) : handle (file) {}
        ~HandleReader() override { CloseHandle (handle); }

        HandleReader (const HandleReader&) = delete;
        HandleReader& operator= (const HandleReader&) = delete;

        std::size_t read (unsigned char* into, std::size_t wanted) override
        {
            std::size_t done = 0;

            while (done < wanted)
            {
                // ReadFile counts in a DWORD.
                const auto asked = (DWORD) std::min<std::size_t> (wanted - done, 1u << 30);
                DWORD got = 0;

                if (! ReadFile (handle, into + done, asked, &got, nullptr) || got == 0)
                    break;

                done += got;
            }

            return done;
        }

    private:
        const HANDLE handle;
    };
}

OpenFile openFile (const std::string& path)
{
    OpenFile file;
    const auto wide = widened (path);

    if (wide.empty())
        return file;

    // Backup semantics let a folder be opened too, so that it is told apart from a missing file.
    const HANDLE handle = CreateFileW (wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return file;

    BY_HANDLE_FILE_INFORMATION information {};

    if (GetFileType (handle) != FILE_TYPE_DISK || ! GetFileInformationByHandle (handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        CloseHandle (handle);
        file.kind = OpenFile::Kind::notRegular;
        return file;
    }

    file.kind = OpenFile::Kind::regular;
    file.length = ((std::uint64_t) information.nFileSizeHigh << 32) | information.nFileSizeLow;
    file.reader = std::make_unique<HandleReader> (handle);
    return file;
}

unsigned char* allocateImage (std::size_t length)
{
    return static_cast<unsigned char*> (VirtualAlloc (nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void releaseImage (unsigned char* bytes, std::size_t)
{
    VirtualFree (bytes, 0, MEM_RELEASE);
}
}
