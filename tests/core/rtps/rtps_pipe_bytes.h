// One-byte messages over a pipe between a test and the child process it forked.
#ifndef redevadi_tests_rtps_pipe_bytes_h
#define redevadi_tests_rtps_pipe_bytes_h

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace testsupport {

/* Reads one byte from fd within the timeout; -1 on timeout or end of file. */
inline int readByte(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return -1;
    }
    uint8_t b = 0;
    return read(fd, &b, 1) == 1 ? b : -1;
}

inline void writeByte(int fd, uint8_t b)
{
    (void) !write(fd, &b, 1);
}

}  // namespace testsupport

#endif
