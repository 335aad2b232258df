#include "Console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace
{
    // Writes all of `text` to `fd`, however long that takes; what cannot be written is lost. The
    // descriptor alone is used: nothing of it ends with main().
    Console::Writer writerTo (int fd)
    {
        return [fd] (const std::string& text)
        {
            for (std::size_t done = 0; done < text.size();)
            {
                const auto written = write (fd, text.data() + done, text.size() - done);

                if (written > 0)
                    done += (std::size_t) written;
                else if (written < 0 && errno == EAGAIN)
                    poll (std::array<pollfd, 1> { { { fd, POLLOUT, 0 } } }.data(), 1, -1);
                else if (! (written < 0 && errno == EINTR))
                    return;
            }
        };
    }
}

namespace Console
{
Writer standardOutput()
{
    return writerTo (STDOUT_FILENO);
}

Writer standardError()
{
    return writerTo (STDERR_FILENO);
}

bool drawsInPlace()
{
    const char* terminal = std::getenv ("TERM");
    return isatty (STDOUT_FILENO) != 0 && terminal != nullptr && std::string (terminal) != "dumb";
}

void prepare()
{
    std::signal (SIGPIPE, SIG_IGN);
}

std::vector<std::string> arguments (int argc, char** argv)
{
    return { argv + 1, argv + argc };
}
}
