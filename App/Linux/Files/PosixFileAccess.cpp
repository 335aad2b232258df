// The update file on a POSIX system: read with read(2), the whole file's image in anonymous pages.
#include "UpdateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateFile
{
namespace
{
    class DescriptorReader : public FileReader
    {
    public:
        explicit DescriptorReader (int descriptor) : fd (descriptor) {}
        ~DescriptorReader() override { ::close (fd); }

        DescriptorReader (const DescriptorReader&) = delete;
        DescriptorReader& operator= (const DescriptorReader&) = delete;

        std::size_t read (unsigned char* into, std::size_t wanted) override
        {
            std::size_t done = 0;

            while (done < wanted)
            {
                const auto got = ::read (fd, into + done, wanted - done);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                done += (std::size_t) got;
            }

            return done;
        }

    private:
        const int fd;
    };
}

OpenFile openFile (const std::string& path)
{
    OpenFile file;
    // Without O_NONBLOCK a FIFO in the file's place would block the open until someone writes to it;
    // a regular file ignores the flag.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        return file;

    struct stat info {};

    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        file.kind = OpenFile::Kind::notRegular;
        return file;
    }

    file.kind = OpenFile::Kind::regular;
    file.length = (std::uint64_t) info.st_size;
    file.reader = std::make_unique<DescriptorReader> (fd);
    return file;
}

unsigned char* allocateImage (std::size_t length)
{
    // Huge pages where the kernel has them: reading 16 MiB then meets eight page faults rather than
    // four thousand.
    void* pages = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (pages == MAP_FAILED)
        return nullptr;

    madvise (pages, length, MADV_HUGEPAGE);
    return static_cast<unsigned char*> (pages);
}

void releaseImage (unsigned char* bytes, std::size_t length)
{
    munmap (bytes, length);
}
}
