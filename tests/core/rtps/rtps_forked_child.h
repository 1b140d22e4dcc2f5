// A child process a test forks, with a pipe each way for one-byte messages (rtps_pipe_bytes.h).
#ifndef redevadi_tests_rtps_forked_child_h
#define redevadi_tests_rtps_forked_child_h

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "test_support.h"

namespace testsupport {

struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;

    /* Closes the pipe to the child and waits for it to end (bounded), killing it when it does
     * not: its exit code, 100 when it did not exit normally, 101 when it had to be killed. */
    int finish()
    {
        close(toChild);
        bool timedOut = false;
        const int status = reapChild(pid, std::chrono::seconds(30), &timedOut);
        close(fromChild);
        if (timedOut) {
            return 101;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
};

/* Forks a child that runs `body(fromParent, toParent)` and exits with its result; pid -1 when
 * the pipes could not be made. */
template <typename Body>
Child forkChild(Body body)
{
    int down[2];
    int up[2];
    Child child;
    if (pipe(down) != 0 || pipe(up) != 0) {
        return child;
    }
    child.pid = fork();
    if (child.pid == 0) {
        close(down[1]);
        close(up[0]);
        const int code = body(down[0], up[1]);
        _exit(code);
    }
    close(down[0]);
    close(up[1]);
    child.toChild = down[1];
    child.fromChild = up[0];
    return child;
}

}  // namespace testsupport

#endif
