// Silences the library's log in a fuzz target before its first input: refusing malformed input
// is the expected outcome of almost every input, and printing each refusal would slow the run
// down and bury the sanitizer report of a real fault. Each target includes this header once.
#ifndef redevadi_fuzz_quiet_h
#define redevadi_fuzz_quiet_h

#include "log/log_common.h"
#include "log/log_rtps.h"

namespace fuzz {

inline int dropLogLine(void *, int, int, int, int, const char *)
{
    return 0;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VOXRtpsLog_g_instrumentationMask = 0;
    VOXLog_registerOnMessageMethod(fuzz::dropLogLine);
    return 0;
}

#endif
