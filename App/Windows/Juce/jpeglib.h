// Seen by JUCE's sources alone, in place of libjpeg's header. JUCE wraps the library in a namespace
// of its own and names its `boolean` there; <windows.h>, already included, declared the same type
// globally first, and libjpeg then leaves it to Windows. Both are an unsigned char.
#include_next <jpeglib.h>

#if defined(__cplusplus) && defined(__RPCNDR_H__)
using ::boolean;
#endif
