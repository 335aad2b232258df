/*
 * Saves the calling thread's capabilities, lowers two of them and restores the saved set on
 * destruction, which must therefore happen on the same thread.
 */
#include "OrdinaryFileAccess.h"

#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // The raw calls change the calling thread alone; pid 0 names it.
    bool capabilities (bool set, __user_cap_data_struct* data)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return syscall (set ? SYS_capset : SYS_capget, &header, data) == 0;
    }
}

OrdinaryFileAccess::OrdinaryFileAccess()
{
    if (! capabilities (false, saved.data()))
        throw std::runtime_error ("cannot read this thread's capabilities");

    auto reduced = saved;
    // Only the effective set is reduced; the permitted set keeps both bits, which lets the
    // destructor raise them again.
    reduced[0].effective &= ~(CAP_TO_MASK (CAP_DAC_OVERRIDE) | CAP_TO_MASK (CAP_DAC_READ_SEARCH));

    if (! capabilities (true, reduced.data()))
        throw std::runtime_error ("cannot drop the file permission override");
}

OrdinaryFileAccess::~OrdinaryFileAccess()
{
    capabilities (true, saved.data());
}
