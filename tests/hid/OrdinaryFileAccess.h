#pragma once

#include <linux/capability.h>

#include <array>

// While it lives, the calling thread opens files as an ordinary desktop user does: file permission
// bits bind it even when the tests run as root. It takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
// out of the thread's effective capabilities and gives them back at the end. Without root there is
// nothing to take.
class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess();
    ~OrdinaryFileAccess();

    OrdinaryFileAccess (const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator= (const OrdinaryFileAccess&) = delete;

private:
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> saved {};
};
